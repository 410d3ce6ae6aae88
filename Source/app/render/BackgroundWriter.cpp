// Writing the processed audio a block behind on the render's worker thread.
#include "app/render/BackgroundWriter.h"

#include "app/formats/FixedPoint.h"

namespace app
{
BackgroundWriter::BackgroundWriter (juce::AudioFormatWriter& w, int numChannels, int maxBlock, SerialWorker& serial)
    : writer (w), worker (serial), pending (numChannels, maxBlock), fixed ((size_t) (numChannels * maxBlock)),
      fixedChannels ((size_t) numChannels + 1, nullptr)
{
    for (int ch = 0; ch < numChannels; ++ch)
        fixedChannels[(size_t) ch] = fixed.data() + (size_t) ch * (size_t) maxBlock;
}

BackgroundWriter::~BackgroundWriter()
{
    finish();
}

void BackgroundWriter::write (juce::AudioBuffer<float>& source, int start, int count)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return ! hasPending; });

    if (start == 0 && source.getNumChannels() == pending.getNumChannels() && source.getNumSamples() == pending.getNumSamples())
        std::swap (source, pending);
    else
        for (int ch = 0; ch < pending.getNumChannels(); ++ch)
            pending.copyFrom (ch, 0, source, ch, start, count);

    pendingCount = count;
    hasPending = true;
    worker.post ([this] { writePending(); });
}

bool BackgroundWriter::finish()
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return ! hasPending; });
    return ! failed;
}

void BackgroundWriter::writePending()
{
    // The block is the worker's until it is written: write() waits for hasPending to clear.
    const bool ok = encode();
    const std::lock_guard<std::mutex> guard (lock);
    failed = failed || ! ok;
    hasPending = false;
    changed.notify_all();
}

bool BackgroundWriter::encode()
{
    if (writer.isFloatingPoint())
        return writer.writeFromAudioSampleBuffer (pending, 0, pendingCount);

    // Integer formats: the conversion JUCE's writeFromAudioSampleBuffer makes, four samples at
    // a time, then the writer's own packing.
    for (int ch = 0; ch < pending.getNumChannels(); ++ch)
        floatsToInts (pending.getReadPointer (ch), fixedChannels[(size_t) ch], pendingCount);

    return writer.write (const_cast<const int**> (fixedChannels.data()), pendingCount);
}
} // namespace app
