#pragma once

#include "house/Look.h"
#include "house/PanelGrid.h"
#include "house/ParameterControls.h"
#include "house/Readout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace vx
{
/** The house control panel, built entirely from a panel description: one entry per
    header power button ("!id"), section heading ("#Title"), spacer ("_"), action button
    ("*Caption:id,id") or control ("id" with optional "[" "]" group brackets, one kind
    prefix "=", "~", "|" or "?", and a link suffix ">linkId").

    The panel lays its cells out on a grid of up to four 104-pixel columns right of a
    190-pixel logo column and below a 48-pixel header, with a vertical meter on the right
    fed by `meterSource`. Members are public so that the plug-in can finish the panel
    (meter scale and hold, accent colours) after construction.
*/
class Editor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int kCellWidth = grid::kCellWidth;
    static constexpr int kCellHeight = grid::kCellHeight;
    static constexpr int kFaderHeight = grid::kFaderHeight;
    static constexpr int kRowAdvance = grid::kRowAdvance;
    static constexpr int kFaderRowAdvance = grid::kFaderRowAdvance;
    static constexpr int kLeftWidth = grid::kLeftWidth;
    static constexpr int kHeaderHeight = grid::kHeaderHeight;
    static constexpr int kTickMs = 33;

    /** One occupied grid cell. */
    struct Control
    {
        ~Control();

        int x = 0, y = 0, height = kCellHeight;
        juce::String paramId;
        bool dormant = false;
        bool inGroup = false;
        juce::RangedAudioParameter* linkParam = nullptr;
        juce::Label label;
        std::unique_ptr<juce::Slider> slider;
        std::unique_ptr<juce::ComboBox> combo;
        std::unique_ptr<juce::TextButton> button;
        std::unique_ptr<juce::ParameterAttachment> buttonAttachment;
        bool hasLink = false;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;
    };

    /** A heading across the grid; `y` is the top of its 30-pixel band. */
    struct Section
    {
        juce::String title;
        int y = 0;
    };

    /** Builds the whole panel from `ids`. `maxColumns` caps the grid's columns and
        `minHeight` is the smallest height the panel takes; the house panels use 4 and 220. */
    Editor (juce::AudioProcessor& processorIn, juce::AudioProcessorValueTreeState& stateIn, juce::StringArray ids,
            juce::String title, juce::String meterLabel, std::function<float()> meterSource, float meterRange,
            std::function<juce::String()> meterText, int maxColumns = 4, int minHeight = 220);
    ~Editor() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    /** Installs the neon artwork as the backdrop (rendered on the next paint) and repaints. */
    void setNeonBackdrop();

    /** The header strip when the processor's latency or sample rate differs from the one last
        painted (so the readout's text would change), else empty. */
    juce::Rectangle<int> staleHeaderArea();

    /** The header's latency readout: "ZERO LATENCY", "LATENCY 5.0 ms", "LATENCY 12 ms". */
    static juce::String latencyText (int samples, double sampleRate);

    /** The main meter's readout for a shown cut of `shown` dB: "-3.2 dB". */
    static juce::String meterReadout (float shown);

    /** The area around the main meter that holds its bar, scale, marker and texts. */
    juce::Rectangle<int> meterArea() const;

    /** What a screen reader hears of the main meter: its text, or "cut 3.2 dB, held 6.0 dB"
        for the shown value and the hold marker. */
    juce::String spokenMeter() const;

    std::function<void (juce::Graphics&, juce::Rectangle<int>)> backdrop;
    juce::Image backdropCache;
    Look look;
    juce::AudioProcessorValueTreeState& state;
    juce::OwnedArray<Control> controls;
    std::unique_ptr<juce::TextButton> powerButton;
    std::unique_ptr<juce::ParameterAttachment> powerAttachment;
    juce::Image logo;
    int shownLatency = -1;
    double shownRate = -1.0; // the sample rate the readout last showed its milliseconds at
    juce::String title;
    juce::String meterLabel;
    std::function<float()> meterSource;
    std::function<juce::String()> meterText;
    float meterRange = 1.0f;
    float meterShown = 0.0f;
    juce::Rectangle<int> meterBounds;
    float meterStep = 0.0f;
    std::function<float()> meterHold;
    int columns = 4;
    std::vector<Section> sections;
    std::vector<std::pair<int, int>> groups;
    bool groupOpen = false;

    /** The main meter as a screen reader finds it; it draws nothing. */
    Readout meterItem { juce::AccessibilityRole::progressBar, [this] { return spokenMeter(); } };

private:
    void addPowerButton (juce::RangedAudioParameter& param);
    void addActionButton (Control& control, const juce::String& spec);
    void buildControl (Control& control, juce::juce_wchar kind, const juce::String& linkId);
    void buildChoiceButton (Control& control, juce::AudioParameterChoice& choice, bool inverted);
    void buildSlider (Control& control, bool fader, bool withTextBox);
    void buildLink (Control& control, juce::RangedAudioParameter& link);
    bool isUsable (const juce::String& entry) const;
    void describeForAccessibility();

    void paintHeader (juce::Graphics&);
    void paintSections (juce::Graphics&);
    void paintGroups (juce::Graphics&);
    void paintMeter (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace vx
