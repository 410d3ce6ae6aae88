#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace app
{
/** Reads a file's audio one chunk ahead on a thread of its own, so that decoding overlaps
    with the processing of the chunk before. Chunks are read in order from the start; frames
    from `length` on are silence, without asking the reader (some readers, MP3's, report a
    failure for a read past their end). */
class BackgroundReader
{
public:
    BackgroundReader (juce::AudioFormatReader& reader, int numChannels, int chunk, juce::int64 length);
    ~BackgroundReader();

    /** Waits for the next chunk and swaps it into `destination` (which must have the
        reader's channels and the chunk's length); false when the file could not be read. */
    bool next (juce::AudioBuffer<float>& destination);

private:
    void run();

    juce::AudioFormatReader& reader;
    const int chunk;
    const juce::int64 length;
    juce::AudioBuffer<float> ready;
    juce::int64 position = 0;
    bool hasReady = false, ok = true, stopping = false;
    std::mutex lock;
    std::condition_variable changed;
    std::thread thread;
};
} // namespace app
