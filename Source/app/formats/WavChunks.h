#pragma once

#include <juce_core/juce_core.h>

namespace app
{
/** Carries a WAV input's iXML chunk into a finished WAV output byte for byte.

    JUCE's WAV reader keeps only the game-audio (ASWG) fields of an iXML chunk and its writer
    makes a new chunk from those, so a recorder's project, scene, take, track names and
    timecode would be lost. The output's own iXML chunk, if JUCE wrote one, is turned into
    padding (a JUNK chunk of the same size) and the input's chunk is appended after the
    audio, where readers find it as anywhere else in the file. An RF64 output, or one that
    would outgrow a plain RIFF file, keeps what JUCE wrote. False when the output could not
    be changed. */
bool carryIxml (const juce::File& input, const juce::File& output);

/** Turns the `smpl` and `bext` chunks of a finished WAV output into padding (JUNK chunks of
    the same size) when the input had no such chunk. JUCE's writer writes both whenever it is
    given any metadata at all (an encoder's name in an INFO list is enough): a sampler chunk
    that says the file is a note 60 instrument, and an empty broadcast chunk. An RF64 output,
    or the output of an RF64 input, is left as it is. False when the output could not be changed. */
bool dropInventedChunks (const juce::File& input, const juce::File& output);

/** Gives a finished floating-point WAV file the format chunk the format asks for: JUCE writes
    its 16-byte PCM form, without the size of the (empty) extension that every format other
    than PCM has, and sox and other readers warn about it. The two bytes come from the JUNK
    chunk JUCE leaves before it, so no audio moves. A file of another kind, or without that
    JUNK chunk (RF64), is left as it is. False when the file could not be changed. */
bool completeFloatFormatChunk (const juce::File& wav);

/** The speaker mask of a WAV or RF64 file's extensible format chunk: which speakers its
    channels feed, in order. 0 when the file names none (a plain format chunk, a mask of 0, as
    recorders write for their poly files, or not a WAV file at all). */
juce::uint32 wavChannelMask (const juce::File& file);
} // namespace app
