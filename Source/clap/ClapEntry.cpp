// The CLAP plug-in's entry, its factory and the C tables a host calls: each call is passed to the
// instance (or its editor), and nothing thrown gets past them.
#include "clap/ClapEditor.h"
#include "clap/ClapInstance.h"
#include "wrapper/NoThrow.h"

#include <cstring>

namespace
{
using wrapper::noThrow;

const char* const features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_STEREO, CLAP_PLUGIN_FEATURE_MONO, nullptr };

// `create` compares the host's id with the one here, and the factory hands out this same object,
// so it has to live as long as the library.
const clap_plugin_descriptor descriptor {
    CLAP_VERSION_INIT,
    DABRELLE_CLAP_ID,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    DABRELLE_MANUAL_URL,
    JucePlugin_ManufacturerWebsite,
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features,
};

/** What a host holds as the plug-in: the instance from `init` on, the editor while it is open. */
struct Plugin
{
    // This is the struct the host holds a pointer to. It lives inside `Plugin`, so the pointer is
    // good exactly until `destroy` deletes the whole object.
    clap_plugin clap {};
    const clap_host* host = nullptr;
    // Declared before the editor, which keeps a reference to it: members are destroyed in reverse
    // order, so the editor goes first.
    std::unique_ptr<ClapInstance> instance;
    std::unique_ptr<ClapEditor> editor;
    const clap_host_timer_support* hostTimer = nullptr;
    // `CLAP_INVALID_ID` means no timer is registered; `destroyEditor` relies on it to know whether
    // there is one to give back.
    clap_id timer = CLAP_INVALID_ID;
};

// `plugin_data` is set by `makeClapPlugin` to the owning `Plugin`, which is what makes this cast
// valid for each table's calls.
Plugin& of (const clap_plugin* p) { return *static_cast<Plugin*> (p->plugin_data); }
// Valid only after a successful `init`: before that the instance is null, and this dereferences it
// without a check.
ClapInstance& instanceOf (const clap_plugin* p) { return *of (p).instance; }

/** Keeps the host's main thread as JUCE's message thread while an editor is made or deleted. */
struct OnHostThread
{
    hostloop::HostDrivenLoop loop;
};

//==============================================================================
const clap_plugin_params params {
    [] (const clap_plugin*) noexcept { return (uint32_t) ClapParams::kCount; },
    [] (const clap_plugin* p, uint32_t index, clap_param_info* info) noexcept
    { return noThrow (false, [&] { return instanceOf (p).getParams().info (index, info); }); },
    [] (const clap_plugin* p, clap_id id, double* value) noexcept
    {
        auto& ps = instanceOf (p).getParams();
        // An id that belongs to no parameter gives a negative place, which is turned into a
        // refusal before any value is read.
        const int i = ps.indexOf (id);

        if (i < 0 || value == nullptr)
            return false;

        *value = ps.value (i);
        return true;
    },
    [] (const clap_plugin* p, clap_id id, double value, char* display, uint32_t size) noexcept
    {
        return noThrow (false, [&]
        {
            auto& ps = instanceOf (p).getParams();
            return ps.toText (ps.indexOf (id), value, display, size);
        });
    },
    [] (const clap_plugin* p, clap_id id, const char* display, double* value) noexcept
    {
        return noThrow (false, [&]
        {
            auto& ps = instanceOf (p).getParams();
            return ps.fromText (ps.indexOf (id), display, value);
        });
    },
    [] (const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) noexcept
    { instanceOf (p).flush (in, out); },
};

const clap_plugin_state state {
    [] (const clap_plugin* p, const clap_ostream* stream) noexcept { return noThrow (false, [&] { return instanceOf (p).save (stream); }); },
    [] (const clap_plugin* p, const clap_istream* stream) noexcept { return noThrow (false, [&] { return instanceOf (p).load (stream); }); },
};

const clap_plugin_latency latency { [] (const clap_plugin* p) noexcept { return instanceOf (p).latency(); } };

// One port in each direction, whichever configuration is chosen; only the port's channel count
// differs, and that comes from the instance.
const clap_plugin_audio_ports audioPorts {
    [] (const clap_plugin*, bool) noexcept { return 1u; },
    [] (const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* info) noexcept
    { return instanceOf (p).portInfo (index, isInput, info); },
};

const clap_plugin_audio_ports_config audioPortsConfig {
    [] (const clap_plugin*) noexcept { return ClapInstance::kNumConfigs; },
    [] (const clap_plugin* p, uint32_t index, clap_audio_ports_config* config) noexcept
    { return instanceOf (p).configInfo (index, config); },
    [] (const clap_plugin* p, clap_id id) noexcept { return instanceOf (p).selectConfig (id); },
};

// The engine runs the same offline as live.
const clap_plugin_render render {
    [] (const clap_plugin*) noexcept { return false; },
    [] (const clap_plugin*, clap_plugin_render_mode) noexcept { return true; },
};

