// A WAV output's chunks put right after JUCE's writer: the input's iXML carried over, the
// chunks the input lacked turned to JUNK, the format chunk the input's and the depth's.
#include "app/formats/WavChunks.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace app
{
namespace
{
constexpr juce::int64 largestIxml = 16 << 20;
constexpr int kExtensibleTag = 0xFFFE;

// The chunks are changed in place through unbuffered streams: each write reaches the file at
// once and the stream's status says whether it did, with no flush, which would also wait for
// the disk (JUCE's flush syncs the file).
constexpr size_t kUnbuffered = 0;

struct Chunk
{
    juce::int64 headerAt = 0; // where its id is
    juce::uint32 size = 0;
};

/** A file read through a buffer: the chunk walks read a few bytes at a time, and each read of
    an unbuffered stream is a call to the system. */
struct BufferedFile
{
    explicit BufferedFile (const juce::File& file) : raw (new juce::FileInputStream (file)), in (raw, 4096, true) {}

    bool openedOk() const { return raw->openedOk(); }

    juce::FileInputStream* raw;
    juce::BufferedInputStream in;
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
    BufferedFile inputFile (input);
    auto& in = inputFile.in;

    if (! inputFile.openedOk())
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
        BufferedFile outputFile (output);
        auto& out = outputFile.in;

        if (! outputFile.openedOk())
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
    juce::FileOutputStream out (output, kUnbuffered);

    if (! out.openedOk())
        return false;

    if (written && (! out.setPosition (written->headerAt) || ! out.write ("JUNK", 4)))
        return false;

    const char pad = 0;
    const bool appended = out.setPosition (length) && out.write ("iXML", 4) && out.writeInt ((int) body.getSize())
                          && out.write (body.getData(), body.getSize()) && ((body.getSize() & 1) == 0 || out.write (&pad, 1))
                          && out.setPosition (4) && out.writeInt ((int) (juce::uint32) (newLength - 8));
    return appended && out.getStatus().wasOk();
}

bool dropInventedChunks (const juce::File& input, const juce::File& output)
{
    std::vector<Chunk> invented;

    {
        BufferedFile inputFile (input), outputFile (output);
        auto &in = inputFile.in, &out = outputFile.in;

        if (! outputFile.openedOk())
            return false;

        // An RF64 input's chunks are not walked here: its output keeps what JUCE wrote.
        char magic[4] {};

        if (inputFile.openedOk() && in.read (magic, 4) == 4 && std::memcmp (magic, "RF64", 4) == 0)
            return true;

        for (const char* id : { "smpl", "bext" })
            if (const auto chunk = findChunk (out, id); chunk && ! (inputFile.openedOk() && findChunk (in, id)))
                invented.push_back (*chunk);
    }

    if (invented.empty())
        return true;

    // Written in place: the stream must not truncate the file it opens.
    juce::FileOutputStream out (output, kUnbuffered);

    if (! out.openedOk())
        return false;

    for (const auto& chunk : invented)
    {
        const juce::MemoryBlock zeros (chunk.size, true); // one write: the stream writes a repeated byte one at a time

        if (! out.setPosition (chunk.headerAt) || ! out.write ("JUNK", 4) || ! out.setPosition (chunk.headerAt + 8)
            || ! out.write (zeros.getData(), zeros.getSize()))
            return false;
    }

    return out.getStatus().wasOk();
}

std::optional<juce::uint32> extensibleMask (const juce::File& file)
{
    BufferedFile buffered (file);
    auto& in = buffered.in;
    char riff[4], wave[4];

    // The size after "RIFF" is not needed (RF64 and files over 2 GiB store -1 or wrap there).
    if (! buffered.openedOk() || in.read (riff, 4) != 4 || ! in.setPosition (8) || in.read (wave, 4) != 4)
        return {};

    if ((std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0) || std::memcmp (wave, "WAVE", 4) != 0)
        return {};

    // The format chunk comes before the audio; it is looked for among the first few chunks.
    for (int chunk = 0; chunk < 64 && ! in.isExhausted(); ++chunk)
    {
        char id[4];

        if (in.read (id, 4) != 4)
            return {};

        const auto size = (juce::int64) (juce::uint32) in.readInt();

        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            if (size < 40 || (in.readShort() & 0xFFFF) != kExtensibleTag)
                return {};

            in.skipNextBytes (18); // channels, rate, bytes per second, block align, bits, size, valid bits
            return (juce::uint32) in.readInt();
        }

        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            return {};
    }

    return {};
}

juce::uint32 wavChannelMask (const juce::File& file)
{
    return extensibleMask (file).value_or (0);
}

bool finishFormatChunk (const juce::File& wav, std::optional<juce::uint32> inputMask, bool integer)
{
    // JUCE's writer leaves a JUNK chunk and a format chunk of 84 bytes together after the RIFF
    // header: 52 and 16 bytes, or 28 and 40 for the extensible form.
    constexpr int junkAt = 12, together = 84;
    juce::MemoryBlock head;

    {
        juce::FileInputStream in (wav);

        if (! in.openedOk() || in.readIntoMemoryBlock (head, junkAt + together) < junkAt + together)
            return true;
    }

    const auto* bytes = static_cast<const char*> (head.getData());
    const auto junkSize = juce::ByteOrder::littleEndianInt (bytes + junkAt + 4);
    const int fmtAt = junkAt + 8 + (int) junkSize;

    if (std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "WAVE", 4) != 0 || std::memcmp (bytes + junkAt, "JUNK", 4) != 0
        || (junkSize != 52 && junkSize != 28) || std::memcmp (bytes + fmtAt, "fmt ", 4) != 0
        || (int) juce::ByteOrder::littleEndianInt (bytes + fmtAt + 4) != together - 16 - (int) junkSize)
        return true;

    const auto* fmt = bytes + fmtAt + 8;
    const bool written = (juce::ByteOrder::littleEndianShort (fmt) & 0xFFFF) == kExtensibleTag;
    const auto bits = juce::ByteOrder::littleEndianShort (fmt + 14);
    const bool extensible = written || inputMask.has_value();
    const auto mask = written ? juce::ByteOrder::littleEndianInt (fmt + 20) : inputMask.value_or (0);
    const bool floating = bits == 32 && ! integer;
    // The sub-format's first field tells PCM (1) from float (3); the rest is the same.
    constexpr unsigned char guidTail[14] { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    const int fmtSize = extensible ? 40 : floating ? 18 : 16;

    juce::MemoryOutputStream rewritten;
    rewritten.write ("JUNK", 4);
    rewritten.writeInt (together - 16 - fmtSize);
    rewritten.writeRepeatedByte (0, (size_t) (together - 16 - fmtSize));
    rewritten.write ("fmt ", 4);
    rewritten.writeInt (fmtSize);
    rewritten.writeShort ((short) (extensible ? kExtensibleTag : floating ? 3 : 1));
    rewritten.write (fmt + 2, 14); // channels, rate, bytes per second, block align, bits

    if (extensible)
    {
        rewritten.writeShort (22);
        rewritten.writeShort ((short) bits); // valid bits
        rewritten.writeInt ((int) mask);
        rewritten.writeShort (floating ? 3 : 1);
        rewritten.write (guidTail, sizeof (guidTail));
    }
    else if (floating)
    {
        rewritten.writeShort (0); // every format but PCM gives its extension's size
    }

    if (rewritten.getDataSize() == (size_t) together && std::memcmp (rewritten.getData(), bytes + junkAt, together) == 0)
        return true;

    juce::FileOutputStream out (wav, kUnbuffered);

    return out.openedOk() && out.setPosition (junkAt) && out.write (rewritten.getData(), rewritten.getDataSize())
           && out.getStatus().wasOk();
}

namespace
{
/** True when an INFO entry could start at `at`: four letters, digits or spaces for its id,
    and a length that ends within the list, which ends at `end`. */
bool entryFits (juce::InputStream& in, juce::int64 at, juce::int64 end)
{
    char id[4] {};

    if (at + 8 > end || ! in.setPosition (at) || in.read (id, 4) != 4
        || ! std::all_of (id, id + 4, [] (char c) { return juce::CharacterFunctions::isLetterOrDigit (c) || c == ' '; }))
        return false;

    return at + 8 + (juce::int64) (juce::uint32) in.readInt() <= end;
}
} // namespace

std::vector<InfoEntry> infoEntries (juce::InputStream& in, juce::int64 begin, juce::int64 end)
{
    std::vector<InfoEntry> entries;

    for (auto entry = begin; entry + 8 <= end;)
    {
        InfoEntry e;
        in.setPosition (entry);
        in.read (e.id, 4);
        e.length = (juce::uint32) in.readInt();
        e.at = entry + 8;
        e.present = juce::jmin ((juce::int64) e.length, end - entry - 8);
        entries.push_back (e);
        entry += 8 + (juce::int64) e.length;

        // Some writers leave out the pad byte after an entry of odd length: the next entry is
        // where one can start. (A byte late, an entry's id and its length's lowest byte may
        // look like an id, but the length read there runs far past the list.)
        if ((e.length & 1) != 0 && ! entryFits (in, entry + 1, end) && entryFits (in, entry, end))
            continue;

        entry += (e.length & 1);
    }

    return entries;
}

juce::StringPairArray wavInfo (const juce::File& file)
{
    juce::StringPairArray info;
    BufferedFile f (file);
    auto& in = f.in;
    char riff[12] {};

    if (! f.openedOk() || in.read (riff, 12) != 12 || memcmp (riff, "RIFF", 4) != 0 || memcmp (riff + 8, "WAVE", 4) != 0)
        return info;

    const auto total = in.getTotalLength();

    for (juce::int64 at = 12; at + 12 <= total;)
    {
        char name[4] {}, type[4] {};
        in.setPosition (at);
        in.read (name, 4);
        const auto size = (juce::uint32) in.readInt();
        const auto end = juce::jmin (total, at + 8 + (juce::int64) size);

        if (memcmp (name, "LIST", 4) == 0 && in.read (type, 4) == 4 && juce::String (type, 4).equalsIgnoreCase ("INFO"))
        {
            for (const auto& e : infoEntries (in, at + 12, end))
            {
                juce::MemoryBlock value;
                in.setPosition (e.at);
                in.readIntoMemoryBlock (value, (ssize_t) e.present);
                info.set (juce::String (e.id, 4).toUpperCase(), juce::String::createStringFromData (value.getData(), (int) value.getSize()));
            }
        }

        at += 8 + (juce::int64) size + (size & 1);
    }

    return info;
}

std::optional<std::pair<juce::int64, juce::int64>> wavData (const juce::File& wav)
{
    BufferedFile file (wav);

    if (! file.openedOk())
        return {};

    if (const auto data = findChunk (file.in, "data"))
        return std::pair (data->headerAt + 8, (juce::int64) data->size);

    return {};
}

} // namespace app
