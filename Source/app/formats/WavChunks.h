#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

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

/** Gives a finished WAV file written by JUCE the format chunk it should have: the extensible
    form when JUCE wrote it or the input had it (`inputMask`: the input's mask, even 0, as
    recorders write for poly files; JUCE writes the plain form for a mask of 0), and PCM or
    float as `integer` says for 32 bits (JUCE writes 32 bits as float). A plain float chunk
    gets the size of its (empty) extension, as every format but PCM has: sox and other readers
    warn without it. The JUNK chunk JUCE leaves before it gives or takes the room, so no audio
    moves. A file of another kind, or without that JUNK chunk (RF64), is left as it is. False
    when the file could not be changed. */
bool finishFormatChunk (const juce::File& wav, std::optional<juce::uint32> inputMask, bool integer);

/** The mask of a WAV or RF64 file's extensible format chunk, even 0; nothing for a plain
    format chunk, or a file that is not a WAV file. */
std::optional<juce::uint32> extensibleMask (const juce::File& file);

/** The entries of a plain WAV file's LIST/INFO chunks, by their ids ("INAM", "IART"), each
    read by its own length and its pad byte, as the format has them. JUCE's reader forgets the
    pad byte after an entry of odd length and loses every entry after it. Empty for a file
    without INFO, or not a WAV file. */
juce::StringPairArray wavInfo (const juce::File& file);

/** One entry of an INFO list: its id, the length its header gives, where its value starts
    and how much of it the list holds. */
struct InfoEntry
{
    char id[4] {};
    juce::uint32 length = 0;
    juce::int64 at = 0, present = 0;
};

/** The entries of the INFO list whose entries run from `begin` to `end` in `in` (after the
    list's type), each by its own length and its pad byte, or without the pad byte where
    the writer left it out. */
std::vector<InfoEntry> infoEntries (juce::InputStream& in, juce::int64 begin, juce::int64 end);

/** Where a plain WAV file's audio starts and how many bytes it holds. */
std::optional<std::pair<juce::int64, juce::int64>> wavData (const juce::File& wav);

/** The speaker mask of a WAV or RF64 file's extensible format chunk: which speakers its
    channels feed, in order. 0 when the file names none (a plain format chunk, a mask of 0, as
    recorders write for their poly files, or not a WAV file at all). */
juce::uint32 wavChannelMask (const juce::File& file);
} // namespace app
