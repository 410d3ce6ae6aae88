#include "BackgroundReader.h"

namespace app
{
BackgroundReader::BackgroundReader (juce::AudioFormatReader& r, int numChannels, int chunkSize)
    : reader (r), chunk (chunkSize), ready (numChannels, chunkSize), thread ([this] { run(); })
{
}

BackgroundReader::~BackgroundReader()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        changed.notify_all();
    }

    thread.join();
}

bool BackgroundReader::next (juce::AudioBuffer<float>& destination)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return hasReady; });

    if (! ok)
        return false;

    std::swap (destination, ready);
    hasReady = false;
    changed.notify_all();
    return true;
}

void BackgroundReader::run()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        changed.wait (guard, [this] { return ! hasReady || stopping; });

        if (stopping)
            return;

        // `ready` is ours until hasReady is set: next() waits for it.
        guard.unlock();
        const bool read = reader.read (&ready, 0, chunk, position, true, ready.getNumChannels() > 1);
        guard.lock();

        ok = ok && read;
        position += chunk;
        hasReady = true;
        changed.notify_all();
    }
}
} // namespace app
