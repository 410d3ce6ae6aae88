#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vx
{
/** A read-only item for screen readers: its value is the text that `describe` gives when a
    reader asks, and a change of that text is announced at most every `kAnnounceMs`, never per
    repaint. JUCE makes the handler when something asks for it (a reader, or the platform's
    accessibility layer), so no timer runs before then. */
class ReadoutHandler final : public juce::AccessibilityHandler, private juce::Timer
{
public:
    static constexpr int kAnnounceMs = 500;

    ReadoutHandler (juce::Component& shown, juce::AccessibilityRole role, std::function<juce::String()> describe);
    ~ReadoutHandler() override;

    /** Announces the text when it differs from the one last announced; the timer calls it. */
    void announceIfChanged();

    /** The text last announced, and how many announcements were made. */
    const juce::String& announced() const noexcept { return lastAnnounced; }
    int announcements = 0;

private:
    void timerCallback() override { announceIfChanged(); }

    std::function<juce::String()> describe;
    juce::String lastAnnounced;
};

/** An invisible component over something the panel paints itself (a meter), so that a screen
    reader finds it as an item of its own with a role, a title and a value text. It draws
    nothing and takes no clicks. */
class Readout : public juce::Component
{
public:
    Readout (juce::AccessibilityRole role, std::function<juce::String()> describe);

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::AccessibilityRole role;
    std::function<juce::String()> describe;
};
} // namespace vx
