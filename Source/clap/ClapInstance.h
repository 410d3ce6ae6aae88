#pragma once

// One instance of the CLAP plug-in: the processor behind CLAP's audio ports, parameters,
// latency and state. The audio thread's side (`process`, `flush` while active) allocates,
// locks and waits on nothing.

#include "clap/ClapOutbox.h"
#include "clap/ClapParams.h"
#include "wrapper/HostLoop.h"

#include <clap/clap.h>
#include <juce_audio_processors/juce_audio_processors.h>

class PlosiveProcessor;

class ClapInstance : private juce::AudioProcessorParameter::Listener
{
public:
    /** The largest block processed in one call of the processor: longer blocks go through in
        pieces. */
    static constexpr uint32_t kLargestPiece = 8192;

    explicit ClapInstance (const clap_host* host);
    ~ClapInstance() override;

    // Main thread.
    bool activate (double rate, uint32_t maxFrames);
    void deactivate() {}

    // Audio thread.
    clap_process_status process (const clap_process& p) noexcept;
    void flush (const clap_input_events* in, const clap_output_events* out) noexcept;

    uint32_t latency() const noexcept;

    /** The configurations a host may choose: stereo (id 0, the default) and mono (id 1). */
    static constexpr uint32_t kNumConfigs = 2;
    bool configInfo (uint32_t index, clap_audio_ports_config* out) const noexcept;
    bool selectConfig (clap_id id) noexcept;
    bool portInfo (uint32_t index, bool isInput, clap_audio_port_info* out) const noexcept;

    bool save (const clap_ostream* stream);
    bool load (const clap_istream* stream);

    ClapParams& getParams() noexcept { return params; }
    PlosiveProcessor& getProcessor() noexcept { return *processor; }
    const clap_host* getHost() const noexcept { return host; }

    /** Main thread, from the editor's timer: the editor's controls follow what the host set. */
    void showHostMoves();

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    int placeOf (int parameterIndex) const noexcept;
    void sendToHost (const ClapOutbox::Entry& e);

    void applyEvent (const clap_event_header& h) noexcept;
    void sendEditorEvents (const clap_output_events* out) noexcept;
    void processFrames (const clap_process& p, uint32_t offset, uint32_t frames) noexcept;

    const clap_host* const host;
    const clap_host_params* const hostParams;

    hostloop::DspMessageThread messageThread; // before the processor: JUCE is initialised first
    std::unique_ptr<PlosiveProcessor> processor;
    ClapParams params;
    ClapOutbox outbox;

    int channels = 2; // of the configuration the host chose
    uint32_t largestPiece = kLargestPiece;
    juce::AudioBuffer<float> scratch; // stands in for an output the host did not give, and holds crossed inputs
    juce::MidiBuffer noMidi;

    bool showingHostValue = false; // the editor is shown the host's move: nothing to send back
    bool loadingState = false;     // the state's values are the host's own: nothing to send back
};
