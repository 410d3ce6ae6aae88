#pragma once

#include "app/render/SerialWorker.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace app
{
/** Writes blocks of audio to an AudioFormatWriter on a worker thread, so that encoding
    and disk writes overlap with the processing of the next block. One block waits while
    the previous one is written; a failed write is remembered and reported by finish(). */
class BackgroundWriter
{
public:
    BackgroundWriter (juce::AudioFormatWriter& writer, int numChannels, int maxBlock, SerialWorker& worker);

    /** Waits for the block under way to be written. */
    ~BackgroundWriter();

    /** Hands over `count` frames of `source` from `start`; waits while the last block is
        written. A block from the start of a buffer of the writer's size is taken by swapping
        buffers, so `source` comes back holding other audio; any other block is copied. */
    void write (juce::AudioBuffer<float>& source, int start, int count);

    /** Waits for everything handed over to be written; false when any write failed. */
    bool finish();

private:
    void writePending();
    bool encode();

    juce::AudioFormatWriter& writer;
    SerialWorker& worker;
    juce::AudioBuffer<float> pending;
    std::vector<int> fixed;         // the pending block as integers, channel after channel
    std::vector<int*> fixedChannels; // into `fixed`, one a channel, then a null
    int pendingCount = 0;
    bool hasPending = false, failed = false;
    std::mutex lock;
    std::condition_variable changed;
};
} // namespace app
