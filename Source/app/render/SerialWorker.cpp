// One thread that runs its jobs in order, for a render's reading and writing.
#include "app/render/SerialWorker.h"

namespace app
{
// The thread must stay the last member declared: run() uses the queue, flag, lock and condition at
// once, so they must exist first.
SerialWorker::SerialWorker() : thread ([this] { run(); })
{
}

SerialWorker::~SerialWorker()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        changed.notify_all();
    }

    thread.join();
}

void SerialWorker::post (std::function<void()> job)
{
    const std::lock_guard<std::mutex> guard (lock);
    jobs.push_back (std::move (job));
    changed.notify_all();
}

SerialWorker& SerialWorker::ofThisThread()
{
    static thread_local SerialWorker worker;
    return worker;
}

void SerialWorker::run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        changed.wait (guard, [this] { return ! jobs.empty() || stopping; });

        // Woken with no jobs means stopping is set; jobs still queued are run before this return.
        if (jobs.empty())
            return;

        auto job = std::move (jobs.front());
        jobs.pop_front();
        // Unlocked while the job runs, so that post() need not wait for it, even from the job
        // itself.
        guard.unlock();
        job();
        guard.lock();
    }
}
} // namespace app
