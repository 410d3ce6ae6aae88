#pragma once

// Where PlosiveProcessor's members are defined, all beside this header:
//   Processor.cpp        lifecycle and parameters: construction, layout() from the table in
//                        Parameters.h, prepareToPlay, buses, programs; and the editor:
//                        createEditor with the activity screen and its texts (ScreenTexts.h)
//   ProcessorDsp.cpp     the audio thread's side: prepareEngine, setFreq, processBlock,
//                        processBlockBypassed
//   EnginePass.cpp       one pass of the engine over the members below (engine::runPass)
//   ProcessorState.cpp   the saved state: getStateInformation, setStateInformation,
//                        restoreState
// The engine's parts they use (filters, lanes, scores) are in engine/.

#include "Parameters.h"
#include "engine/SectionLanes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <tuple>

// In the real-time-sanitized build the audio callback is declared nonblocking: the
// sanitizer then stops the process if anything it runs allocates, locks or blocks.
#if DABRELLE_NONBLOCKING
 #define DABRELLE_AUDIO_CALLBACK [[clang::nonblocking]]
#else
 #define DABRELLE_AUDIO_CALLBACK
#endif

/** Finds the low-frequency pops of plosives in a voice and cuts the band below
    the split frequency while they pass, on a copy of the audio delayed by a 5 ms
    look-ahead. Members are public so that the editors can read the published
    measurements; only the audio thread writes them.
*/
class PlosiveProcessor : public juce::AudioProcessor
{
public:
    static constexpr int kHistSlots = 400;
    // The look-ahead ring holds 5 ms at every rate up to kHighestRate (8000 samples there).
    static constexpr int kRingSize = 8192;
    static constexpr int kRingMask = kRingSize - 1;

    /** The rates the processor runs at: 1 Hz to 1600 kHz, a little above the highest rate an
        interface offers (1536 kHz). */
    static constexpr double kLowestRate = 1.0;
    static constexpr double kHighestRate = 1600000.0;
    static constexpr int kPassLength = 256; // samples per pass of the two-phase engine
    static constexpr int kMinFreq = (int) parameters::spec ("freq").low; // the split's whole frequencies
    static constexpr int kMaxFreq = (int) parameters::spec ("freq").high;

    PlosiveProcessor();
    ~PlosiveProcessor() override;

    /** Whether the processor runs at `rate`: a finite rate from kLowestRate to kHighestRate.
        A format whose host can be told so refuses any other rate before it prepares. */
    static bool acceptsRate (double rate) noexcept;

    const juce::String getName() const override;
    /** At a rate it does not accept (acceptsRate) the processor keeps its last rate, its
        latency and its state, and its blocks are silence until it is prepared at one it does. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) DABRELLE_AUDIO_CALLBACK override;
    using juce::AudioProcessor::processBlock;

    /** The host's own bypass (the wrappers' bypass parameter, LV2's `enabled` port) takes the
        path of the Bypass parameter: the input delayed by the look-ahead it still reports. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) DABRELLE_AUDIO_CALLBACK override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The six host parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout layout();

    /** Restores a saved-state block (what setStateInformation does) and says whether it was
        one: the magic, a positive length word, that many bytes (or as many as the block holds)
        of text in the language the writer produces (StateFormat.h), and the plug-in's root
        tag. A block that is not one changes nothing. */
    bool restoreState (const void* data, int sizeInBytes);

    /** Clears the look-ahead and the engine's state and makes the filters' coefficients for
        the present sample rate (the split's sets for every frequency only when the rate moved). */
    void prepareEngine();

    /** Points the split filters at a new split frequency without clearing their state. */
    void setFreq (float f);

    juce::AudioProcessorValueTreeState apvts;

    // Published measurements: written by the audio thread, read by the editors.
    std::atomic<float> histLevel[kHistSlots] {};
    std::atomic<float> histLow[kHistSlots] {};
    std::atomic<float> histCut[kHistSlots] {};
    std::atomic<int> histWrite { 0 };
    std::atomic<float> cutNowDb { 0.0f };
    std::atomic<float> cutHoldDb { 0.0f };
    std::atomic<int> foundCount { 0 };
    std::atomic<bool> hostBypassed { false }; // the last block went through the host's bypass

    std::atomic<float>* pBypass = nullptr;
    std::atomic<float>* pSens = nullptr;
    std::atomic<float>* pAmount = nullptr;
    std::atomic<float>* pFreq = nullptr;
    std::atomic<float>* pListen = nullptr;
    std::atomic<float>* pOut = nullptr;

    double sampleRate = 48000.0;
    int lookahead = 240;
    bool rateRefused = false; // the last prepareToPlay was at a rate the processor does not accept

    float delayBuf[2][kRingSize] {};
    int delayWrite = 0;

