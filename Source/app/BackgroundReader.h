#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace app
{
/** Reads a file's audio one chunk ahead on a thread of its own, so that decoding overlaps
    with the processing of the chunk before. Chunks are read in order from the start;
    frames past the end of the file read as silence. */
class BackgroundReader
{
public:
    BackgroundReader (juce::AudioFormatReader& reader, int numChannels, int chunk);
    ~BackgroundReader();

    /** Waits for the next chunk and swaps it into `destination` (which must have the
        reader's channels and the chunk's length); false when the file could not be read. */
    bool next (juce::AudioBuffer<float>& destination);

private:
    void run();

    juce::AudioFormatReader& reader;
    const int chunk;
    juce::AudioBuffer<float> ready;
    juce::int64 position = 0;
    bool hasReady = false, ok = true, stopping = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
};
} // namespace app
