// A small CLAP host for the tests: loading, the host extensions a test offers, activation,
// processing with parameter events in the buffer layouts hosts use, flush, texts, state,
// timers.
#include "ClapHost.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

// Loads one CLAP plug-in from a binary and drives it through the C interface, from dlopen to
// destroy. The plug-in calls back into static functions, which find the ClapHost through host_data
// and record requests in its members for a test to read. Parameter changes are only queued by
// setParam(); the next process() or flush() hands them over and appends what the plug-in sends
// back to outEvents. The calls that use the plug-in do not check that it exists, so loaded() must
// be true first, and process() needs a successful activate() before it.
struct ClapHostCallbacks
{
    static ClapHost& of (const clap_host* h) { return *static_cast<ClapHost*> (h->host_data); }

    // A flush request is only counted. The test has to call flush() itself if it wants the plug-in
    // to be served.
    static inline const clap_host_params params {
        [] (const clap_host* h, clap_param_rescan_flags) { ++of (h).rescanned; },
        [] (const clap_host*, clap_id, clap_param_clear_flags) {},
        [] (const clap_host* h) { ++of (h).flushesAsked; },
    };

    // The period asked for is ignored: a registered timer fires when the test calls runTimers(),
    // so no test waits on a clock.
    static inline const clap_host_timer_support timer {
        [] (const clap_host* h, uint32_t, clap_id* id)
        {
            auto& host = of (h);
            *id = (clap_id) host.timers.size() + 100;
            host.timers.push_back (*id);
            return true;
        },
        [] (const clap_host* h, clap_id id)
        {
            auto& timers = of (h).timers;
            const auto it = std::find (timers.begin(), timers.end(), id);

            // An id that is not registered is refused and leaves the list as it was.
            if (it == timers.end())
                return false;

            timers.erase (it);
            return true;
        },
    };

    // A resize is recorded and accepted, but nothing is resized and the plug-in's own set_size is
    // not called in reply.
    static inline const clap_host_gui gui {
        [] (const clap_host*) {},
        [] (const clap_host* h, uint32_t w, uint32_t height)
        {
            of (h).resizes.emplace_back (w, height);
            return true;
        },
        [] (const clap_host*) { return true; },
        [] (const clap_host*) { return true; },
        [] (const clap_host*, bool) {},
    };

    // An extension the test did not offer gets the same null as an unknown id, so a plug-in can be
    // run as under a host that lacks it. The tables returned are static and outlive the plug-in.
    static const void* extension (const clap_host* h, const char* id)
    {
        const auto& offer = of (h).offer;

        if (offer.params && std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &params;
        if (offer.timer && std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &timer;
        if (offer.gui && std::strcmp (id, CLAP_EXT_GUI) == 0)
            return &gui;

        return nullptr;
    }
};

namespace
{
// Stands in for the restart, process and main-thread callback requests: they are accepted and
// dropped, so a plug-in that waits for on_main_thread gets no such call.
void nothing (const clap_host*) {}

/** The block's input events: the parameter changes. */
struct InputEvents
{
    explicit InputEvents (const std::vector<clap_event_param_value>& list) : events (list)
    {
        // The lambdas below capture nothing, as C function pointers require, and reach the list
        // through ctx. The struct must therefore stay where it was built, and the list must
        // outlive it.
        in.ctx = this;
        in.size = [] (const clap_input_events* self) { return (uint32_t) static_cast<const InputEvents*> (self->ctx)->events.size(); };
        // The header is the event's first member, so the plug-in can cast this pointer back to the
        // whole event once it has read the type.
        in.get = [] (const clap_input_events* self, uint32_t index)
        { return &static_cast<const InputEvents*> (self->ctx)->events[index].header; };
    }

    const std::vector<clap_event_param_value>& events;
    clap_input_events in {};
};

/** What the plug-in sends back, kept in `list`. */
struct OutputEvents
{
    explicit OutputEvents (std::vector<ClapHost::OutEvent>& l) : list (l)
    {
        out.ctx = this;
        out.try_push = [] (const clap_output_events* self, const clap_event_header* h)
        {
            auto& events = static_cast<OutputEvents*> (self->ctx)->list;
            double value = 0.0;
            // These defaults are what a test sees for an event that is neither a value nor a
            // gesture: its type is kept, with an invalid id and the value 0. A gesture carries an
            // id but also has the value 0.
            clap_id param = CLAP_INVALID_ID;

            if (h->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* e = reinterpret_cast<const clap_event_param_value*> (h);
                param = e->param_id;
                value = e->value;
            }
            else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END)
                param = reinterpret_cast<const clap_event_param_gesture*> (h)->param_id;

            events.push_back ({ h->type, param, value });
            return true;
        };
    }

    std::vector<ClapHost::OutEvent>& list;
    clap_output_events out {};
};
} // namespace

// Each failure sets `problem` and returns with `plugin` still null, which is what loaded()
// reports. Whatever was opened by then is left for the destructor to release.
ClapHost::ClapHost (const juce::File& file, Offer o) : offer (o)
{
    host.clap_version = CLAP_VERSION;
    // The callbacks cast this back to ClapHost. It has to be set before create_plugin, because a
    // plug-in may ask for host extensions as early as its init.
    host.host_data = this;
    host.name = "Dabrelle test host";
    host.vendor = "Velmora";
    host.url = "";
    host.version = "1";
    host.get_extension = ClapHostCallbacks::extension;
    host.request_restart = nothing;
    host.request_process = nothing;
    host.request_callback = nothing;

    const auto path = file.getFullPathName();
    // RTLD_NOW makes an unresolved symbol fail here, where dlerror can name it, instead of in the
    // middle of a test. RTLD_LOCAL keeps the plug-in's symbols from satisfying those of libraries
    // loaded later.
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
        // Cleared so that the destructor does not call deinit on an entry whose init failed.
        entry = nullptr;
        return;
    }