    // The ten filters process no audio. They hold the coefficient sets of the detector's and
    // the split's sections, which setFreq and prepareToPlay make and the tests read; the engine
    // runs the same sections four at a time in its own lanes (`run` below), where these
    // filters' per-sample checks and one-sample-at-a-time calls would cost several times more.
    using Filter = juce::dsp::IIR::Filter<float>;
    Filter detLow1, detLow2, voiceHigh, voiceLow;

    float envLow = 0.0f, envLowSlow = 0.0f, envVoice = 0.0f;
    int holdLeft = 0;
    bool inBurst = false;

    Filter splitLow1[2], splitLow2[2], splitAll[2];
    float currentFreq = -1.0f;

    float gain = 1.0f;
    float cutHoldState = 0.0f;
    int cutHoldLeft = 0;

    float accLevel = 0.0f, accLow = 0.0f;
    int accCount = 0;

    /** The sections the audio actually runs through, four a time side by side: the filters
        above hold the coefficient sets, these hold copies of the coefficients and the running
        state. */
    struct RunningSections
    {
        SectionLanes detector; // detLow1, voiceHigh, detLow2, voiceLow
        SectionLanes splitLow; // left splitLow1, right splitLow1, left splitLow2, right splitLow2
        SectionLanes splitAll; // left splitAll, right splitAll, two lanes unused
    } run;

    /** Split coefficient sets for every whole split frequency at the prepared rate, made
        ahead so that a frequency change on the audio thread allocates nothing. */
    std::vector<juce::dsp::IIR::Coefficients<float>::Ptr> lowSets, allSets;
    double setsRate = 0.0;

    /** True when the sets were made at the present rate: the very value the host gave, so
        compared exactly. */
    bool setsMatchRate() const noexcept { return ! (setsRate < sampleRate || setsRate > sampleRate); }

    float slotMinGain = 1.0f; // smallest gain of the history slot being filled, unbypassed samples only

    /** What stays constant through a block: smoothing coefficients, thresholds, depth, gain,
        hold and slot lengths and the two switches, made again only when one of the values
        in `constantsKey` moves. */
    struct BlockConstants
    {
        float lowRise, lowFall, voiceRise, voiceFall, slow, gainFall, gainRise;
        float riseThreshold, dominanceThreshold, riseRatio, dominanceRatio, depthOctaves, fullCut, outGain;
        // Level ratios over which each ramp of the score (rise, dominance, and both relaxed) is
        // surely full, and at or under which it is surely empty; the same for the gate.
        float rampFull[4], rampNone[4], gateOpen, gateShut;
        int holdSamples, slotSamples;
        bool bypassOn, listenOn;
    } constants {};

    /** The values the block constants are made from, as the block read them. */
    struct ConstantsKey
    {
        float sampleRate, sens, amount, outDb, bypass, listen;

        auto tied() const noexcept { return std::tie (sampleRate, sens, amount, outDb, bypass, listen); }

        // Exact: any move, however small, makes the constants again.
        bool operator!= (const ConstantsKey& o) const noexcept { return tied() != o.tied(); }
    };

    ConstantsKey constantsKey {}; // all 0: no rate, so the first block makes them

    /** Per-sample values of the current pass. The detector and the split run their first
        sections one sample ahead of the second ones, so the inputs hold a sample more than a pass. */
    struct Pass
    {
        float mix[kPassLength + 1];          // the detector's input: the channels' mean
        float delayed[2 * (kPassLength + 1)]; // the look-ahead's output, cleaned: pairs for stereo
        float raw[2][kPassLength];           // the look-ahead's output as it left the ring
        float gain[kPassLength];
        float envLow[kPassLength];
        float envVoice[kPassLength];

        /** Where a burst began or ended in the pass: the sample whose step decided it. */
        struct Edge
        {
            int at;
            bool begins;
        };

        Edge edges[kPassLength]; // a sample makes one edge at most
        int numEdges;
    } pass {};

    /** A block's account sample by sample, for a caller that needs a finer grain than its
        blocks (the renderer runs blocks of about 10 ms, and its report and plot follow the
        bursts millisecond by millisecond); a host never sets one. processBlock fills `gain`
        and `envLow` (and `envVoice`, when given) for each of the block's samples and lists the
        edges of its bursts, with `at` counted from the block's start. The caller gives arrays
        as long as its longest block and reserves that many edges. */
    struct SampleLog
    {
        float* gain = nullptr;     // the gain of the cut, 1 while bypassed
        float* envLow = nullptr;   // the low band's envelope
        float* envVoice = nullptr; // the voice band's envelope; may be null
        std::vector<Pass::Edge> edges;
    };

    SampleLog* sampleLog = nullptr;

private:
    /** A block through the engine; `bypassedByHost` bypasses it as the Bypass parameter does. */
    void runBlock (juce::AudioBuffer<float>& buffer, bool bypassedByHost) DABRELLE_AUDIO_CALLBACK;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlosiveProcessor)
};
