// A small CLAP host for the tests: loading, activation, processing with parameter events,
// state.
#include "ClapHost.h"

#include <dlfcn.h>

namespace
{
// A null answer tells the plug-in that the host lacks the extension it asked for.
const void* noExtension (const clap_host*, const char*) { return nullptr; }
void nothing (const clap_host*) {}

/** The block's input events: the parameter changes, all at its first frame. */
struct InputEvents
{
    // Keeps a reference to the list and puts its own address in `ctx`, so the list must outlive
    // this object, and a copy would still point at the first one.
    explicit InputEvents (const std::vector<clap_event_param_value>& list) : events (list)
    {
        in.ctx = this;
        // Lambdas without captures convert to the plain function pointers CLAP expects; the object
        // is reached through `ctx` instead.
        in.size = [] (const clap_input_events* self) { return (uint32_t) static_cast<const InputEvents*> (self->ctx)->events.size(); };
        in.get = [] (const clap_input_events* self, uint32_t index)
        { return &static_cast<const InputEvents*> (self->ctx)->events[index].header; };
    }

    const std::vector<clap_event_param_value>& events;
    clap_input_events in {};
};

/** What the plug-in sends back: ignored. */
clap_output_events discardedEvents()
{
    clap_output_events out {};
    // True reports the event as accepted, so the plug-in does not see a full queue.
    out.try_push = [] (const clap_output_events*, const clap_event_header*) { return true; };
    return out;
}
} // namespace

// Each step depends on the one before, and a failure records `problem` and returns with `plugin`
// null, which is what loaded() tests. Handles obtained up to then stay set for the destructor to
// release.
ClapHost::ClapHost (const juce::File& file)
{
    host.clap_version = CLAP_VERSION;
    host.name = "Dabrelle test host";
    host.vendor = "Velmora";
    host.url = "";
    host.version = "1";
    host.get_extension = noExtension;
    host.request_restart = nothing;
    host.request_process = nothing;
    host.request_callback = nothing;

    const auto path = file.getFullPathName();
    // RTLD_NOW resolves every symbol at once, so a missing one fails here with a message rather
    // than at its first call. RTLD_LOCAL keeps the plug-in's symbols from resolving those of
    // libraries loaded later.
    library = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        problem = "dlopen: " + juce::String (dlerror());
        return;
    }

    entry = static_cast<const clap_plugin_entry*> (dlsym (library, "clap_entry"));

    if (entry == nullptr || ! entry->init (path.toRawUTF8()))
    {
        problem = "no clap_entry, or it did not initialise";
        // Stops the destructor from calling deinit on an entry whose init failed.
        entry = nullptr;
        return;
    }

    const auto* factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (factory == nullptr || factory->get_plugin_count (factory) != 1)
    {
        problem = "no plug-in factory with one plug-in";
        return;
    }

    const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
    // The plug-in receives the address of the `host` member, so that struct has to stay in place
    // for the plug-in's whole life; the class cannot be copied, which helps to keep it so.
    plugin = factory->create_plugin (factory, &host, descriptor->id);

    if (plugin == nullptr || ! plugin->init (plugin))
    {
        problem = "the plug-in could not be made";
        plugin = nullptr;
    }
}

// Undoes the loading in reverse: processing stops before the plug-in is destroyed, and the entry
// is shut down before its code is unloaded. Each step has its own check, so a load that stopped
// halfway is released as far as it got.
ClapHost::~ClapHost()
{
    if (plugin != nullptr)
    {
        deactivate();
        plugin->destroy (plugin);
    }

    if (entry != nullptr)
        entry->deinit();

    if (library != nullptr)
        dlclose (library);
}

// Dereferences `plugin`, so loaded() must be true before calling this or the methods built on it.
const void* ClapHost::extension (const char* id) const
{
    return plugin->get_extension (plugin, id);
}

// An active plug-in is stopped first, because CLAP allows activation only from the inactive state;
// this also lets a test change the rate or block size. Processing starts only if activation
// succeeded.
bool ClapHost::activate (double rate, int maxBlock)
{
    deactivate();
    active = plugin->activate (plugin, rate, 1, (uint32_t) maxBlock) && plugin->start_processing (plugin);
    return active;
}

// Does nothing when inactive, so activate() and the destructor can call it freely. CLAP requires
// processing to stop before deactivation.
void ClapHost::deactivate()
{
    if (! active)
        return;

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);
    active = false;
}

uint32_t ClapHost::latency() const
{
    const auto* ext = static_cast<const clap_plugin_latency*> (extension (CLAP_EXT_LATENCY));
    return ext != nullptr ? ext->get (plugin) : 0;
}

