#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace app
{
/** Writes blocks of audio to an AudioFormatWriter on a thread of its own, so that encoding
    and disk writes overlap with the processing of the next block. One block waits while
    the previous one is written; a failed write is remembered and reported by finish(). */
class BackgroundWriter
{
public:
    BackgroundWriter (juce::AudioFormatWriter& writer, int numChannels, int maxBlock);
    ~BackgroundWriter();

    /** Hands over `count` frames of `source` from `start`; waits while the last block is
        written. A block from the start of a buffer of the writer's size is taken by swapping
        buffers, so `source` comes back holding other audio; any other block is copied. */
    void write (juce::AudioBuffer<float>& source, int start, int count);

    /** Waits for everything handed over to be written; false when any write failed. */
    bool finish();

private:
    void run();
    bool encode();

    juce::AudioFormatWriter& writer;
    juce::AudioBuffer<float> pending;
    std::vector<int> fixed;         // the pending block as integers, channel after channel
    std::vector<int*> fixedChannels; // into `fixed`, one a channel, then a null
    int pendingCount = 0;
    bool hasPending = false, stopping = false, failed = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
};
} // namespace app
