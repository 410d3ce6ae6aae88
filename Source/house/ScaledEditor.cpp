// An editor drawn at 100, 85 or 75 % under the strip that cycles the scale.
#include "house/ScaledEditor.h"
#include "house/Palette.h"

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
    scaleButton.setDescription ("cycles the window between 100, 85 and 75 %");
    scaleButton.onClick = [this] { cycle(); };
    addAndMakeVisible (scaleButton);
    addChildComponent (focusRing);

    // Tab starts at the strip's button, then goes through the editor inside. The wrapper
    // takes focus itself when the window is activated, so no control shows a ring until the
    // keyboard moves to it; a click hands focus back to the wrapper (see mouseDown).
    scaleButton.setExplicitFocusOrder (1);
    scaleButton.setMouseClickGrabsKeyboardFocus (false);
    holder.setExplicitFocusOrder (2);
    setWantsKeyboardFocus (true);

    // Tab goes round the controls inside and never leaves for the host's own components.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    // The wrapper hears every press inside it, after the part pressed has (see mouseDown).
    addMouseListener (this, true);

    scale = readUiScale (uiScaleFile());
    apply();
}

ScaledEditor::~ScaledEditor()
{
    removeMouseListener (this);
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
    scaleButton.setTitle ("Window size " + juce::String (percentOf (scale)) + " %");
    setSize (juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale) + kStripHeight);
    scaleButton.toFront (false);
    focusRing.follow (juce::Component::getCurrentlyFocusedComponent()); // the focused control moved with the scale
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
    focusRing.follow (juce::Component::getCurrentlyFocusedComponent());
}

void ScaledEditor::mouseDown (const juce::MouseEvent& e)
{
    // The mouse takes over from the keyboard: a press anywhere but on what has focus (a text
    // box being typed in) gives focus back to the wrapper, which shows no ring. Without this,
    // a press on a part that takes no focus would hand it to the first control that does.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();

    if (focused != nullptr && focused != this && isParentOf (focused) && focused != e.originalComponent
        && ! focused->isParentOf (e.originalComponent))
        grabKeyboardFocus();
}

void ScaledEditor::childBoundsChanged (juce::Component* child)
{
    if (child == inner.get() && ! applying)
        apply();
}

bool ScaledEditor::keyPressed (const juce::KeyPress& key)
{
    // Focused itself (as when its window is activated), or with nothing focused, the wrapper
    // lets Tab in at the first control and Shift+Tab at the last; from a control inside, the
    // toolkit moves on by itself.
    if (key.getKeyCode() != juce::KeyPress::tabKey || (hasKeyboardFocus (true) && ! hasKeyboardFocus (false)))
        return false;

    const auto focusable = createKeyboardFocusTraverser()->getAllComponents (this);

    if (focusable.empty())
        return false;

    (key.getModifiers().isShiftDown() ? focusable.back() : focusable.front())->grabKeyboardFocus();
    return true;
}

void ScaledEditor::Holder::childBoundsChanged (juce::Component* child)
{
    if (auto* editor = dynamic_cast<ScaledEditor*> (getParentComponent()))
        editor->childBoundsChanged (child);
}
} // namespace vx
