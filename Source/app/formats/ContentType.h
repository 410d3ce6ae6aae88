#pragma once

#include <juce_core/juce_core.h>

// What a file's first bytes say it holds, whatever its name says.
namespace app
{
/** The name of the JUCE format ("WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file",
    "Opus file", "MP3 file") whose files start as `file` does; empty when its start names
    none of them. An AIFF-C file is an "AIFF file": JUCE's AIFF reader reads both. */
juce::String formatByContent (const juce::File& file);

/** For a file whose name ends in another format's extension than its content's, the note
    that says so ("a WAV file, though its name ends in .mp3"); empty otherwise. Ogg files
    hold Vorbis or Opus under either ending. */
juce::String nameDisagreement (const juce::File& file, const juce::String& contentFormat);

/** For a file whose first bytes are those of a container or stream that ffmpeg decodes and
    the renderer does not read itself, its kind ("MP4", "CAF", "Matroska", "AAC"...); empty
    otherwise. It reads what formatByContent reads, no more. */
juce::String decodedFormatByContent (const juce::File& file);

/** For an AIFF-C file whose audio is compressed, its compression: its code and, where the
    file names it, its name ("ulaw (µLaw 2:1)"); empty for an uncompressed one or any other file. */
juce::String aifcCompression (const juce::File& file);
} // namespace app
