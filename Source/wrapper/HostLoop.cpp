// JUCE's plug-in message thread and host-driven loop, as its own wrappers use them on Linux.
// The X headers must come in with JUCE's GUI module, before anything else includes it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "wrapper/HostLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
struct DspMessageThread::Impl
{
    juce::ScopedJuceInitialiser_GUI juceInitialised;
#if JUCE_LINUX || JUCE_BSD
    juce::SharedResourcePointer<JuceMessageThread> thread;
#endif
};

DspMessageThread::DspMessageThread() : impl (std::make_unique<Impl>()) {}
DspMessageThread::~DspMessageThread() = default;

struct HostDrivenLoop::Impl
{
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
