// The LV2 instance: the host's ports to the processor and back, and the saved state.
#include "lv2/Lv2Instance.h"

#include "lv2/Lv2Features.h"
#include "Processor.h"
#include "state/StateText.h"

#include <lv2/atom/atom.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
std::unique_ptr<PlosiveProcessor> makeProcessor()
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    std::unique_ptr<PlosiveProcessor> p (dynamic_cast<PlosiveProcessor*> (createPluginFilter()));
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    jassert (p != nullptr);
    return p;
}

std::array<float, lv2port::kNumParameters> presentValues (juce::AudioProcessor& processor)
{
    std::array<float, lv2port::kNumParameters> v {};
    const auto& params = processor.getParameters();

    for (int i = 0; i < lv2port::kNumParameters && i < params.size(); ++i)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]))
            v[(size_t) i] = p->convertFrom0to1 (p->getValue());

    return v;
}

int pieceFor (const LV2_Feature* const* features)
{
    const auto host = lv2feature::maxBlockLength (features).value_or (Lv2Instance::kAssumedHostBlock);
    return (int) std::clamp<int64_t> (host, 1, Lv2Instance::kLargestPiece);
}
} // namespace

juce::String Lv2Instance::stateKey()
{
    return juce::String (DABRELLE_LV2_URI) + ":StateString";
}

Lv2Instance::Lv2Instance (double rate, const LV2_Feature* const* features)
    : processor (makeProcessor()),
      sampleRate (rate), // one the processor accepts: lv2_descriptor's instantiate refuses the others
      largestPiece (pieceFor (features)),
      map (static_cast<const LV2_URID_Map*> (lv2feature::find (features, LV2_URID__map))),
      sequenceType (map != nullptr ? map->map (map->handle, LV2_ATOM__Sequence) : 0),
      controls (presentValues (*processor))
{
    const auto& params = processor->getParameters();
    jassert (params.size() == lv2port::kNumParameters);

    for (int i = 0; i < lv2port::kNumParameters; ++i)
    {
        parameters[(size_t) i] = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        values[(size_t) i] = processor->apvts.getRawParameterValue (parameters[(size_t) i]->getParameterID());
    }

    processor->setRateAndBufferSizeDetails (sampleRate, largestPiece);
    processor->prepareToPlay (sampleRate, largestPiece);
    scratch.setSize (lv2port::kNumAudio, largestPiece);
}

Lv2Instance::~Lv2Instance()
{
    // The editor closes before the processor goes, on the host's thread as JUCE's message
    // thread (hosts clean up on the thread that runs their UI).
    if (openEditor != nullptr)
    {
        const hostloop::HostDrivenLoop onHostThread;
        openEditor->instanceGone();
    }
}

void Lv2Instance::connect (uint32_t port, void* data) noexcept
{
    using namespace lv2port;

    if (port >= kAudioIn && port < kAudioIn + kNumAudio)
        inputs[port - kAudioIn] = static_cast<const float*> (data);
    else if (port >= kAudioOut && port < kAudioOut + kNumAudio)
        outputs[port - kAudioOut] = static_cast<float*> (data);
    else if (isParameter (port))
        controls.connect ((int) (port - kFirstParameter), static_cast<const float*> (data));
    else if (port == kLatency)
    {
        // Hosts read the latency before the first block (Ardour, when it places the plug-in).
        latencyPort = static_cast<float*> (data);
        writeLatency();
    }
    else if (port == kEventsOut)
        eventsOut = static_cast<LV2_Atom_Sequence*> (data);
    else if (port == kEnabled)
        enabledPort = static_cast<const float*> (data);

    // The event input and the free-wheeling switch are connected and never read: the engine
    // takes no events, and runs the same offline as live.
}

void Lv2Instance::activate()
{
    // A host activates before it runs and again after a pause: the look-ahead starts empty.
    processor->prepareToPlay (sampleRate, largestPiece);
    writeLatency();
}

void Lv2Instance::writeLatency() noexcept
{
    if (latencyPort != nullptr)
        *latencyPort = (float) processor->getLatencySamples();
}

void Lv2Instance::applyControls() noexcept
{
    controls.forEachChange ([this] (int i, float value)
    {
        // The parameter clamps and snaps the value; the engine reads the atomic it sets.
        auto& p = *parameters[(size_t) i];
        p.setValue (p.convertTo0to1 (value));
        values[(size_t) i]->store (p.convertFrom0to1 (p.getValue()));
    });
}

