// The processor's lifecycle and parameters, and its editor: the activity screen above the
// house control panel, and what the screen shows and speaks.
#include "Processor.h"

#include "ActivityColumn.h"
#include "Parameters.h"
#include "ScreenTexts.h"
#include "house/Editor.h"
#include "house/ScaledEditor.h"

#include <cmath>

namespace
{
// Used both for the editor's total height and for placing the panel in resized, so the two areas
// meet without a gap or an overlap.
constexpr int kScreenHeight = 200;

/** The activity screen: what was found, what is cut, and four seconds of level, low band
    and cut scrolling from right to left, one column per 10 ms slot of the history. */
class PlScreen : public juce::Component, private juce::Timer
{
public:
    explicit PlScreen (PlosiveProcessor& p) : processor (p)
    {
        setTitle ("Plosive activity");
        setDescription ("the last four seconds of level, low band and cut");
        // The screen polls: nothing tells it of new data, so each tick repaints it, and paint
        // reads whatever the processor's atomics hold by then.
        startTimer (vx::Editor::kTickMs);
    }

    ~PlScreen() override { stopTimer(); }

    void paint (juce::Graphics& g) override
    {
        // Margins of 10 at the sides and 6 above and below; the clamps keep a very small component
        // from giving a negative size.
        const auto panel = juce::Rectangle<float> (10.0f, 6.0f, juce::jmax (0.0f, (float) getWidth() - 20.0f),
                                                   juce::jmax (0.0f, (float) getHeight() - 12.0f));
        g.setColour (vx::kPanel.withAlpha ((juce::uint8) 0xBF));
        g.fillRoundedRectangle (panel, 10.0f);

        // Insets the panel by another 16 at the sides and 12 above and below: x is 10 + 16 and the
        // width loses 2 x 16. At the height of 200 the panel is 188 high and the content 164.
        auto content = juce::Rectangle<float> (26.0f, 18.0f, juce::jmax (0.0f, panel.getWidth() - 32.0f),
                                               juce::jmax (0.0f, panel.getHeight() - 24.0f));
        const auto texts = screenTexts (processor);
        // removeFromTop also shrinks content, so the text row, the gap and the graph take their
        // space in this order. From 164, the row's 20 and the gap's 6 leave 138 for the graph.
        const auto row = content.removeFromTop (juce::jmin (20.0f, content.getHeight()));
        g.setFont (vx::font (13.0f, true));
        g.setColour (vx::kCream);
        g.drawText (texts.frequency, row, juce::Justification::centredLeft, true);
        g.setColour (vx::kOrange);
        g.drawText (texts.found, row, juce::Justification::centredRight, true);

        if (texts.listenWarning.isNotEmpty())
        {
            g.setColour (juce::Colour (0xFFFF4D5E));
            g.drawText (texts.listenWarning, row, juce::Justification::centred, true);
        }

        content.removeFromTop (juce::jmin (6.0f, content.getHeight()));
        paintColumns (g, content);
        paintScale (g, content);

        // Drawn after the graph so that it lies on top of the columns, in their lowest 16 units.
        if (texts.bypassNotice.isNotEmpty())
        {
            g.setColour (vx::kBlue);
            g.setFont (vx::font (12.0f, true));
            g.drawText (texts.bypassNotice, content.withTrimmedTop (content.getHeight() - juce::jmin (16.0f, content.getHeight())),
                        juce::Justification::centred, true);
        }
    }

private:
    void timerCallback() override { repaint(); }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        // The handler gets a callback, not a finished text, so the sentence can be built from the
        // processor's state at the time it is asked for.
        return std::make_unique<vx::ReadoutHandler> (*this, juce::AccessibilityRole::staticText,
                                                     [&p = processor] { return spokenScreen (p); });
    }

    // Draws the whole history ring on every repaint, oldest slot at the left. No scroll position
    // is kept: the picture moves because the write index does.
    void paintColumns (juce::Graphics& g, juce::Rectangle<float> graph)
    {
        constexpr int slots = PlosiveProcessor::kHistSlots;
        const float colW = graph.getWidth() / (float) slots;
        // The index names the slot to be written next, which is therefore the oldest: at 5, the
        // first column reads slot 5 and the last one slot 4. This load pairs with the release
        // store in the engine's meter, so the slots finished before that index are seen with their
        // values.
        const int oldest = processor.histWrite.load();

        for (int i = 0; i < slots; ++i)
        {
            const int k = (oldest + i) % slots;
            // Each column is 0.4 wider than its pitch, so that fractional widths leave no gaps
            // between neighbours.
            activity::paintColumn (g, graph, graph.getX() + (float) i * colW, colW + 0.4f,
                                   processor.histLevel[k].load (std::memory_order_relaxed),
                                   processor.histLow[k].load (std::memory_order_relaxed),
                                   processor.histCut[k].load (std::memory_order_relaxed));
        }
    }

