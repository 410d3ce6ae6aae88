// The focus ring drawn over an editor around the component that has keyboard focus.
#include "house/FocusRing.h"
#include "house/Palette.h"

namespace vx
{
// The ring listens on the desktop, so a focus change anywhere arrives at follow(); the destructor
// must unregister the same pointer, or the desktop would call a dead object.
FocusRing::FocusRing (juce::Component& o) : owner (o)
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
    setVisible (false);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

FocusRing::~FocusRing()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void FocusRing::follow (juce::Component* focused)
{
    if (focused == nullptr || focused == &owner || ! owner.isParentOf (focused) || ! focused->isVisible())
    {
        setVisible (false);
        return;
    }

    setBounds (owner.getLocalArea (focused, focused->getLocalBounds()).expanded (kMargin));
    setVisible (true);
    toFront (false);
}

void FocusRing::paint (juce::Graphics& g)
{
    g.setColour (kCyan);
    // The 2-pixel stroke is centred 1 pixel in, so it fills the outer 2 of the 3 kMargin pixels
    // and leaves 1 pixel clear around the focused component.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 4.0f, 2.0f);
}
} // namespace vx