const clap_plugin_timer_support timerSupport { [] (const clap_plugin* p, clap_id id) noexcept
{
    auto& plugin = of (p);

    // Ticks for another id are ignored, as are ticks that come when no editor is open. The lambda
    // returns true only because `noThrow` needs a result; nobody reads it.
    if (id == plugin.timer && plugin.editor != nullptr)
        noThrow (false, [&] { plugin.editor->tick(); return true; });
} };

//==============================================================================
bool isX11 (const char* api, bool floating) { return api != nullptr && std::strcmp (api, CLAP_WINDOW_API_X11) == 0 && ! floating; }

// Also used to undo a half-made editor, so it has to work with no timer registered. The timer is
// given back first, so that no tick is asked for while the editor is being deleted.
void destroyEditor (Plugin& plugin)
{
    if (plugin.timer != CLAP_INVALID_ID && plugin.hostTimer != nullptr && plugin.hostTimer->unregister_timer != nullptr)
        plugin.hostTimer->unregister_timer (plugin.host, plugin.timer);

    // Cleared whether or not it was unregistered, so a second call does not give the same id back
    // twice.
    plugin.timer = CLAP_INVALID_ID;
    // The editor has a loop of its own, but as a member it ends before the base component does.
    // This one outlives the reset and covers the whole deletion.
    const OnHostThread onHostThread;
    plugin.editor.reset();
}

// Succeeds only with an embedded X11 window, a host that offers timers and no editor already open.
// The window itself comes later, through `set_parent`.
bool createEditor (Plugin& plugin, const char* api, bool floating)
{
    // The editor's messages need the host's timer: without it there is no editor.
    plugin.hostTimer = plugin.host->get_extension != nullptr
                           ? static_cast<const clap_host_timer_support*> (plugin.host->get_extension (plugin.host, CLAP_EXT_TIMER_SUPPORT))
                           : nullptr;

    if (! isX11 (api, floating) || plugin.editor != nullptr || plugin.hostTimer == nullptr || plugin.hostTimer->register_timer == nullptr)
        return false;

    {
        // Held only while the editor is constructed: the inner scope ends it before the timer is
        // registered, and before `destroyEditor` takes one of its own.
        const OnHostThread onHostThread;
        plugin.editor = std::make_unique<ClapEditor> (*plugin.instance);
    }

    // If the processor gave no editor, the timer is never asked for and its id is still invalid,
    // so `destroyEditor` skips the unregistering and only deletes the component.
    if (! plugin.editor->hasEditor() || ! plugin.hostTimer->register_timer (plugin.host, ClapEditor::kTimerPeriodMs, &plugin.timer))
    {
        destroyEditor (plugin);
        return false;
    }

    return true;
}