    // Marks the cut's depth from the graph's top edge. Each fraction is its label over 24 dB, and
    // 24 dB lies 35% of the way down: in a graph 138 high the marks are at about 12, 24, 36 and 48
    // below the top. A changed full-scale cut needs new fractions and labels here.
    static void paintScale (juce::Graphics& g, juce::Rectangle<float> graph)
    {
        const float xr = graph.getRight(), xl = xr - 8.0f;
        g.setFont (vx::font (9.5f, true));

        for (const auto& [fraction, label] : { std::pair<float, const char*> { 0.25f, "6" }, { 0.5f, "12" }, { 0.75f, "18" }, { 1.0f, "24" } })
        {
            g.setColour (vx::kOrange.withAlpha ((juce::uint8) 0x80));
            const float y = graph.getY() + fraction * graph.getHeight() * 0.35f;

            // The tick's y is cut to a whole number to keep the one-unit line sharp; the label
            // keeps the exact position.
            if (xr > xl)
                g.fillRect (xl, (float) (int) y, 8.0f, 1.0f);

            g.drawText (label, juce::Rectangle<float> (xr - 30.0f, y - 5.0f, 20.0f, 10.0f), juce::Justification::centredRight, true);
        }
    }

    // Not owned: the processor must outlive its editor, as JUCE requires.
    PlosiveProcessor& processor;
};

/** The plug-in's own editor: the activity screen above the house control panel. */
class PlEditor : public juce::AudioProcessorEditor
{
public:
    // Takes over a panel that already has its size, since the editor's own size is derived from
    // it. After the move only the member may be used; the argument is empty.
    PlEditor (PlosiveProcessor& p, std::unique_ptr<vx::Editor> controlPanel)
        : juce::AudioProcessorEditor (p), panel (std::move (controlPanel)), screen (p)
    {
        addAndMakeVisible (*panel);
        addAndMakeVisible (screen);
        screen.setExplicitFocusOrder (1);
        panel->setExplicitFocusOrder (2);
        // Comes last because setSize calls resized, which positions both children.
        setSize (panel->getWidth(), panel->getHeight() + kScreenHeight);
    }

    ~PlEditor() override = default;

    void paint (juce::Graphics& g) override { g.fillAll (vx::kBg); }

    void resized() override
    {
        screen.setBounds (0, 0, getWidth(), kScreenHeight);
        // Only the position is set; the panel keeps the size it came with.
        panel->setTopLeftPosition (0, kScreenHeight);
    }

private:
    std::unique_ptr<vx::Editor> panel;
    PlScreen screen;
};

/** Help that a screen reader gives after a control's name, where the name alone says too little. */
void describeControls (vx::Editor& panel)
{
    const auto helpFor = [] (const juce::String& id)
    {
        // An id that is not in the table gives kCount, which must not be used as an index; the
        // help is then empty.
        const auto index = parameters::indexOf (id.toRawUTF8());
        return index < parameters::kCount ? juce::String (parameters::kAll[index].help) : juce::String();
    };

    // The cast gives null both for a missing button and for one of another type, and the help is
    // then left out.
    if (auto* power = dynamic_cast<vx::ParameterButton*> (panel.powerButton.get()))
        power->setHelpText (helpFor (power->param.getParameterID()));

    // A control may lack its slider or its button, so each is tested. The casts to Component give
    // both pointers one type for the list.
    for (auto* control : panel.controls)
        for (auto* part : { static_cast<juce::Component*> (control->slider.get()), static_cast<juce::Component*> (control->button.get()) })
            if (part != nullptr)
                part->setHelpText (helpFor (control->paramId));
}
} // namespace

// Builds the texts afresh from atomics for each paint. The warning and the notice stay empty while
// their states are off, which is how paint knows to leave them out.
ScreenTexts screenTexts (PlosiveProcessor& p)
{
    ScreenTexts t;
    t.frequency = "PLOSIVES  -  BELOW " + juce::String (juce::roundToInt (p.pFreq->load())) + " Hz";
    t.found = juce::String (p.foundCount.load()) + " FOUND   CUT " + juce::String (p.cutHoldDb.load(), 1) + " dB";

    // A choice's raw value is its index as a float, 0 or 1, so 0.5 separates the two.
    if (p.pListen->load() > 0.5f)
        t.listenWarning = "LISTEN: ONLY WHAT IS REMOVED";

    // Either the plug-in's own parameter or the host's bypass is enough.
    if (p.pBypass->load() > 0.5f || p.hostBypassed.load())
        t.bypassNotice = "BYPASS";

    return t;
}

// The same state as screenTexts, worded as a sentence, for example "1 plosive found, cut 6.0 dB
// below 150 Hz". A state added to one usually belongs in the other.
juce::String spokenScreen (PlosiveProcessor& p)
{
    // Read once, so that the number and its singular or plural agree even if the audio thread
    // counts another burst meanwhile.
    const int found = p.foundCount.load();
    juce::String text;
    text << found << (found == 1 ? " plosive" : " plosives") << " found, cut " << juce::String (p.cutHoldDb.load(), 1)
         << " dB below " << juce::roundToInt (p.pFreq->load()) << " Hz";

    if (p.pListen->load() > 0.5f)
        text << ", listening to what is removed";

    if (p.pBypass->load() > 0.5f || p.hostBypassed.load())
        text << ", bypassed";

    return text;
}

