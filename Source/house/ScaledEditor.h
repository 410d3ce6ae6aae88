#pragma once

#include "house/FocusRing.h"
#include "house/WindowSizeFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vx
{
/** Draws any finished editor at 100, 85 or 75 % under a 26-pixel strip whose button
    cycles the scale, and remembers the user's choice in the window-size file. */
class ScaledEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kStripHeight = 26;

    ScaledEditor (juce::AudioProcessor& processorIn, juce::AudioProcessorEditor* innerEditor);
    ~ScaledEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Lays out and sizes the wrapper for the current `scale`. */
    void apply();

    std::unique_ptr<juce::AudioProcessorEditor> inner;
    juce::TextButton scaleButton;
    float scale = 1.0f;
    bool applying = false;

private:
    /** Carries the user scale for the inner editor. JUCE's editors expect their own transform
        to be the host's scale alone (a debug build asserts on every resize otherwise), so the
        scale and the strip's offset are set on this plain component around the editor. */
    struct Holder : juce::Component
    {
        void childBoundsChanged (juce::Component* child) override;
    };

    void cycle();

    Holder holder;
    FocusRing focusRing { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledEditor)
};
} // namespace vx
