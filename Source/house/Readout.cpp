// Read-only items for screen readers, announcing changes at a bounded rate.
#include "house/Readout.h"

namespace vx
{
namespace
{
// Gives a screen reader a component's text on request and signals when that text has changed. A
// request goes through TextValue to the describe function; separately, a timer runs the same
// function through announceIfChanged and compares the result with the text last announced. Readout
// passes its role and function to the handlers it creates.
class TextValue final : public juce::AccessibilityTextValueInterface
{
public:
    explicit TextValue (std::function<juce::String()> d) : describe (std::move (d)) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return describe(); }
    void setValueAsString (const juce::String&) override {}

private:
    const std::function<juce::String()> describe; // its own copy: the handler's base outlives the handler's members
};
} // namespace

// The base takes a copy of the function before the member takes the original by move. The opening
// text then counts as already announced, so creation raises no event.
ReadoutHandler::ReadoutHandler (juce::Component& shown, juce::AccessibilityRole itsRole, std::function<juce::String()> describeIn)
    : juce::AccessibilityHandler (shown, itsRole, juce::AccessibilityActions(), Interfaces { std::make_unique<TextValue> (describeIn) }),
      describe (std::move (describeIn)),
      lastAnnounced (describe())
{
    startTimer (kAnnounceMs);
}

ReadoutHandler::~ReadoutHandler()
{
    stopTimer();
}

void ReadoutHandler::announceIfChanged()
{
    auto now = describe();

    // Several changes between two ticks give one announcement; a text that changes and changes
    // back gives none.
    if (now != lastAnnounced)
    {
        lastAnnounced = std::move (now);
        ++announcements;
        notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
}

Readout::Readout (juce::AccessibilityRole r, std::function<juce::String()> d)
    : role (r), describe (std::move (d))
{
    setInterceptsMouseClicks (false, false);
}

std::unique_ptr<juce::AccessibilityHandler> Readout::createAccessibilityHandler()
{
    return std::make_unique<ReadoutHandler> (*this, role, describe);
}
} // namespace vx