    pluginFactory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    if (pluginFactory == nullptr || pluginFactory->get_plugin_count (pluginFactory) != 1)
    {
        problem = "no plug-in factory with one plug-in";
        return;
    }

    const auto* descriptor = pluginFactory->get_plugin_descriptor (pluginFactory, 0);
    plugin = pluginFactory->create_plugin (pluginFactory, &host, descriptor->id);

    if (plugin == nullptr || ! plugin->init (plugin))
    {
        problem = "the plug-in could not be made";
        plugin = nullptr;
    }
}

// Releases in the reverse order of loading. The code of destroy and deinit lives in the library,
// so dlclose comes last; the null checks let a half-finished load be undone.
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

const void* ClapHost::extension (const char* id) const
{
    return plugin->get_extension (plugin, id);
}

bool ClapHost::activate (double rate, int maxBlock)
{
    // Makes a second call legal: CLAP allows activation only of an inactive plug-in, so a test can
    // change the rate or block size by calling this again.
    deactivate();
    active = plugin->activate (plugin, rate, 1, (uint32_t) maxBlock) && plugin->start_processing (plugin);
    return active;
}

// Does nothing when inactive, so activate() and the destructor call it without checking.
// Processing must stop before deactivation.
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

// Takes the first exact match in the plug-in's own order. Without a params extension the loop does
// not run and the id is invalid.
clap_id ClapHost::paramId (const juce::String& name) const
{
    const auto* params = static_cast<const clap_plugin_params*> (extension (CLAP_EXT_PARAMS));

    for (uint32_t i = 0; params != nullptr && i < params->count (plugin); ++i)
        if (clap_param_info info {}; params->get_info (plugin, i, &info) && name == info.name)
            return info.id;

    return CLAP_INVALID_ID;
}

double ClapHost::paramValue (clap_id id) const
{
    const auto* params = static_cast<const clap_plugin_params*> (extension (CLAP_EXT_PARAMS));
    // The same number comes back when there is no params extension or the plug-in refuses the id,
    // so a failed read does not pass for an ordinary value.
    double value = -1.0e9;
    return params != nullptr && params->get_value (plugin, id, &value) ? value : -1.0e9;
}

// `frame` counts from the start of the next block and has to lie inside it. The queue is not
// sorted, and CLAP wants events in time order, so add them with rising frames.
void ClapHost::setParam (clap_id id, double value, uint32_t frame)
{
    clap_event_param_value event {};
    event.header.size = sizeof (event);
    event.header.time = frame;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.param_id = id;
    // In CLAP, -1 is the wildcard for note, port, channel and key: the change addresses the
    // parameter as a whole, not one voice.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    pending.push_back (event);
}

// Needs two channels of equal length and a positive `block` no larger than the activated maximum.
// The last block may be short: 1000 frames in blocks of 256 run as 256, 256, 256 and 232.
std::vector<std::vector<float>> ClapHost::process (const std::vector<std::vector<float>>& input, int block, Buffers buffers)
{
    const auto length = input.front().size();
    std::vector<std::vector<float>> output (2, std::vector<float> (length));
    std::vector<std::vector<float>> in (2), out (2);
    OutputEvents sentBack (outEvents);

    for (size_t start = 0; start < length; start += (size_t) block)
    {
        const auto n = (uint32_t) std::min ((size_t) block, length - start);

        for (size_t c = 0; c < 2; ++c)
        {
            // Copied afresh for each block, because in the shared layouts the plug-in writes over
            // these buffers; the caller's input stays intact.
            in[c].assign (input[c].begin() + (long) start, input[c].begin() + (long) (start + n));
            out[c].assign (n, 0.0f);
        }

        // Where each output goes: its own buffer, its input's, or the other input's.
        const auto outBuffer = [&] (size_t c) -> std::vector<float>&
        { return buffers == Buffers::separate ? out[c] : buffers == Buffers::inPlace ? in[c] : in[1 - c]; };

        float* ins[2] = { in[0].data(), in[1].data() };
        // Taken after the assigns above, which may move the storage. When crossed, output 0 is
        // input 1's memory and output 1 is input 0's, so a plug-in that finishes one channel
        // before reading the other spoils its own input.
        float* outs[2] = { outBuffer (0).data(), outBuffer (1).data() };

        clap_audio_buffer inBuffer {}, outBufferDesc {};
        inBuffer.data32 = ins;
        inBuffer.channel_count = 2;
        outBufferDesc.data32 = outs;
        outBufferDesc.channel_count = 2;

        const InputEvents events (pending);
        clap_process process {};
        process.steady_time = (int64_t) start;
        process.frames_count = n;
        process.audio_inputs = &inBuffer;
        process.audio_outputs = &outBufferDesc;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = &events.in;
        process.out_events = &sentBack.out;

        // An error gives an empty vector, not a partial output, so a test can tell it from
        // silence.
        if (plugin->process (plugin, &process) == CLAP_PROCESS_ERROR)
            return {};

        // Emptied only after the call, since `events` refers to this list. Later blocks then see
        // no events, and each change is delivered once.
        pending.clear();

        for (size_t c = 0; c < 2; ++c)
            std::copy (outBuffer (c).begin(), outBuffer (c).end(), output[c].begin() + (long) start);
    }

    return output;
}

