// A CLAP host for the real-time check: it runs the built plug-in's process and flush on an
// audio thread inside functions declared nonblocking, with parameter events in every block
// (NaN and out-of-range values among them), while the main thread runs the editor's timers and
// clicks its controls, so that the editor's changes travel to the host through the audio
// thread. Built with RealtimeSanitizer, any allocation, lock or system call the plug-in makes
// there stops the program with a report. Only the CLAP headers, Xlib and XTest.
//
// Usage: dabrelle-clap-realtime PLUGIN.clap [--editor]
#include <clap/clap.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <thread>
#include <vector>

#if defined(__has_cpp_attribute) && __has_cpp_attribute(clang::nonblocking)
 #define NONBLOCKING [[clang::nonblocking]]
#else
 #define NONBLOCKING
#endif

namespace
{
constexpr uint32_t kBlock = 512;
constexpr int kBlocks = 1000; // about 3.5 s here, the audio thread pausing 3 ms a block
constexpr int kMaxEvents = 16;
constexpr int kMaxSent = 4096;

std::atomic<int> flushesAsked { 0 };
std::vector<clap_id> timers;

const clap_host_params hostParams {
    [] (const clap_host*, clap_param_rescan_flags) {},
    [] (const clap_host*, clap_id, clap_param_clear_flags) {},
    [] (const clap_host*) { ++flushesAsked; },
};

const clap_host_timer_support hostTimers {
    [] (const clap_host*, uint32_t, clap_id* id)
    {
        *id = (clap_id) timers.size() + 1;
        timers.push_back (*id);
        return true;
    },
    [] (const clap_host*, clap_id id)
    {
        for (auto& t : timers)
            if (t == id)
                t = CLAP_INVALID_ID;
        return true;
    },
};

const void* hostExtension (const clap_host*, const char* id)
{
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
        return &hostParams;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &hostTimers;
    return nullptr;
}

void nothing (const clap_host*) {}

/** The block's input events, made before the nonblocking call. */
struct Events
{
    clap_event_param_value list[kMaxEvents] {};
    uint32_t count = 0;
    clap_input_events in { this, [] (const clap_input_events* s) { return static_cast<const Events*> (s->ctx)->count; },
                           [] (const clap_input_events* s, uint32_t i) -> const clap_event_header*
                           { return &static_cast<const Events*> (s->ctx)->list[i].header; } };

    void add (clap_id id, double value, uint32_t at)
    {
        auto& e = list[count++];
        e = {};
        e.header = { sizeof (e), at, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        e.param_id = id;
        e.note_id = e.port_index = e.channel = e.key = -1;
        e.value = value;
    }
};

/** What the plug-in sends back, counted into a fixed array. */
struct Sent
{
    int values = 0, gestures = 0;
    clap_output_events out { this, [] (const clap_output_events* s, const clap_event_header* h)
                             {
                                 auto& self = *static_cast<Sent*> (s->ctx);
                                 (h->type == CLAP_EVENT_PARAM_VALUE ? self.values : self.gestures) += 1;
                                 return true;
                             } };
};

clap_process_status processBlock (const clap_plugin* p, const clap_process* process) NONBLOCKING
{
    return p->process (p, process);
}

void flushParams (const clap_plugin* p, const clap_plugin_params* params, const clap_input_events* in,
                  const clap_output_events* out) NONBLOCKING
{
    params->flush (p, in, out);
}

/** The audio thread: blocks with events, a flush now and then. */
void runAudio (const clap_plugin* p, const std::vector<clap_id>& ids, Sent& sent, std::atomic<bool>& done)
{
    const auto* params = static_cast<const clap_plugin_params*> (p->get_extension (p, CLAP_EXT_PARAMS));
    std::vector<float> in[2] = { std::vector<float> (kBlock), std::vector<float> (kBlock) };
    std::vector<float> out[2] = { std::vector<float> (kBlock), std::vector<float> (kBlock) };
    float* ins[2] = { in[0].data(), in[1].data() };
    float* outs[2] = { out[0].data(), out[1].data() };
    clap_audio_buffer inBuffer {}, outBuffer {};
    inBuffer.data32 = ins;
    inBuffer.channel_count = 2;
    outBuffer.data32 = outs;
    outBuffer.channel_count = 2;
    Events events;

    p->start_processing (p);

    for (int b = 0; b < kBlocks; ++b)
    {
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            const double t = (double) (b * (int) kBlock + (int) i) / 48000.0;
            const float pop = std::fmod (t, 0.5) < 0.03 ? 0.6f * (float) std::sin (2.0 * M_PI * 60.0 * t) : 0.0f;
            in[0][i] = 0.1f * (float) std::sin (2.0 * M_PI * 440.0 * t) + pop;
            in[1][i] = 0.5f * in[0][i];
        }

        // Every parameter moves, at the block's start and inside it; now and then a value no
        // parameter has.
        events.count = 0;

        for (size_t k = 0; k < ids.size(); ++k)
            events.add (ids[k], b % 7 == 3 ? std::nan ("") : b % 11 == 5 ? 1.0e9 : (double) ((b + (int) k) % 50), (uint32_t) (k * 60));

        clap_process process {};
        process.steady_time = (int64_t) b * kBlock;
        process.frames_count = kBlock;
        process.audio_inputs = &inBuffer;
        process.audio_outputs = &outBuffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = &events.in;
        process.out_events = &sent.out;
        processBlock (p, &process);

        if (b % 25 == 0)
        {
            events.count = 0;
            events.add (ids[1], 42.0, 0);
            flushParams (p, params, &events.in, &sent.out);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }

    p->stop_processing (p);
    done = true;
}

/** A real click (or a drag upwards) at a point of the screen. */
void click (Display* d, int x, int y, int dragUp = 0)
{
    XTestFakeMotionEvent (d, DefaultScreen (d), x, y, 0);
    XTestFakeButtonEvent (d, 1, True, 0);

    for (int step = 1; step <= dragUp; step += 4)
        XTestFakeMotionEvent (d, DefaultScreen (d), x, y - step, 0);

    XTestFakeButtonEvent (d, 1, False, 0);
    XSync (d, False);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s PLUGIN.clap [--editor]\n", argv[0]);
        return 2;
    }

