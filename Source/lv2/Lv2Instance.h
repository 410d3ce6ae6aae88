#pragma once

// One instance of the LV2 plug-in: the processor behind the LV2 ports, its state through the
// state extension. The audio thread's side (`run`) allocates, locks and waits on nothing.

#include "lv2/Lv2Controls.h"
#include "wrapper/HostLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

class PlosiveProcessor;

class Lv2Instance
{
public:
    /** The largest block processed in one call of the processor, and the size assumed when the
        host gives none: longer blocks go through in pieces. */
    static constexpr int kLargestPiece = 8192;
    static constexpr int kAssumedHostBlock = 4096;

    /** The state's key and its text form: the processor's saved block in base 64, as earlier
        builds of the plug-in stored it, so that their sessions open with their settings. */
    static juce::String stateKey();

    Lv2Instance (double sampleRate, const LV2_Feature* const* features);
    ~Lv2Instance();

    void connect (uint32_t port, void* data) noexcept;
    void activate();
    void run (uint32_t frames) noexcept;

    LV2_State_Status save (LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    PlosiveProcessor& getProcessor() noexcept { return *processor; }

    /** An open editor of the instance, told when the instance goes first: a host may clean up
        an instance while its UI is still open, and the editor must not outlive the processor. */
    struct OpenEditor
    {
        virtual ~OpenEditor() = default;
        virtual void instanceGone() = 0;
    };

    /** The UI thread: the editor that is open now, or nullptr once it closes. */
    void setOpenEditor (OpenEditor* editor) noexcept { openEditor = editor; }

    /** The control ports as the audio thread last took them. */
    Lv2Controls& getControls() noexcept { return controls; }

    /** The parameter behind a control port, in host order. */
    juce::RangedAudioParameter& parameter (int index) const noexcept { return *parameters[(size_t) index]; }

private:
    void applyControls() noexcept;
    void writeLatency() noexcept;
    void writeNoEvents() noexcept;
    void processPiece (int offset, int frames, bool enabled) noexcept;

    hostloop::DspMessageThread messageThread; // before the processor: JUCE is initialised first
    std::unique_ptr<PlosiveProcessor> processor;
    std::array<juce::RangedAudioParameter*, lv2port::kNumParameters> parameters {};
    std::array<std::atomic<float>*, lv2port::kNumParameters> values {};

    const double sampleRate;
    const int largestPiece;
    const LV2_URID_Map* map = nullptr;
    const LV2_URID sequenceType;

    std::array<const float*, lv2port::kNumAudio> inputs {};
    std::array<float*, lv2port::kNumAudio> outputs {};
    float* latencyPort = nullptr;
    const float* enabledPort = nullptr;
    bool hostEnabled = true; // the enabled port's last value that was a number
    LV2_Atom_Sequence* eventsOut = nullptr;
    Lv2Controls controls;

    OpenEditor* openEditor = nullptr;

    juce::AudioBuffer<float> scratch; // stands in for an output the host left unconnected
    juce::MidiBuffer noMidi;
};
