#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace app
{
/** Where an MP3 file's own audio lies in JUCE's decode of it. An encoder puts silence before
    the audio (LAME: 576 samples) and pads the last frame, and writes both counts, with the
    number of frames, into the Xing/Info frame at the start; JUCE's decoder adds a delay of its
    own (529 samples) and gives every frame whole. Without a LAME-style tag (a plain stream),
    nothing is known and nothing is trimmed. */
struct Mp3Span
{
    juce::int64 skip = 0, length = 0;
};

std::optional<Mp3Span> mp3Span (const juce::File& file);

/** The samples of audio an MP3 file's whole frames hold, counted from `skip` samples into
    JUCE's decode of it (see Mp3Span): fewer than the tag promises when the file was cut short,
    since JUCE's reader takes the tag's word and fails at the cut. Walks the frame headers
    from the first frame; a frame that does not fit in the file, or what follows the last one
    (an ID3v1 tag), ends the count. Empty for a stream it cannot walk (not MPEG Layer III, or
    free-format bit rates). */
std::optional<juce::int64> mp3SamplesHeld (const juce::File& file, juce::int64 skip);
} // namespace app
