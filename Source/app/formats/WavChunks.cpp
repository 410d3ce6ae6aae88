// A WAV output's chunks put right after JUCE's writer: the input's iXML carried over, the
// chunks the input lacked turned to JUNK, a float format chunk completed.
#include "WavChunks.h"

#include <cstring>
#include <optional>
#include <vector>

namespace app
{
namespace
{
constexpr juce::int64 largestIxml = 16 << 20;

struct Chunk
{
    juce::int64 headerAt = 0; // where its id is
    juce::uint32 size = 0;
};

/** The first chunk with `id` in a plain RIFF WAVE file, if the file is one and has it. */
std::optional<Chunk> findChunk (juce::InputStream& in, const char* id)
{
    char riff[12] {};
    in.setPosition (0);

    if (in.read (riff, 12) != 12 || memcmp (riff, "RIFF", 4) != 0 || memcmp (riff + 8, "WAVE", 4) != 0)
        return {};

    const auto total = in.getTotalLength();

    for (juce::int64 at = 12; at + 8 <= total;)
    {
        char name[4] {};
        in.setPosition (at);

        if (in.read (name, 4) != 4)
            return {};

        const auto size = (juce::uint32) in.readInt();

        if (memcmp (name, id, 4) == 0)
            return Chunk { at, size };

        at += 8 + (juce::int64) size + (size & 1);
    }

    return {};
}
} // namespace

bool carryIxml (const juce::File& input, const juce::File& output)
{
    juce::FileInputStream in (input);

    if (! in.openedOk())
        return true;

    const auto source = findChunk (in, "iXML");

    if (! source || source->size > largestIxml || source->headerAt + 8 + source->size > in.getTotalLength())
        return true;

    juce::MemoryBlock body;
    in.setPosition (source->headerAt + 8);

    if (in.readIntoMemoryBlock (body, (ssize_t) source->size) != source->size)
        return true;

    std::optional<Chunk> written;
    juce::int64 length = 0;

    {
        juce::FileInputStream out (output);

        if (! out.openedOk())
            return false;

        if (! findChunk (out, "data")) // RF64, or not a WAV file
            return true;

        written = findChunk (out, "iXML");
        length = out.getTotalLength();
    }

    const auto newLength = length + 8 + (juce::int64) body.getSize() + (juce::int64) (body.getSize() & 1);

    if (newLength - 8 > (juce::int64) 0xffffffffu)
        return true;

    // Written in place: the stream must not truncate the file it opens.
    juce::FileOutputStream out (output);

    if (! out.openedOk())
        return false;

    if (written && (! out.setPosition (written->headerAt) || ! out.write ("JUNK", 4)))
        return false;

    const char pad = 0;
    const bool appended = out.setPosition (length) && out.write ("iXML", 4) && out.writeInt ((int) body.getSize())
                          && out.write (body.getData(), body.getSize()) && ((body.getSize() & 1) == 0 || out.write (&pad, 1))
                          && out.setPosition (4) && out.writeInt ((int) (juce::uint32) (newLength - 8));
    out.flush();
    return appended && out.getStatus().wasOk();
}

bool dropInventedChunks (const juce::File& input, const juce::File& output)
{
    std::vector<Chunk> invented;

    {
        juce::FileInputStream in (input), out (output);

        if (! out.openedOk())
            return false;

        // An RF64 input's chunks are not walked here: its output keeps what JUCE wrote.
        char magic[4] {};

        if (in.openedOk() && in.read (magic, 4) == 4 && std::memcmp (magic, "RF64", 4) == 0)
            return true;

        for (const char* id : { "smpl", "bext" })
            if (const auto chunk = findChunk (out, id); chunk && ! (in.openedOk() && findChunk (in, id)))
                invented.push_back (*chunk);
    }

    if (invented.empty())
        return true;

    // Written in place: the stream must not truncate the file it opens.
    juce::FileOutputStream out (output);

    if (! out.openedOk())
        return false;

    for (const auto& chunk : invented)
        if (! out.setPosition (chunk.headerAt) || ! out.write ("JUNK", 4) || ! out.setPosition (chunk.headerAt + 8)
            || ! out.writeRepeatedByte (0, chunk.size))
            return false;

    out.flush();
    return out.getStatus().wasOk();
}

juce::uint32 wavChannelMask (const juce::File& file)
{
    juce::FileInputStream in (file);
    char riff[4], wave[4];

    // The size after "RIFF" is not needed (RF64 and files over 2 GiB store -1 or wrap there).
    if (! in.openedOk() || in.read (riff, 4) != 4 || ! in.setPosition (8) || in.read (wave, 4) != 4)
        return 0;

    if ((std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0) || std::memcmp (wave, "WAVE", 4) != 0)
        return 0;

    // The format chunk comes before the audio; it is looked for among the first few chunks.
    for (int chunk = 0; chunk < 64 && ! in.isExhausted(); ++chunk)
    {
        char id[4];

        if (in.read (id, 4) != 4)
            return 0;

        const auto size = (juce::int64) (juce::uint32) in.readInt();

        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            constexpr int extensible = 0xFFFE;

            if (size < 40 || (in.readShort() & 0xFFFF) != extensible)
                return 0;

            in.skipNextBytes (18); // channels, rate, bytes per second, block align, bits, size, valid bits
            return (juce::uint32) in.readInt();
        }

        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            return 0;
    }

    return 0;
}
bool completeFloatFormatChunk (const juce::File& wav)
{
    juce::MemoryBlock head;

    {
        juce::FileInputStream in (wav);

        if (! in.openedOk() || in.readIntoMemoryBlock (head, 12 + 8 + 52 + 8 + 16) < 12 + 8 + 52 + 8 + 16)
            return true;
    }

    auto* bytes = static_cast<char*> (head.getData());
    const auto chunkSize = [bytes] (int at) { return juce::ByteOrder::littleEndianInt (bytes + at + 4); };
    constexpr int junkAt = 12;
    constexpr int floatTag = 3;

    if (std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0 || std::memcmp (bytes + junkAt, "JUNK", 4) != 0)
        return true;

    const int fmtAt = junkAt + 8 + (int) chunkSize (junkAt);

    if (chunkSize (junkAt) < 2 || fmtAt + 8 + 16 > (int) head.getSize() || std::memcmp (bytes + fmtAt, "fmt ", 4) != 0
        || chunkSize (fmtAt) != 16 || juce::ByteOrder::littleEndianShort (bytes + fmtAt + 8) != floatTag)
        return true;

    // JUNK loses two bytes at its end; the format chunk moves back by two and gains its
    // extension size, 0. Everything after it stays where it was.
    juce::MemoryOutputStream rewritten;
    rewritten.write ("JUNK", 4);
    rewritten.writeInt ((int) chunkSize (junkAt) - 2);
    rewritten.writeRepeatedByte (0, chunkSize (junkAt) - 2);
    rewritten.write ("fmt ", 4);
    rewritten.writeInt (18);
    rewritten.write (bytes + fmtAt + 8, 16);
    rewritten.writeShort (0);

    juce::FileOutputStream out (wav);

    if (! out.openedOk() || ! out.setPosition (junkAt))
        return false;

    out.write (rewritten.getData(), rewritten.getDataSize());
    out.flush();
    return out.getStatus().wasOk();
}

} // namespace app