/** The editor's size, for the host that asks it or asks to change it: the editor sizes itself. */
bool editorSize (const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept
{
    // Both `get_size` and `adjust_size` end here. The second overwrites whatever size the host
    // proposed with the current one, so a host that then calls `set_size` with the answer is
    // accepted.
    const auto& editor = of (p).editor;

    if (editor == nullptr || width == nullptr || height == nullptr)
        return false;

    *width = editor->width();
    *height = editor->height();
    return true;
}

// The entries are positional and must stay in the order of `clap_plugin_gui`. Two neighbours with
// the same signature, such as `show` and `hide`, could be swapped without an error from the
// compiler.
const clap_plugin_gui gui {
    [] (const clap_plugin*, const char* api, bool floating) noexcept { return isX11 (api, floating); },
    [] (const clap_plugin*, const char** api, bool* floating) noexcept
    {
        if (api == nullptr || floating == nullptr)
            return false;

        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    },
    [] (const clap_plugin* p, const char* api, bool floating) noexcept
    { return noThrow (false, [&] { return createEditor (of (p), api, floating); }); },
    [] (const clap_plugin* p) noexcept { noThrow (false, [&] { destroyEditor (of (p)); return true; }); },
    // The editor scales itself (its window-size button): the host's scale is not taken.
    [] (const clap_plugin*, double) noexcept { return false; },
    editorSize,
    [] (const clap_plugin*) noexcept { return false; },
    [] (const clap_plugin*, clap_gui_resize_hints*) noexcept { return false; },
    editorSize,
    // Only the editor's own size is taken.
    [] (const clap_plugin* p, uint32_t width, uint32_t height) noexcept
    {
        // With the editor at 800 by 600, a request for 800 by 600 returns true and 801 by 600
        // returns false; nothing is resized in either case.
        const auto& editor = of (p).editor;
        return editor != nullptr && width == editor->width() && height == editor->height();
    },
    [] (const clap_plugin* p, const clap_window* window) noexcept
    {
        return noThrow (false, [&]
        {
            // The window's api is checked before `x11` is read, since the handle is a union and
            // holds an X11 id only for that api.
            auto& editor = of (p).editor;
            return editor != nullptr && window != nullptr && isX11 (window->api, false) && editor->attach (window->x11);
        });
    },
    [] (const clap_plugin*, const clap_window*) noexcept { return false; },
    [] (const clap_plugin*, const char*) noexcept {},
    [] (const clap_plugin* p) noexcept
    {
        // The null test comes first, so showing before `create` or after `destroy` is answered
        // with false.
        auto& editor = of (p).editor;
        return editor != nullptr && noThrow (false, [&] { editor->show (true); return true; });
    },
    [] (const clap_plugin* p) noexcept
    {
        auto& editor = of (p).editor;
        return editor != nullptr && noThrow (false, [&] { editor->show (false); return true; });
    },
};

const void* extension (const char* id)
{
    // The pointers lead to tables with static lifetime, so a host may keep what it gets even
    // though this array is rebuilt on each call.
    const std::pair<const char*, const void*> table[] = {
        { CLAP_EXT_PARAMS, &params },           { CLAP_EXT_STATE, &state },
        { CLAP_EXT_LATENCY, &latency },         { CLAP_EXT_AUDIO_PORTS, &audioPorts },
        { CLAP_EXT_AUDIO_PORTS_CONFIG, &audioPortsConfig }, { CLAP_EXT_RENDER, &render },
        { CLAP_EXT_GUI, &gui },                 { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
    };

    for (const auto& [name, ext] : table)
        if (id != nullptr && std::strcmp (id, name) == 0)
            return ext;

    // An unknown or null id ends here; null is how CLAP says that an extension is not supported.
    return nullptr;
}

//==============================================================================
clap_plugin makeClapPlugin (Plugin* owner)
{
    // Starts zeroed, then each callback is filled in. The struct is returned by value and copied
    // into the owner, which works because `plugin_data` points to the owner and not to the struct.
    clap_plugin p {};
    p.desc = &descriptor;
    p.plugin_data = owner;
    p.init = [] (const clap_plugin* self) noexcept
    {
        // The processor is made here rather than in `create`, so a host that only creates the
        // plug-in does not pay for it. An exception becomes false, which tells the host that
        // `init` failed.
        return noThrow (false, [&]
        {
            auto& plugin = of (self);
            plugin.instance = std::make_unique<ClapInstance> (plugin.host);
            return true;
        });
    };
    p.destroy = [] (const clap_plugin* self) noexcept
    {
        // Fetched before anything is deleted: `self` lies inside the object, so neither it nor the
        // plug-in may be touched after the delete below.
        auto* plugin = &of (self);
        noThrow (false, [&]
        {
            // An editor still open goes first, with its timer.
            if (plugin->editor != nullptr)
                destroyEditor (*plugin);

            delete plugin;
            return true;
        });
    };
    p.activate = [] (const clap_plugin* self, double rate, uint32_t, uint32_t maxFrames) noexcept
    { return noThrow (false, [&] { return instanceOf (self).activate (rate, maxFrames); }); };
    p.deactivate = [] (const clap_plugin* self) noexcept { instanceOf (self).deactivate(); };
    p.start_processing = [] (const clap_plugin*) noexcept { return true; };
    p.stop_processing = [] (const clap_plugin*) noexcept {};
    // The look-ahead and the detector settle again within a few milliseconds of any audio: no
    // reset is needed that could allocate on the audio thread.
    p.reset = [] (const clap_plugin*) noexcept {};
    // Not wrapped in `noThrow`: `ClapInstance::process` is itself noexcept. A null process struct
    // is reported as an error instead of being dereferenced.
    p.process = [] (const clap_plugin* self, const clap_process* process) noexcept
    { return process != nullptr ? instanceOf (self).process (*process) : CLAP_PROCESS_ERROR; };
    p.get_extension = [] (const clap_plugin*, const char* id) noexcept { return extension (id); };
    p.on_main_thread = [] (const clap_plugin*) noexcept {};
    return p;
}

const clap_plugin* create (const clap_plugin_factory*, const clap_host* host, const char* id) noexcept
{
    // The id has to match exactly and the host's CLAP version has to be compatible; otherwise the
    // host gets null and nothing is allocated.
    if (host == nullptr || id == nullptr || std::strcmp (id, descriptor.id) != 0 || ! clap_version_is_compatible (host->clap_version))
        return nullptr;

    return noThrow<const clap_plugin*> (nullptr, [&]
    {
        // Ownership passes to the host through the returned pointer: nothing here keeps the
        // object, and only the `destroy` callback frees it. Until `init` it holds just the host
        // pointer and the callbacks.
        auto* plugin = new Plugin();
        plugin->host = host;
        plugin->clap = makeClapPlugin (plugin);
        return &plugin->clap;
    });
}

const clap_plugin_factory factory {
    [] (const clap_plugin_factory*) noexcept { return 1u; },
    [] (const clap_plugin_factory*, uint32_t index) noexcept { return index == 0 ? &descriptor : nullptr; },
    create,
};
} // namespace

// Hosts look this symbol up by name, hence the C linkage and the default visibility. Init and
// deinit have nothing to do, as the tables are constants and all other state belongs to a
// `Plugin`.
extern "C" __attribute__ ((visibility ("default"))) const clap_plugin_entry clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) noexcept { return true; },
    [] () noexcept {},
    [] (const char* id) noexcept -> const void* { return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; },
};
