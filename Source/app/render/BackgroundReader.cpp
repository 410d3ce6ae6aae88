// Reading a file a slice ahead on the render's worker thread.
#include "app/render/BackgroundReader.h"

namespace app
{
BackgroundReader::BackgroundReader (juce::AudioFormatReader& r, int numChannels, int sliceLength, juce::int64 frames, SerialWorker& w,
                                    juce::int64 from)
    : reader (r), worker (w), slice (sliceLength), length (frames), ready (numChannels, sliceLength), position (from)
{
    worker.post ([this] { readAhead(); });
}

BackgroundReader::~BackgroundReader()
{
    // A read is always under way or done: next() starts the following one.
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return hasReady; });
}

bool BackgroundReader::next (juce::AudioBuffer<float>& destination)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return hasReady; });

    if (! ok)
        return false;

    std::swap (destination, ready);
    hasReady = false;
    worker.post ([this] { readAhead(); });
    return true;
}

bool BackgroundReader::read (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& destination, juce::int64 position,
                             juce::int64 length)
{
    const int size = destination.getNumSamples();
    const auto present = (int) juce::jlimit ((juce::int64) 0, (juce::int64) size, length - position);
    const bool read = present == 0 || reader.read (&destination, 0, present, position, true, destination.getNumChannels() > 1);

    if (present < size)
        destination.clear (present, size - present);

    return read;
}

void BackgroundReader::readAhead()
{
    // `ready` is the worker's until hasReady is set: next() waits for it.
    const bool done = read (reader, ready, position, length);
    const std::lock_guard<std::mutex> guard (lock);
    ok = ok && done;
    position += slice;
    hasReady = true;
    changed.notify_all();
}
} // namespace app