PlosiveProcessor::PlosiveProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VXPlosive", layout())
{
    // These point to atomics owned by apvts and stay valid as long as it does, which spares a
    // lookup by name at each read. The ids must match the parameter table: an unknown one gives a
    // null pointer.
    pBypass = apvts.getRawParameterValue ("bypass");
    pSens = apvts.getRawParameterValue ("sens");
    pAmount = apvts.getRawParameterValue ("amount");
    pFreq = apvts.getRawParameterValue ("freq");
    pListen = apvts.getRawParameterValue ("listen");
    pOut = apvts.getRawParameterValue ("out");

    // Hosts may ask for the latency before the first prepareToPlay.
    setLatencySamples (lookahead);
}

PlosiveProcessor::~PlosiveProcessor() = default;

// Runs while apvts is being constructed, before the constructor's body, so it must not rely on the
// parameter pointers. The parameters are added in the table's order.
juce::AudioProcessorValueTreeState::ParameterLayout PlosiveProcessor::layout()
{
    const auto withLabel = [] (const juce::String& label)
    { return juce::AudioParameterFloatAttributes().withLabel (label); };

    juce::AudioProcessorValueTreeState::ParameterLayout params;

    for (const auto& p : parameters::kAll)
    {
        const juce::ParameterID id { p.id, 1 };

        if (p.kind == parameters::Kind::choice)
            params.add (std::make_unique<juce::AudioParameterChoice> (id, p.name, juce::StringArray { p.choices[0], p.choices[1] },
                                                                      (int) p.defaultValue));
        else
            params.add (std::make_unique<juce::AudioParameterFloat> (id, p.name, juce::NormalisableRange<float> (p.low, p.high, p.step, p.skew),
                                                                     p.defaultValue, withLabel (p.unit)));
    }

    return params;
}

const juce::String PlosiveProcessor::getName() const { return "VX Dabrelle"; }

bool PlosiveProcessor::acceptsRate (double rate) noexcept
{
    // Both limits are accepted themselves; NaN and infinities are refused.
    return std::isfinite (rate) && rate >= kLowestRate && rate <= kHighestRate;
}

void PlosiveProcessor::prepareToPlay (double newSampleRate, int)
{
    // JUCE's VST3 and CLAP wrappers prepare at whatever rate the host sets and cannot refuse
    // it: the blocks are then silence, not the NaN that the filters would make at such a rate.
    rateRefused = ! acceptsRate (newSampleRate);

    // A refused rate leaves the previous rate, look-ahead and engine state as they were.
    if (rateRefused)
        return;

    sampleRate = newSampleRate;
    // The look-ahead is 5 ms in whole samples, halves rounded up: 240 at 48 kHz, and 221 at 44.1
    // kHz, from 220.5.
    lookahead = (int) std::lround (0.005 * newSampleRate);

    if (lookahead != getLatencySamples())
        setLatencySamples (lookahead);

    prepareEngine();
}

void PlosiveProcessor::releaseResources() {}

double PlosiveProcessor::getTailLengthSeconds() const { return 0.0; }
bool PlosiveProcessor::acceptsMidi() const { return false; }
bool PlosiveProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* PlosiveProcessor::createEditor()
{
    auto* self = this;
    // The panel fetches the cut through callbacks that read the processor's atomics, so it holds
    // no copy of the engine's state.
    auto panel = std::make_unique<vx::Editor> (*this, apvts, juce::StringArray { "!bypass", "sens", "amount", "freq", "listen", "out" },
                                               "Dabrelle", "Cut", [self] { return self->cutNowDb.load(); }, 24.0f, nullptr);
    panel->meterStep = 6.0f;
    panel->meterHold = [self] { return self->cutHoldDb.load(); };

    for (auto* control : panel->controls)
    {
        // Gives the Amount knob and its label the orange that the screen uses for the cut.
        if (control->paramId == "amount" && control->slider != nullptr)
        {
            control->slider->setColour (juce::Slider::rotarySliderFillColourId, vx::kOrange);
            control->label.setColour (juce::Label::textColourId, vx::kOrange);
            control->slider->repaint();
        }
    }

    // Must come before the panel is moved into PlEditor on the next line, which leaves this
    // pointer empty.
    describeControls (*panel);
    return new vx::ScaledEditor (*this, new PlEditor (*this, std::move (panel)));
}

bool PlosiveProcessor::hasEditor() const { return true; }

// One program is reported although there are none to choose from, as some hosts cope badly with
// zero.
int PlosiveProcessor::getNumPrograms() { return 1; }
int PlosiveProcessor::getCurrentProgram() { return 0; }
void PlosiveProcessor::setCurrentProgram (int) {}
const juce::String PlosiveProcessor::getProgramName (int) { return {}; }
void PlosiveProcessor::changeProgramName (int, const juce::String&) {}

bool PlosiveProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();
    // Input and output must match, mono or stereo, because the engine works in place on one set of
    // channels; mono in with stereo out is refused.
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}