void Lv2Instance::run (uint32_t frames) noexcept
{
    applyControls();

    // As on the parameters' ports, a value that is not a number leaves the switch as it was.
    if (enabledPort == nullptr)
        hostEnabled = true;
    else if (const float e = *enabledPort; ! std::isnan (e))
        hostEnabled = e > 0.5f;

    for (int done = 0; done < (int) frames;)
    {
        const int n = std::min ((int) frames - done, largestPiece);
        processPiece (done, n, hostEnabled);
        done += n;
    }

    writeLatency();
    writeNoEvents();
}

void Lv2Instance::writeNoEvents() noexcept
{
    // The host reads an output sequence whatever it holds: an empty one, when it can be typed.
    if (eventsOut == nullptr || sequenceType == 0 || eventsOut->atom.size < sizeof (LV2_Atom_Sequence_Body))
        return;

    eventsOut->atom.type = sequenceType;
    eventsOut->atom.size = sizeof (LV2_Atom_Sequence_Body);
    eventsOut->body.unit = 0;
    eventsOut->body.pad = 0;
}

void Lv2Instance::processPiece (int offset, int frames, bool enabled) noexcept
{
    const float* in[lv2port::kNumAudio];
    float* channels[lv2port::kNumAudio];

    for (size_t c = 0; c < (size_t) lv2port::kNumAudio; ++c)
        in[c] = inputs[c] != nullptr ? inputs[c] + offset : nullptr;

    // A host may give one channel's output the other channel's input buffer: the inputs are
    // then read out first, into the scratch buffer (every output is connected in that case).
    if ((outputs[0] != nullptr && outputs[0] == inputs[1]) || (outputs[1] != nullptr && outputs[1] == inputs[0]))
    {
        for (size_t c = 0; c < (size_t) lv2port::kNumAudio; ++c)
        {
            if (in[c] != nullptr)
            {
                std::copy (in[c], in[c] + frames, scratch.getWritePointer ((int) c));
                in[c] = scratch.getReadPointer ((int) c);
            }
        }
    }

    for (size_t c = 0; c < (size_t) lv2port::kNumAudio; ++c)
    {
        float* out = outputs[c] != nullptr ? outputs[c] + offset : scratch.getWritePointer ((int) c);

        if (in[c] == nullptr)
            std::fill (out, out + frames, 0.0f);
        else if (in[c] != out)
            std::copy (in[c], in[c] + frames, out);

        channels[c] = out;
    }

    juce::AudioBuffer<float> block (channels, lv2port::kNumAudio, frames);

    if (enabled)
        processor->processBlock (block, noMidi);
    else
        processor->processBlockBypassed (block, noMidi);
}

LV2_State_Status Lv2Instance::save (LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (map == nullptr || store == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    // A map that answers 0 has mapped nothing: there is no key to store under.
    const auto key = map->map (map->handle, stateKey().toRawUTF8());
    const auto type = map->map (map->handle, LV2_ATOM__String);

    if (key == 0 || type == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    const auto text = block.toBase64Encoding();

    return store (handle, key, text.toRawUTF8(), text.getNumBytesAsUTF8() + 1, type, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Instance::restore (LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (map == nullptr || retrieve == nullptr)
        return LV2_STATE_ERR_NO_FEATURE;

    const auto key = map->map (map->handle, stateKey().toRawUTF8());
    const auto stringType = map->map (map->handle, LV2_ATOM__String);

    if (key == 0 || stringType == 0)
        return LV2_STATE_ERR_NO_FEATURE;

    size_t size = 0;
    uint32_t type = 0, flags = 0;
    const auto* data = static_cast<const char*> (retrieve (handle, key, &size, &type, &flags));

    if (data == nullptr)
        return LV2_STATE_ERR_NO_PROPERTY;

    if (type != stringType)
        return LV2_STATE_ERR_BAD_TYPE;

    // A damaged session's text is refused whole, before anything is allocated for it.
    const auto block = statetext::decode (data, size);

    if (! block.has_value())
        return LV2_STATE_ERR_UNKNOWN;

    // The restored values hold until the host moves a control: a host that saved the ports
    // with the state sets them after this, and a port it sets to a new value is applied at the
    // next block; a session of a build without control ports leaves them as they were.
    return processor->restoreState (block->getData(), (int) block->getSize()) ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}
