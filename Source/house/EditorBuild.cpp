// The house control panel built from its description: the components of each entry, where
// the pure layout placed it, and their bounds.
#include "house/Editor.h"
#include "house/PanelEntry.h"
#include "house/PanelLayout.h"

#include "BinaryData.h"

namespace vx
{
Editor::Control::~Control() = default;

Editor::Editor (juce::AudioProcessor& processorIn, juce::AudioProcessorValueTreeState& stateIn, juce::StringArray ids,
                juce::String titleIn, juce::String meterLabelIn, std::function<float()> meterSourceIn, float meterRangeIn,
                std::function<juce::String()> meterTextIn, int maxColumns, int minHeight)
    : juce::AudioProcessorEditor (processorIn),
      state (stateIn),
      title (std::move (titleIn)),
      meterLabel (std::move (meterLabelIn)),
      meterSource (std::move (meterSourceIn)),
      meterText (std::move (meterTextIn)),
      meterRange (meterRangeIn)
{
    setLookAndFeel (&look);
    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    // Entries naming a parameter the processor lacks are left out before the layout, so that
    // the grid has no hole for them.
    juce::StringArray entries;

    for (const auto& id : ids)
        if (isUsable (id))
            entries.add (id);

    const auto layout = layoutPanel (entries, maxColumns);
    columns = layout.columns;
    groups = layout.groups;
    groupOpen = layout.groupLeftOpen;

    for (const auto& heading : layout.headings)
        sections.push_back ({ heading.title, heading.y });

    // The components of each entry, at the cell the layout gave it.
    for (const auto& item : layout.items)
    {
        const auto& entry = item.entry;

        if (entry.kind == PanelEntry::Kind::power)
        {
            addPowerButton (*state.getParameter (entry.paramId));
            continue;
        }

        auto* c = controls.add (new Control());
        c->x = item.x;
        c->y = item.y;

        if (entry.kind == PanelEntry::Kind::action)
        {
            addActionButton (*c, entry.paramId);
            continue;
        }

        c->paramId = entry.paramId;
        c->inGroup = item.inGroup;

        if (item.fader)
            c->height = kFaderHeight;

        buildControl (*c, entry.prefix, entry.linkId);
    }

    // Set to anything, even to nothing, the variable switches the neon backdrop on.
    if (std::getenv ("VX_NEON") != nullptr)
        setNeonBackdrop();

    addAndMakeVisible (meterItem);
    describeForAccessibility();

    setSize (columns * kCellWidth + 260, juce::jmax (minHeight, layout.gridHeight + 56 + (groups.empty() ? 0 : 7)));
    startTimer (kTickMs);
}

Editor::~Editor()
{
    setLookAndFeel (nullptr);
}

/** True when every parameter an entry names exists; headings, spacers and action buttons
    always are. */
bool Editor::isUsable (const juce::String& text) const
{
    const auto entry = PanelEntry::parse (text);

    switch (entry.kind)
    {
        case PanelEntry::Kind::power:
            return state.getParameter (entry.paramId) != nullptr;
        case PanelEntry::Kind::control:
            return state.getParameter (entry.paramId) != nullptr
                   && (entry.linkId.isEmpty() || state.getParameter (entry.linkId) != nullptr);
        case PanelEntry::Kind::heading:
        case PanelEntry::Kind::spacer:
        case PanelEntry::Kind::action:
        default:
            return true;
    }
}

/** "Caption:id,id": a button that sets each named parameter back to its default, each as one
    gesture. */
void Editor::addActionButton (Control& control, const juce::String& spec)
{
    control.button = std::make_unique<juce::TextButton> (spec.upToFirstOccurrenceOf (":", false, false));
    addAndMakeVisible (*control.button);

    auto ids = juce::StringArray::fromTokens (spec.fromFirstOccurrenceOf (":", false, false), ",", {});
    control.button->onClick = [this, ids]
    {
        for (const auto& id : ids)
        {
            if (auto* p = state.getParameter (id.trim()))
            {
                p->beginChangeGesture();
                p->setValueNotifyingHost (p->getDefaultValue());
                p->endChangeGesture();
            }
        }
    };
}

/** A control's label and its component by the parameter's type and the entry's prefix: a
    choice of two (or of three with "~") is a button, other choices a box ("=" forces the box),
    a number a knob, or a fader with "|"; "?" makes it dormant, and a link adds its button. */
void Editor::buildControl (Control& control, juce::juce_wchar kind, const juce::String& linkId)
{
    auto* param = state.getParameter (control.paramId);

    control.label.setText (param->getName (64), juce::dontSendNotification);
    control.label.setJustificationType (juce::Justification::centred);
    control.label.setFont (font (13.0f));
    addAndMakeVisible (control.label);

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        const int count = choice->choices.size();

        if (kind != '=' && (count == 2 || (count == 3 && kind == '~')))
        {
            buildChoiceButton (control, *choice, kind == '~');
            return;
        }

        control.combo = std::make_unique<juce::ComboBox>();
        control.combo->addItemList (choice->choices, 1);
        addAndMakeVisible (*control.combo);
        control.comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, control.paramId, *control.combo);
        return;
    }

    buildSlider (control, kind == '|', linkId.isEmpty());

    if (kind == '?')
    {
        control.dormant = true;
        control.slider->setAlpha (0.38f);
        control.label.setAlpha (0.55f);
        control.slider->setInterceptsMouseClicks (false, false);
    }

    if (linkId.isNotEmpty())
        buildLink (control, *state.getParameter (linkId));
}

