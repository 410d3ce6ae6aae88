#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vx
{
/** An outline in the house cyan around whichever component inside `owner` has keyboard
    focus, drawn over everything else in `owner` (scaled editors included). When nothing
    inside the owner has focus, or the owner itself has it, the ring is hidden and the owner
    draws exactly as without it. */
class FocusRing : public juce::Component, private juce::FocusChangeListener
{
public:
    explicit FocusRing (juce::Component& owner);
    ~FocusRing() override;

    /** Places the ring around `focused` when it lies inside the owner, else hides it. */
    void follow (juce::Component* focused);

    void paint (juce::Graphics&) override;

    static constexpr int kMargin = 3;

private:
    void globalFocusChanged (juce::Component* focused) override { follow (focused); }

    juce::Component& owner;
};
} // namespace vx
