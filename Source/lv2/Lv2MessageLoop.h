#pragma once

// JUCE's message loop inside an LV2 host on Linux. While an instance lives, a thread of JUCE's
// own dispatches its messages (timers, async updates), since a host that only runs the audio
// gives it none. While an editor is open, the host's UI thread takes over: JUCE's thread stops
// and the host's idle calls dispatch what is pending, so that the editor's windows and the
// host's widgets are handled on one thread.

#include <memory>

namespace lv2loop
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
} // namespace lv2loop