void Editor::buildSlider (Control& control, bool fader, bool withTextBox)
{
    control.slider = std::make_unique<ParameterKnob> (*state.getParameter (control.paramId),
                                                      fader ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag,
                                                      juce::Slider::TextBoxBelow);
    auto& slider = *control.slider;

    if (fader)
    {
        slider.setColour (juce::Slider::trackColourId, kCyan);
        slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff3a3f4d));
        slider.setColour (juce::Slider::thumbColourId, kCream);
    }

    // Added first so that the text box is made by the house look, not the default one.
    addAndMakeVisible (slider);
    slider.setTextBoxStyle (withTextBox ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox, false, 76, 18);
    control.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, control.paramId, slider);
}

/** The meter strip on the right, the power button in the header, and each cell's label above
    its component. */
void Editor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int leftW = juce::jmin (w, kLeftWidth);
    const int headerH = juce::jmin (h, kHeaderHeight);
    const int strip = juce::jmin (w - leftW, 70);

    meterBounds = { w - strip + 24, headerH + 18, juce::jmax (strip - 48, 0), juce::jmax (h - headerH - 44, 0) };
    meterItem.setBounds (meterArea());

    if (powerButton != nullptr)
        powerButton->setBounds (columns * kCellWidth + 84, 11, 98, 24);

    for (auto* c : controls)
    {
        const int cx = leftW + c->x;
        const int cy = headerH + c->y;
        int cellH = c->height;

        const int labelH = juce::jmin (cellH, 18);
        c->label.setBounds (cx, cy, kCellWidth, labelH);
        const int m = cy + labelH;
        cellH -= labelH;

        if (c->hasLink)
        {
            const int mh = juce::jmin (cellH, 20);
            cellH -= mh;
            c->button->setBounds (cx + 14, m + cellH - (20 - mh) / 2, 76, 20);
            c->slider->setBounds (cx, m, kCellWidth, cellH);
            continue;
        }

        if (c->slider != nullptr)
            c->slider->setBounds (cx, m, kCellWidth, cellH);

        if (c->button != nullptr)
        {
            const int by = m + (cellH - 28) / 2;
            c->button->setBounds (c->inGroup ? juce::Rectangle<int> (cx + 10, by, 84, 28) : juce::Rectangle<int> (cx + 6, by, 92, 28));

            if (c->slider == nullptr)
                c->label.setBounds (cx, m + (cellH - 18) / 2 - 27, kCellWidth, 18);
        }

        if (c->combo != nullptr)
        {
            c->combo->setBounds (cx + 6, m + (cellH - 26) / 2, 92, 26);
            c->label.setBounds (cx + 6 + 92 / 2 - 52, m + cellH / 2 - 36, kCellWidth, 18);
        }
    }
}
} // namespace vx
