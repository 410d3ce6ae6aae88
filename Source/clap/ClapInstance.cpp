// The CLAP instance: the host's ports, events and streams to the processor and back.
#include "clap/ClapInstance.h"

#include "Processor.h"
#include "state/StateText.h"

#include <algorithm>
#include <cmath>

namespace
{
std::unique_ptr<PlosiveProcessor> makeProcessor()
{
    std::unique_ptr<PlosiveProcessor> p (dynamic_cast<PlosiveProcessor*> (createPluginFilter()));
    jassert (p != nullptr);
    return p;
}

const clap_host_params* hostParamsOf (const clap_host* host)
{
    return host != nullptr && host->get_extension != nullptr
               ? static_cast<const clap_host_params*> (host->get_extension (host, CLAP_EXT_PARAMS))
               : nullptr;
}

// Asks without creating a message manager, so that a parameter change arriving on the audio thread
// cannot bring one into being.
bool onMessageThread()
{
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

ClapInstance::ClapInstance (const clap_host* h)
    : host (h), hostParams (hostParamsOf (h)), processor (makeProcessor()), params (*processor, processor->apvts)
{
    for (int i = 0; i < ClapParams::kCount; ++i)
        params.parameter (i).addListener (this);
}

ClapInstance::~ClapInstance()
{
    // Matches the constructor's registration and has to happen while the processor, which owns the
    // parameters, still exists; the members are destroyed after this body.
    for (int i = 0; i < ClapParams::kCount; ++i)
        params.parameter (i).removeListener (this);
}

bool ClapInstance::activate (double rate, uint32_t maxFrames)
{
    // A rate the processor cannot run at (0, negative, infinite, NaN, or beyond its range) is
    // refused here, where the host is told.
    if (! PlosiveProcessor::acceptsRate (rate))
        return false;

    // A maximum of 0 becomes 1 and one of 20000 becomes 8192. The lower bound matters: with a
    // piece size of 0 the loop in `processFrames` would never advance.
    largestPiece = std::clamp<uint32_t> (maxFrames, 1, kLargestPiece);
    const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! processor->setBusesLayout (layout))
        return false;

    // Before the first block: the look-ahead starts empty, and the buffers are made here.
    processor->setRateAndBufferSizeDetails (rate, (int) largestPiece);
    processor->prepareToPlay (rate, (int) largestPiece);
    // Two channels even for mono, so the size does not depend on the configuration. A piece is
    // never longer than `largestPiece`, so it fits.
    scratch.setSize (2, (int) largestPiece);
    return true;
}

uint32_t ClapInstance::latency() const noexcept
{
    // A negative count would turn into a huge number as an unsigned value, so it is held at 0.
    return (uint32_t) std::max (0, processor->getLatencySamples());
}

clap_process_status ClapInstance::process (const clap_process& p) noexcept
{
    // Each parameter event takes effect at its own frame: the block runs in parts between them.
    const auto* in = p.in_events;
    // Also handles a host that gives no event list: the count is then 0 and the block runs in one
    // part.
    const uint32_t events = in != nullptr && in->size != nullptr ? in->size (in) : 0;
    uint32_t done = 0;

    for (uint32_t e = 0; e < events; ++e)
    {
        const auto* h = in->get (in, e);

        if (h == nullptr)
            continue;

        // For 256 frames with events at 64, 64 and 100, the parts are 0 to 64, then 64 to 100,
        // then 100 to 256. The second event at 64 adds no empty part, and a time past the end is
        // held at 256, so it applies after all the audio.
        const uint32_t at = std::min (h->time, p.frames_count);

        if (at > done)
        {
            processFrames (p, done, at - done);
            done = at;
        }

        applyEvent (*h);
    }

    if (done < p.frames_count)
        processFrames (p, done, p.frames_count - done);

    sendEditorEvents (p.out_events);
    return CLAP_PROCESS_CONTINUE;
}

void ClapInstance::flush (const clap_input_events* in, const clap_output_events* out) noexcept
{
    const uint32_t events = in != nullptr && in->size != nullptr ? in->size (in) : 0;

    for (uint32_t e = 0; e < events; ++e)
        if (const auto* h = in->get (in, e))
            applyEvent (*h);

    sendEditorEvents (out);
}

void ClapInstance::applyEvent (const clap_event_header& h) noexcept
{
    // The size is checked before the cast, so a shorter event is never read past its end. Events
    // of other spaces or types, such as notes, are passed over.
    if (h.space_id != CLAP_CORE_EVENT_SPACE_ID || h.type != CLAP_EVENT_PARAM_VALUE || h.size < sizeof (clap_event_param_value))
        return;

    const auto& e = reinterpret_cast<const clap_event_param_value&> (h);
    params.set (params.indexOf (e.param_id), e.value);
}

void ClapInstance::sendEditorEvents (const clap_output_events* out) noexcept
{
    // The queue is emptied even when the host gives no output list: the return below leaves only
    // the lambda, so those entries are discarded rather than kept for a later call.
    outbox.takeAll ([&] (const ClapOutbox::Entry& entry)
    {
        if (out == nullptr || out->try_push == nullptr)
            return;

        if (entry.kind == ClapOutbox::Kind::value)
        {
            clap_event_param_value e {};
            e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
            e.param_id = params.idOf (entry.index);
            // In CLAP -1 is the wildcard, so the value addresses the parameter as a whole and not
            // one note, port, channel or key.
            e.note_id = e.port_index = e.channel = e.key = -1;
            e.value = entry.value;
            out->try_push (out, &e.header);
        }
        else
        {
            clap_event_param_gesture e {};
            const auto type = entry.kind == ClapOutbox::Kind::gestureBegin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
            e.header = { sizeof (e), 0, CLAP_CORE_EVENT_SPACE_ID, (uint16_t) type, 0 };
            e.param_id = params.idOf (entry.index);
            out->try_push (out, &e.header);
        }
    });
}

void ClapInstance::processFrames (const clap_process& p, uint32_t offset, uint32_t frames) noexcept
{
    const auto* inBuffer = p.audio_inputs_count > 0 ? p.audio_inputs : nullptr;
    const auto* outBuffer = p.audio_outputs_count > 0 ? p.audio_outputs : nullptr;

    // Gives null for whatever the host left out: the port, its 32-bit data, the channel or that
    // channel's pointer. The code below then needs only one null test per channel.
    const auto channel = [] (const clap_audio_buffer* b, int c, uint32_t at) -> float*
    {
        return b != nullptr && b->data32 != nullptr && (uint32_t) c < b->channel_count && b->data32[c] != nullptr ? b->data32[c] + at
                                                                                                                : nullptr;
    };

    for (uint32_t done = 0; done < frames;)
    {
        // With pieces of 8192, a part of 20000 frames runs as 8192, 8192 and 3616.
        const uint32_t n = std::min (frames - done, largestPiece);
        const uint32_t at = offset + done;
        const float* in[2] {};
        float* out[2] {};
        float* channelsOut[2] {};

        for (int c = 0; c < channels; ++c)
        {
            in[c] = channel (inBuffer, c, at);
            out[c] = channel (outBuffer, c, at);
        }

        // A host may give one channel's output the other channel's input buffer: the inputs are
        // then read out first, into the scratch buffer.
        const bool crossed = channels == 2 && ((out[0] != nullptr && out[0] == in[1]) || (out[1] != nullptr && out[1] == in[0]));

        for (int c = 0; crossed && c < channels; ++c)
        {
            // A missing input stays null here and is filled with silence below.
            if (in[c] != nullptr)
            {
                std::copy (in[c], in[c] + n, scratch.getWritePointer (c));
                in[c] = scratch.getReadPointer (c);
            }
        }

        for (int c = 0; c < channels; ++c)
        {
            // A missing output is rendered into the scratch and thrown away, so the processor
            // still sees every channel. If that channel's input was already moved to the scratch,
            // both pointers are equal and the copy is skipped.
            float* o = out[c] != nullptr ? out[c] : scratch.getWritePointer (c);

            // The processor works in place, so the output has to hold the input first. When the
            // host gave the same buffer for both, it already does.
            if (in[c] == nullptr)
                std::fill (o, o + n, 0.0f);
            else if (in[c] != o)
                std::copy (in[c], in[c] + n, o);

            channelsOut[c] = o;
        }

        // Only refers to the output pointers, so the processor's result lands directly in the
        // host's buffers.
        juce::AudioBuffer<float> block (channelsOut, channels, (int) n);
        processor->processBlock (block, noMidi);

        // Channels of the host's output beyond the configuration's are silent.
        for (uint32_t c = (uint32_t) channels; outBuffer != nullptr && outBuffer->data32 != nullptr && c < outBuffer->channel_count; ++c)
            if (outBuffer->data32[c] != nullptr)
                std::fill (outBuffer->data32[c] + at, outBuffer->data32[c] + at + n, 0.0f);

        done += n;
    }
}

bool ClapInstance::configInfo (uint32_t index, clap_audio_ports_config* out) const noexcept
{
    if (index >= kNumConfigs || out == nullptr)
        return false;

    const bool stereo = index == 0;
    *out = {};
    // The id is the index, which is why `selectConfig` can check an id against the same bound.
    out->id = index;
    juce::String (stereo ? "Stereo" : "Mono").copyToUTF8 (out->name, sizeof (out->name));
    out->input_port_count = out->output_port_count = 1;
    out->has_main_input = out->has_main_output = true;
    out->main_input_channel_count = out->main_output_channel_count = stereo ? 2 : 1;
    out->main_input_port_type = out->main_output_port_type = stereo ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
    return true;
}

bool ClapInstance::selectConfig (clap_id id) noexcept
{
    if (id >= kNumConfigs)
        return false;

    // Only noted here: `portInfo` reports it at once, but the processor's buses change at the next
    // `activate`.
    channels = id == 0 ? 2 : 1;
    return true;
}

bool ClapInstance::portInfo (uint32_t index, bool isInput, clap_audio_port_info* out) const noexcept
{
    if (index != 0 || out == nullptr)
        return false;

    *out = {};
    out->id = 0;
    juce::String (isInput ? "Input" : "Output").copyToUTF8 (out->name, sizeof (out->name));
    out->flags = CLAP_AUDIO_PORT_IS_MAIN;
    out->channel_count = (uint32_t) channels;
    out->port_type = channels == 2 ? CLAP_PORT_STEREO : CLAP_PORT_MONO;
    // Pairs the port with the one of id 0 in the other direction, which lets the host pass the
    // same buffer for both; `processFrames` allows for it.
    out->in_place_pair = 0;
    return true;
}

bool ClapInstance::save (const clap_ostream* stream)
{
    if (stream == nullptr || stream->write == nullptr)
        return false;

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto* data = static_cast<const uint8_t*> (block.getData());

    // A stream may take fewer bytes than offered, so each round continues after what was accepted.
    // A result of 0 counts as failure too, since retrying it could go on for ever.
    for (size_t written = 0; written < block.getSize();)
    {
        const auto n = stream->write (stream, data + written, block.getSize() - written);

        if (n <= 0)
            return false;

        written += (size_t) n;
    }

    return true;
}

bool ClapInstance::load (const clap_istream* stream)
{
    if (stream == nullptr || stream->read == nullptr)
        return false;

    // A saved state is a few hundred bytes: a stream far longer is no state, and is not read on.
    juce::MemoryOutputStream bytes;
    char chunk[4096];

    for (;;)
    {
        const auto n = stream->read (stream, chunk, sizeof (chunk));

        if (n < 0)
            return false;

        // 0 is the end of the stream, while a short read is not: reading goes on until the host
        // says so.
        if (n == 0)
            break;

        bytes.write (chunk, (size_t) n);

        // Checked after each chunk, so at most one chunk beyond the limit is ever held, and
        // nothing has been restored by then.
        if (bytes.getDataSize() > statetext::kMaxBlockBytes)
            return false;
    }

    bool restored = false;
    {
        // The flag falls back when the scope ends, even by an exception; left set, it would
        // silence the editor's later moves.
        const juce::ScopedValueSetter<bool> fromHost (loadingState, true);
        restored = processor->restoreState (bytes.getData(), (int) bytes.getDataSize());
    }

    // The host learns the restored values by this one rescan, which takes the place of the events
    // that the flag held back.
    if (restored && hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan (host, CLAP_PARAM_RESCAN_VALUES);

    return restored;
}

// Translates JUCE's parameter index into the place used by `ClapParams` and the outbox. The -1 for
// a parameter not listed there makes both callbacks ignore it.
int ClapInstance::placeOf (int parameterIndex) const noexcept
{
    for (int i = 0; i < ClapParams::kCount; ++i)
        if (params.parameter (i).getParameterIndex() == parameterIndex)
            return i;

    return -1;
}

void ClapInstance::parameterValueChanged (int parameterIndex, float)
{
    // The editor's moves, on the main thread; the host's own (events, a state) are not echoed.
    const int i = placeOf (parameterIndex);

    // A change on another thread is dropped as well, which keeps the outbox to its single putting
    // thread.
    if (i >= 0 && onMessageThread() && ! showingHostValue && ! loadingState)
        sendToHost ({ ClapOutbox::Kind::value, i, params.value (i) });
}

void ClapInstance::parameterGestureChanged (int parameterIndex, bool starting)
{
    const int i = placeOf (parameterIndex);

    if (i >= 0 && onMessageThread())
        sendToHost ({ starting ? ClapOutbox::Kind::gestureBegin : ClapOutbox::Kind::gestureEnd, i, 0.0 });
}

void ClapInstance::sendToHost (const ClapOutbox::Entry& e)
{
    // Queued before the flush is requested, so that a host which answers at once already finds the
    // entry.
    outbox.put (e);

    // The host then calls process or flush, which sends it.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush (host);
}

void ClapInstance::showHostMoves()
{
    for (int i = 0; i < ClapParams::kCount; ++i)
    {
        if (params.takeSet (i))
        {
            auto& p = params.parameter (i);
            // The message below also reaches this instance's own `parameterValueChanged`. Without
            // the flag, the host's move would be queued and sent back to it as if made in the
            // editor.
            const juce::ScopedValueSetter<bool> fromHost (showingHostValue, true);
            p.sendValueChangedMessageToListeners (p.getValue());
        }
    }
}
