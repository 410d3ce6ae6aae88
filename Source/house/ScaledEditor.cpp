#include "ScaledEditor.h"
#include "Palette.h"

namespace vx
{
namespace
{
int percentOf (float scale)
{
    return juce::roundToInt (scale * 100.0f);
}
} // namespace

ScaledEditor::ScaledEditor (juce::AudioProcessor& processorIn, juce::AudioProcessorEditor* innerEditor)
    : juce::AudioProcessorEditor (processorIn), inner (innerEditor)
{
    holder.addAndMakeVisible (*inner);
    addAndMakeVisible (holder);

    scaleButton.setColour (juce::TextButton::buttonColourId, kPanel);
    scaleButton.setColour (juce::TextButton::textColourOffId, kCream.withAlpha ((juce::uint8) 0xB2));
    scaleButton.setTooltip ("Window size");
    scaleButton.onClick = [this] { cycle(); };
    addAndMakeVisible (scaleButton);

    scale = readUiScale (uiScaleFile());
    apply();
}

ScaledEditor::~ScaledEditor()
{
    holder.removeChildComponent (inner.get());
}

void ScaledEditor::apply()
{
    const juce::ScopedValueSetter<bool> guard (applying, true);

    const int w = inner->getWidth(), h = inner->getHeight();
    inner->setTopLeftPosition (0, 0);
    holder.setBounds (0, 0, w, h);
    holder.setTransform (juce::AffineTransform::scale (scale).translated (0.0f, (float) kStripHeight));
    scaleButton.setButtonText (juce::String (percentOf (scale)) + "%");
    setSize (juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale) + kStripHeight);
    scaleButton.toFront (false);
}

void ScaledEditor::cycle()
{
    scale = scale > 0.9f ? 0.85f : scale > 0.8f ? 0.75f : 1.0f;

    // A failure to write is ignored: the new scale still applies to this window.
    const auto file = uiScaleFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText (juce::String (percentOf (scale)));

    apply();
}

void ScaledEditor::paint (juce::Graphics& g)
{
    g.fillAll (kBg);
    g.setColour (kCream.withAlpha ((juce::uint8) 0x0F));
    g.fillRect (0, kStripHeight - 1, getWidth(), 1);
}

void ScaledEditor::resized()
{
    scaleButton.setBounds (getWidth() - 50, 4, 44, 18);
}

void ScaledEditor::childBoundsChanged (juce::Component* child)
{
    if (child == inner.get() && ! applying)
        apply();
}

void ScaledEditor::Holder::childBoundsChanged (juce::Component* child)
{
    if (auto* editor = dynamic_cast<ScaledEditor*> (getParentComponent()))
        editor->childBoundsChanged (child);
}
} // namespace vx