// Delivers the queue without audio. It is emptied even when the plug-in has no params extension.
void ClapHost::flush()
{
    const auto* params = static_cast<const clap_plugin_params*> (extension (CLAP_EXT_PARAMS));
    const InputEvents events (pending);
    OutputEvents sentBack (outEvents);

    if (params != nullptr)
        params->flush (plugin, &events.in, &sentBack.out);

    pending.clear();
}

std::optional<std::string> ClapHost::valueToText (clap_id id, double value, uint32_t size, bool* terminated) const
{
    const auto* params = static_cast<const clap_plugin_params*> (extension (CLAP_EXT_PARAMS));
    std::vector<char> buffer (size + 16, 'x'); // room past the end, which nothing may touch
    const bool ok = params->value_to_text (plugin, id, value, buffer.data(), size);
    // Searches only the bytes the plug-in was told about. With size 4, "abc" and its zero end at
    // index 3 and are accepted; four letters without a zero reach the limit and count as
    // unterminated.
    const auto end = std::find (buffer.begin(), buffer.begin() + size, '\0');

    // Set before the refusal is looked at, so the caller gets it either way. True needs both a
    // zero within `size` and the 16 bytes beyond still at their fill.
    if (terminated != nullptr)
        *terminated = end != buffer.begin() + size && std::all_of (buffer.begin() + size, buffer.end(), [] (char c) { return c == 'x'; });

    if (! ok || end == buffer.begin() + size)
        return std::nullopt;

    return std::string (buffer.begin(), end);
}

std::optional<double> ClapHost::textToValue (clap_id id, const char* text) const
{
    const auto* params = static_cast<const clap_plugin_params*> (extension (CLAP_EXT_PARAMS));
    double value = 0.0;
    return params->text_to_value (plugin, id, text, &value) ? std::optional<double> (value) : std::nullopt;
}

juce::MemoryBlock ClapHost::saveState() const
{
    const auto* state = static_cast<const clap_plugin_state*> (extension (CLAP_EXT_STATE));
    juce::MemoryOutputStream bytes;
    clap_ostream stream {};
    stream.ctx = &bytes;
    // Takes the whole chunk or reports -1, CLAP's write error; partial writes do not occur here.
    stream.write = [] (const clap_ostream* self, const void* data, uint64_t size) -> int64_t
    {
        return static_cast<juce::MemoryOutputStream*> (self->ctx)->write (data, (size_t) size) ? (int64_t) size : -1;
    };

    if (state == nullptr || ! state->save (plugin, &stream))
        return {};

    return bytes.getMemoryBlock();
}

bool ClapHost::loadState (const juce::MemoryBlock& block)
{
    const auto* state = static_cast<const clap_plugin_state*> (extension (CLAP_EXT_STATE));
    // `false` reads the caller's block in place instead of copying it, which holds because the
    // stream ends with this call.
    juce::MemoryInputStream bytes (block, false);
    // The plug-in has to read in a loop until it gets 0, the end of the stream: a 20-byte state
    // arrives as 7, 7, 6, then 0.
    clap_istream stream {};
    stream.ctx = &bytes;
    // A few bytes a call, as a host reading from a file may give them.
    stream.read = [] (const clap_istream* self, void* data, uint64_t size) -> int64_t
    { return static_cast<juce::MemoryInputStream*> (self->ctx)->read (data, (int) std::min<uint64_t> (size, 7)); };

    return state != nullptr && state->load (plugin, &stream);
}

void ClapHost::runTimers()
{
    const auto* ext = static_cast<const clap_plugin_timer_support*> (extension (CLAP_EXT_TIMER_SUPPORT));

    // Walks a copy, because on_timer may register or unregister timers and so change the list
    // during the loop.
    for (const auto id : std::vector<clap_id> (timers))
        if (ext != nullptr)
            ext->on_timer (plugin, id);
}
