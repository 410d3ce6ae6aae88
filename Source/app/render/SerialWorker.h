#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace app
{
/** One thread that runs the jobs it is given one after another, in order. A render's reading
    ahead and writing behind share one, so that with the processing they keep two threads
    busy, not three: on a machine of two cores a third would take turns with the processing.
    (A juce::ThreadPool of one thread does the same, but measured slower here: twenty 3 s
    clips rendered at 34 % of the engine's speed through it, against 57 % through this.) */
class SerialWorker
{
public:
    SerialWorker();

    /** Runs the jobs already given, then stops the thread. */
    ~SerialWorker();

    void post (std::function<void()> job);

    /** The calling thread's own worker, made at its first call and kept until the thread
        ends: a folder of short clips would otherwise start and stop a thread for each. */
    static SerialWorker& ofThisThread();

private:
    void run();

    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
};
} // namespace app
