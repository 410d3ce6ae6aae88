#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// A WAV output made from a WAV or RF64 input, with every chunk of the input in its order.
namespace app
{
/** What the output's audio is. */
struct WavForm
{
    int channels = 0;
    double rate = 0.0;
    int bits = 0;          // 16, 24 or 32
    bool floating = false; // 32-bit float, else integers
    juce::int64 frames = 0;

    // What made the output, recorded in it (empty: nothing): a line added to the bext chunk's
    // coding history, where the input has one, and the INFO list's software entry, which
    // becomes `software` (added, with an INFO list where the input has none).
    juce::String historyLine;
    juce::String software;
};

/** The chunks of a WAV output made from a WAV or RF64 input, as they are to be written around
    the output's audio. Every chunk of the input comes back byte for byte, in the input's order,
    before or after the audio as it was: what a radio's cart chunk, an editor's XMP or ID3 tag,
    a recorder's iXML and broadcast chunks hold, and chunks nobody here knows. Written for
    the output are the header (RIFF, or RF64 where the output outgrows it), the ds64 chunk
    (in an RF64 output; an RF64 input's becomes the JUNK chunk that reserves its place in a
    RIFF output), the format chunk (in the input's form: plain or extensible, its mask, its
    valid bits where the container is the input's, any bytes after the fields), and the data
    chunk's header. An INFO list with entries of odd length has them made even (JUCE's
    reader loses the entries after one, and some writers leave out its pad byte). Left out, with a note each, are chunks that
    would no longer be true: a fact chunk whose count is not the output's, and the chunks
    that describe the audio's levels or bytes (PEAK, levl, md5). The record of what made the
    output (WavForm's) is the one change made to what the input's chunks hold. */
struct CarriedWav
{
    /** Bytes written as they are, or (`from` >= 0) a range of the input copied. */
    struct Piece
    {
        juce::MemoryBlock bytes;
        juce::int64 from = -1, length = 0;

        juce::int64 size() const { return from >= 0 ? length : (juce::int64) bytes.getSize(); }
    };

    std::vector<Piece> head;    // from the file's start to the data chunk's header, included
    std::vector<Piece> tail;    // the chunks after the audio and its pad byte
    juce::int64 audioStart = 0; // where the audio starts: the head's length
    juce::int64 audioBytes = 0;
    bool rf64 = false;
    juce::StringArray notes;    // the chunks left out, and why
};

/** The chunks of `input` (a WAV or RF64 file) laid out for an output of `form`; nothing when
    the input is not such a file. */
std::optional<CarriedWav> carryWavChunks (const juce::File& input, const WavForm& form);

/** Writes the head and the tail of `carried` around the audio of `wav`, which holds the
    audio at `carried.audioStart` (written there through a WavBodyStream) and nothing after
    it; `input` is the file the ranges are copied from. False when a read or write failed. */
bool writeCarriedChunks (const juce::File& input, const juce::File& wav, const CarriedWav& carried);

/** The stream JUCE's WAV writer writes through when the output's chunks are carried from its
    input: what the writer puts before its audio (its own header, up to and including its
    data chunk's header) is kept out of the file, and its audio goes to the file from
    `audioStart` on, where the carried head leaves room for it. The writer sees the positions
    it expects. */
class WavBodyStream final : public juce::OutputStream
{
public:
    WavBodyStream (std::unique_ptr<juce::OutputStream> file, juce::int64 audioStart);

    void flush() override { file->flush(); }
    bool setPosition (juce::int64 p) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t bytes) override;

private:
    std::unique_ptr<juce::OutputStream> file;
    const juce::int64 audioStart;
    juce::MemoryBlock writersHeader;
    juce::int64 writersAudio = -1; // where the writer's audio starts, once its header shows it
    juce::int64 position = 0;      // where the writer thinks it is
};
} // namespace app