clap_id ClapHost::paramId (const juce::String& name) const
{
    const auto* params = static_cast<const clap_plugin_params*> (extension (CLAP_EXT_PARAMS));

    // The null check sits in the loop condition, so a plug-in without the parameter extension
    // falls through to the invalid id. The first exact match of the name wins.
    for (uint32_t i = 0; params != nullptr && i < params->count (plugin); ++i)
        if (clap_param_info info {}; params->get_info (plugin, i, &info) && name == info.name)
            return info.id;

    return CLAP_INVALID_ID;
}

double ClapHost::paramValue (clap_id id) const
{
    const auto* params = static_cast<const clap_plugin_params*> (extension (CLAP_EXT_PARAMS));
    double value = -1.0e9;
    // Both a missing extension and a refused query give -1.0e9.
    return params != nullptr && params->get_value (plugin, id, &value) ? value : -1.0e9;
}

// Only queues the change: paramValue() is not affected by this call itself, and several changes
// queued before a block are delivered in the order they were made.
void ClapHost::setParam (clap_id id, double value)
{
    clap_event_param_value event {};
    event.header.size = sizeof (event);
    event.header.time = 0;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.param_id = id;
    // In CLAP, -1 is the wildcard for note, port, channel and key, so the change applies to the
    // parameter as a whole rather than to one voice.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    pending.push_back (event);
}

// Needs an earlier successful activate() with a `maxBlock` of at least `block`, a positive
// `block`, and a second channel no shorter than the first. The last block takes what is left: 1000
// frames in blocks of 256 run as 256, 256, 256 and 232.
std::vector<std::vector<float>> ClapHost::process (const std::vector<std::vector<float>>& input, int block)
{
    const auto length = input.front().size();
    std::vector<std::vector<float>> output (2, std::vector<float> (length));
    const auto out = discardedEvents();

    for (size_t start = 0; start < length; start += (size_t) block)
    {
        const auto n = (uint32_t) std::min ((size_t) block, length - start);
        // CLAP's buffer type has no const form for input samples, hence the cast. Output goes to
        // separate memory, so this is never in-place processing.
        float* in[2] = { const_cast<float*> (input[0].data() + start), const_cast<float*> (input[1].data() + start) };
        float* outs[2] = { output[0].data() + start, output[1].data() + start };

        clap_audio_buffer inBuffer {}, outBuffer {};
        inBuffer.data32 = in;
        inBuffer.channel_count = 2;
        outBuffer.data32 = outs;
        outBuffer.channel_count = 2;

        const InputEvents events (pending);
        clap_process process {};
        // Counts from zero again on every call to process().
        process.steady_time = (int64_t) start;
        process.frames_count = n;
        process.audio_inputs = &inBuffer;
        process.audio_outputs = &outBuffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = &events.in;
        process.out_events = &out;

        // An error discards the output made so far and returns an empty vector; the queued events
        // stay in `pending`.
        if (plugin->process (plugin, &process) == CLAP_PROCESS_ERROR)
            return {};

        // Cleared only after the plug-in has run, because `events` refers to this very list. Later
        // blocks then see no events, so each change is delivered once.
        pending.clear();
    }

    return output;
}

juce::MemoryBlock ClapHost::saveState() const
{
    const auto* state = static_cast<const clap_plugin_state*> (extension (CLAP_EXT_STATE));
    juce::MemoryOutputStream bytes;
    clap_ostream stream {};
    stream.ctx = &bytes;
    stream.write = [] (const clap_ostream* self, const void* data, uint64_t size) -> int64_t
    {
        // CLAP expects the number of bytes written, or -1 on error, whereas the JUCE stream
        // returns a bool.
        return static_cast<juce::MemoryOutputStream*> (self->ctx)->write (data, (size_t) size) ? (int64_t) size : -1;
    };

    // An empty block stands for a missing state extension as well as a failed save.
    if (state == nullptr || ! state->save (plugin, &stream))
        return {};

    return bytes.getMemoryBlock();
}

bool ClapHost::loadState (const juce::MemoryBlock& block)
{
    const auto* state = static_cast<const clap_plugin_state*> (extension (CLAP_EXT_STATE));
    // False means the stream reads `block` directly without copying it, which is enough as the
    // stream ends with this call.
    juce::MemoryInputStream bytes (block, false);
    clap_istream stream {};
    // The plug-in has to keep reading until it gets 0, the end of the stream: a state of 20 bytes
    // arrives as 7, 7 and 6 if it asks for more each time.
    stream.ctx = &bytes;
    // A few bytes a call, as a host reading from a file may give them.
    stream.read = [] (const clap_istream* self, void* data, uint64_t size) -> int64_t
    { return static_cast<juce::MemoryInputStream*> (self->ctx)->read (data, (int) std::min<uint64_t> (size, 7)); };

    return state != nullptr && state->load (plugin, &stream);
}
