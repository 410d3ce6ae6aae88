// JUCE's plug-in message thread and host-driven loop, as its own wrappers use them on Linux.
// The X headers must come in with JUCE's GUI module, before anything else includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "wrapper/HostLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#if JUCE_LINUX || JUCE_BSD
 #if JUCE_MAJOR_VERSION >= 8
  #include <juce_audio_plugin_client/detail/juce_LinuxMessageThread.h>
namespace hostloop
{
using JuceMessageThread = juce::detail::MessageThread;
using JuceHostDrivenLoop = juce::detail::HostDrivenEventLoop;
} // namespace hostloop
 #else
  #include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
namespace hostloop
{
using JuceMessageThread = juce::MessageThread;
using JuceHostDrivenLoop = juce::HostDrivenEventLoop;
} // namespace hostloop
 #endif
#endif

namespace hostloop
{
namespace
{
/** JUCE 7 looks up the window manager's atoms (WM_PROTOCOLS, WM_STATE and the protocols)
    without creating them when it opens its display, and then sets and reads every window's
    properties with them. On a display where no window manager made them, they are 0, and each
    window raises BadAtom in X_ChangeProperty: errors that go to the host's X error handler,
    whose default (Xlib's) ends the host. Made here first, once a process, they are real atoms
    when JUCE looks. The connection that makes them stays open: an X server that loses its last
    client resets and forgets its atoms, which a host that opens its own display only after
    loading the plug-in would otherwise see happen before JUCE opens its display. */
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
#if JUCE_LINUX || JUCE_BSD
        [[maybe_unused]] static const bool made = []
        {
            // Through libX11 itself: JUCE's X11Symbols are loaded only as its display opens.
            auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

            if (x11 == nullptr)
                return false;

            using Open = ::Display* (*) (const char*);
            using Intern = Atom (*) (::Display*, const char*, Bool);
            const auto open = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
            const auto intern = reinterpret_cast<Intern> (dlsym (x11, "XInternAtom"));
            auto* display = open != nullptr && intern != nullptr ? open (nullptr) : nullptr;

            if (display == nullptr)
                return false;

            for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE" })
                intern (display, name, False); // a round trip: made when it returns

            return true;
        }();
#endif
    }
};
} // namespace

struct DspMessageThread::Impl
{
    WindowManagerAtoms atoms; // before JUCE opens its display
    juce::ScopedJuceInitialiser_GUI juceInitialised;
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<JuceMessageThread> thread;
#endif
};

DspMessageThread::DspMessageThread() : impl (std::make_unique<Impl>()) {}
DspMessageThread::~DspMessageThread() = default;

struct HostDrivenLoop::Impl
{
    WindowManagerAtoms atoms;
    juce::ScopedJuceInitialiser_GUI juceInitialised;
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<JuceHostDrivenLoop> loop;
#endif
};

HostDrivenLoop::HostDrivenLoop() : impl (std::make_unique<Impl>()) {}
HostDrivenLoop::~HostDrivenLoop() = default;

void HostDrivenLoop::dispatchPending()
{
#if JUCE_LINUX || JUCE_BSD
    impl->loop->processPendingEvents();
#endif
}
} // namespace hostloop
