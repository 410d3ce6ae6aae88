// A bare LV2 host on Xlib and the LV2 C headers, as small hosts are written: no toolkit, no
// window manager on the display, and Xlib's default error handler, which ends the process at
// the first X error. It opens the built LV2's editor in a window of its own and runs blocks
// and idle calls for a while, then closes the editor and the instance, in one of two orders:
//
//   bare_x11_host BUNDLE URI editor             the editor, then the instance
//   bare_x11_host BUNDLE URI instance-first     the instance while the editor is still open,
//                                               idle calls on, then the editor
//
// Exit status 0 when everything held; an X error or a crash ends it otherwise.
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint32_t kNumPorts = 15;        // audio 0 to 3, events 4 and 5, latency, free-wheeling, enabled, six parameters
constexpr uint32_t kFirstParameter = 9;
constexpr uint32_t kBlock = 512;

std::vector<std::string> uris;

LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) i + 1;

    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

void writePort (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}

std::string binaryIn (const std::string& bundle)
{
    std::string found;

    if (auto* dir = opendir (bundle.c_str()))
    {
        while (auto* entry = readdir (dir))
        {
            const std::string name = entry->d_name;

            if (name.size() > 3 && name.compare (name.size() - 3, 3, ".so") == 0)
                found = bundle + "/" + name;
        }

        closedir (dir);
    }

    return found;
}

int fail (const char* what)
{
    std::fprintf (stderr, "bare_x11_host: %s\n", what);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: bare_x11_host BUNDLE URI editor|instance-first");

    const std::string bundle = argv[1], uri = argv[2], order = argv[3];
    const bool instanceFirst = order == "instance-first";

    if (! instanceFirst && order != "editor")
        return fail ("the order is editor or instance-first");

    // Whatever happens, the run ends: a hang is a failure too.
    alarm (60);

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return fail ("no X display");

    const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 800, 700, 0, 0, 0);
    XSelectInput (display, parent, StructureNotifyMask | ExposureMask);
    XMapWindow (display, parent);
    XSync (display, False);

    void* library = dlopen (binaryIn (bundle).c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        return fail ("cannot open the bundle's binary");

    const auto pluginEntry = reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor"));
    const auto uiEntry = reinterpret_cast<const LV2UI_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2ui_descriptor"));
    const LV2_Descriptor* plugin = pluginEntry != nullptr ? pluginEntry (0) : nullptr;
    const LV2UI_Descriptor* ui = uiEntry != nullptr ? uiEntry (0) : nullptr;

    if (plugin == nullptr || ui == nullptr || uri != plugin->URI)
        return fail ("no plug-in or UI descriptor for the URI");

    LV2_URID_Map map { nullptr, mapUri };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature* pluginFeatures[] = { &mapFeature, nullptr };
    LV2_Handle instance = plugin->instantiate (plugin, 48000.0, bundle.c_str(), pluginFeatures);

    if (instance == nullptr)
        return fail ("instantiate returned no instance");

    std::vector<float> audio[4];
    float controls[kNumPorts] = {};
    const float defaults[] = { 0.0f, 50.0f, 70.0f, 150.0f, 0.0f, 0.0f };
    std::copy (std::begin (defaults), std::end (defaults), controls + kFirstParameter);
    controls[8] = 1.0f; // enabled

    for (uint32_t p = 0; p < 4; ++p)
    {
        audio[p].assign (kBlock, 0.0f);
        plugin->connect_port (instance, p, audio[p].data());
    }

    for (uint32_t p = 6; p < kNumPorts; ++p)
        plugin->connect_port (instance, p, &controls[p]);

    plugin->activate (instance);

    LV2UI_Widget widget = nullptr;
    const LV2_Feature accessFeature { LV2_INSTANCE_ACCESS_URI, instance };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
    const LV2_Feature* uiFeatures[] = { &mapFeature, &accessFeature, &parentFeature, nullptr };
    LV2UI_Handle editor = ui->instantiate (ui, uri.c_str(), bundle.c_str(), writePort, nullptr, &widget, uiFeatures);

    if (editor == nullptr || widget == nullptr)
        return fail ("the UI's instantiate returned no UI");

    const auto* idle = ui->extension_data != nullptr ? static_cast<const LV2UI_Idle_Interface*> (ui->extension_data (LV2_UI__idleInterface))
                                                     : nullptr;

    if (idle == nullptr)
        return fail ("the UI has no idle interface");

    // The host tells an opening UI every control port, as hosts do.
    for (uint32_t p = kFirstParameter; p < kNumPorts; ++p)
        ui->port_event (editor, p, sizeof (float), 0, &controls[p]);

    // About 30 frames a second, as a host's UI loop calls idle; blocks run in between.
    const auto runFor = [&] (int frames, bool withAudio)
    {
        for (int f = 0; f < frames; ++f)
        {
            if (withAudio)
                plugin->run (instance, kBlock);

            idle->idle (editor);

            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }

            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
        }
    };

    runFor (45, true);

    // The editor's window is in the host's.
    Window root = 0, parentOfParent = 0, *children = nullptr;
    unsigned int numChildren = 0;
    XQueryTree (display, parent, &root, &parentOfParent, &children, &numChildren);

    if (children != nullptr)
        XFree (children);

    if (numChildren == 0)
        return fail ("no editor window in the host's window");

    if (instanceFirst)
    {
        // The host's mistake: the instance goes while its editor is open, and idle goes on.
        plugin->cleanup (instance);
        instance = nullptr;
        runFor (45, false);
        ui->cleanup (editor);
    }
    else
    {
        ui->cleanup (editor);
        runFor (5, true);
        plugin->cleanup (instance);
    }

    XDestroyWindow (display, parent);
    XSync (display, False);
    XCloseDisplay (display);
    std::printf ("bare_x11_host: %s held, the editor in the host's window\n", order.c_str());
    return 0;
}
