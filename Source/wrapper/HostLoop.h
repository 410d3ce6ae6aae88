#pragma once

// JUCE's message loop inside a host that is not built on JUCE (the LV2 and the CLAP), on Linux.
// While an instance lives, a thread of JUCE's own dispatches its messages (timers, async
// updates), since a host that only runs the audio gives it none. While an editor is open, the
// host's UI thread takes over: JUCE's thread stops and the host's idle or timer calls dispatch
// what is pending, so that the editor's windows and the host's widgets are handled on one thread.

#include <memory>

namespace hostloop
{
/** Keeps JUCE initialised and its message thread running; shared by the instances of a process. */
class DspMessageThread
{
public:
    DspMessageThread();
    ~DspMessageThread();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** Makes the calling (host UI) thread JUCE's message thread while alive. */
class HostDrivenLoop
{
public:
    HostDrivenLoop();
    ~HostDrivenLoop();

    /** Dispatches every message waiting, on the calling thread. */
    void dispatchPending();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace hostloop
