#pragma once

#include "app/render/SerialWorker.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <mutex>

namespace app
{
/** Reads a file's audio one slice ahead on a worker thread, so that decoding overlaps with
    the processing of the slice before. Slices are read in order from frame `from`; frames
    from `length` on are silence, without asking the reader (some readers, MP3's, report a
    failure for a read past their end). */
class BackgroundReader
{
public:
    BackgroundReader (juce::AudioFormatReader& reader, int numChannels, int slice, juce::int64 length, SerialWorker& worker,
                      juce::int64 from = 0);

    /** Reads the frames of `reader` from `position` into the whole of `destination`, those
        from `length` on as silence; false when the reader fails. */
    static bool read (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& destination, juce::int64 position,
                      juce::int64 length);

    /** Waits for a read under way to end. */
    ~BackgroundReader();

    /** Waits for the next slice and swaps it into `destination` (which must have the
        reader's channels and the slice's length); false when the file could not be read. */
    bool next (juce::AudioBuffer<float>& destination);

private:
    void readAhead();

    juce::AudioFormatReader& reader;
    SerialWorker& worker;
    const int slice;
    const juce::int64 length;
    juce::AudioBuffer<float> ready;
    juce::int64 position;
    bool hasReady = false, ok = true;
    std::mutex lock;
    std::condition_variable changed;
};
} // namespace app