    const bool withEditor = argc > 2 && std::strcmp (argv[2], "--editor") == 0;
    void* library = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto* entry = library != nullptr ? static_cast<const clap_plugin_entry*> (dlsym (library, "clap_entry")) : nullptr;

    if (entry == nullptr || ! entry->init (argv[1]))
    {
        std::fprintf (stderr, "cannot load %s\n", argv[1]);
        return 1;
    }

    const auto* factory = static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    clap_host host { CLAP_VERSION, nullptr, "Dabrelle real-time host", "Velmora", "", "1", hostExtension, nothing, nothing, nothing };
    const auto* p = factory->create_plugin (factory, &host, factory->get_plugin_descriptor (factory, 0)->id);

    if (p == nullptr || ! p->init (p) || ! p->activate (p, 48000.0, 1, kBlock))
    {
        std::fprintf (stderr, "the plug-in did not start\n");
        return 1;
    }

    const auto* params = static_cast<const clap_plugin_params*> (p->get_extension (p, CLAP_EXT_PARAMS));
    std::vector<clap_id> ids;

    for (uint32_t i = 0; i < params->count (p); ++i)
    {
        clap_param_info info {};
        params->get_info (p, i, &info);
        ids.push_back (info.id);
    }

    // The editor, in a window of the host's on the main thread. The host keeps Xlib's own error
    // handler, which ends it at any X error the editor's window causes.
    Display* display = withEditor ? XOpenDisplay (nullptr) : nullptr;
    const auto* gui = static_cast<const clap_plugin_gui*> (p->get_extension (p, CLAP_EXT_GUI));
    const auto* timerSupport = static_cast<const clap_plugin_timer_support*> (p->get_extension (p, CLAP_EXT_TIMER_SUPPORT));
    Window window = 0;

    if (withEditor)
    {
        if (display == nullptr || ! gui->create (p, CLAP_WINDOW_API_X11, false))
        {
            std::fprintf (stderr, "no editor\n");
            return 1;
        }

        window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow (display, window);
        XSync (display, False);
        clap_window parent { CLAP_WINDOW_API_X11, {} };
        parent.x11 = window;
        gui->set_parent (p, &parent);
        gui->show (p);
    }

    Sent sent;
    std::atomic<bool> done { false };
    std::thread audio (runAudio, p, std::cref (ids), std::ref (sent), std::ref (done));

    for (int tick = 0; ! done; ++tick)
    {
        if (withEditor)
        {
            for (const auto id : std::vector<clap_id> (timers))
                if (id != CLAP_INVALID_ID)
                    timerSupport->on_timer (p, id);

            // The Listen button twice and the Sensitivity knob dragged (100 % layout).
            if (tick == 40 || tick == 80)
                click (display, 553, 343);
            if (tick == 120 || tick == 160)
                click (display, 241, 333, 60);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (15));
    }

    audio.join();

    if (withEditor)
    {
        gui->destroy (p);
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    p->deactivate (p);
    p->destroy (p);
    entry->deinit();
    dlclose (library);

    std::printf ("clap real-time host: %d blocks%s, no report; the plug-in sent %d values and %d gestures (%d flushes asked)\n",
                 kBlocks, withEditor ? " with the editor open" : "", sent.values, sent.gestures, flushesAsked.load());

    if (withEditor && sent.gestures == 0)
    {
        std::fprintf (stderr, "the editor's clicks reached the host as no gesture\n");
        return 1;
    }

    return 0;
}
