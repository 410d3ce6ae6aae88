// A WAV input's chunks laid out around the output's audio, and written there.
#include "app/formats/WavCarry.h"

#include <algorithm>
#include "app/formats/WavChunks.h"
#include "app/formats/WavHeader.h"

#include <cstring>

namespace app
{
namespace
{
constexpr int kExtensibleTag = 0xFFFE;
constexpr juce::int64 kRiffLargest = 0xffffffffll;

/** A chunk of the input: its id, where its header is, its body's size. */
struct Found
{
    char id[4] {};
    juce::int64 at = 0, size = 0;

    bool is (const char* name) const { return std::memcmp (id, name, 4) == 0; }
    juce::String name() const { return juce::String (id, 4); }
};

bool printable (const char* id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;

    return true;
}

/** True when a chunk's header stands at `at`: four printable characters and a size that
    ends within the file. */
bool chunkAt (juce::InputStream& in, juce::int64 at, juce::int64 total)
{
    char id[4] {};

    if (at + 8 > total || ! in.setPosition (at) || in.read (id, 4) != 4 || ! printable (id))
        return false;

    return at + 8 + (juce::int64) (juce::uint32) in.readInt() <= total;
}

juce::MemoryBlock bytesAt (juce::InputStream& in, juce::int64 at, juce::int64 size)
{
    juce::MemoryBlock block;
    in.setPosition (at);
    in.readIntoMemoryBlock (block, (ssize_t) size);
    return block;
}

CarriedWav::Piece literal (const juce::MemoryOutputStream& out)
{
    return { out.getMemoryBlock(), -1, 0 };
}

CarriedWav::Piece chunk (const char* id, const juce::MemoryBlock& body)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) body.getSize());
    out << body;

    if ((body.getSize() & 1) != 0)
        out.writeByte (0);

    return literal (out);
}

/** The output's format chunk in the input's form: extensible or plain as it was, its mask,
    its sub-format's GUID and its valid bits where the output's samples are of the input's
    kind and container, and any bytes the input has after the fields. */
juce::MemoryBlock formatChunk (const juce::MemoryBlock& input, const WavHeader& header, const WavForm& form)
{
    // A chunk too short for the fields (a damaged file's second one) is written anew.
    const bool whole = input.getSize() >= 16;
    const int inTag = whole ? (int) (juce::uint16) juce::ByteOrder::littleEndianShort (input.getData()) : 0;
    const bool extensible = inTag == kExtensibleTag && input.getSize() >= 40;
    const int outTag = form.floating ? 3 : 1;
    const bool sameSamples = header.tag == outTag && header.containerBytes() * 8 == form.bits;
    const int blockAlign = form.channels * form.bits / 8;

    juce::MemoryBlock body;

    if (whole && (extensible || inTag == outTag))
        body = input;
    else
        body.setSize (form.floating ? 18 : 16, true); // every format but PCM gives its extension's size, here 0

    auto* out = static_cast<char*> (body.getData());
    const auto put16 = [out] (int at, int v)
    {
        const auto w = juce::ByteOrder::swapIfBigEndian ((juce::uint16) v);
        std::memcpy (out + at, &w, 2);
    };
    const auto put32 = [out] (int at, juce::uint32 v)
    {
        const auto w = juce::ByteOrder::swapIfBigEndian (v);
        std::memcpy (out + at, &w, 4);
    };

    put16 (0, extensible ? kExtensibleTag : outTag);
    put16 (2, form.channels);
    put32 (4, (juce::uint32) form.rate);
    put32 (8, (juce::uint32) ((juce::int64) form.rate * blockAlign));
    put16 (12, blockAlign);
    // A plain chunk gives its container's bits: readers that take a plain 12- or 20-bit
    // chunk's bits for its container read the wrong length.
    put16 (14, form.bits);

    if (extensible)
    {
        put16 (18, sameSamples && header.validBits > 0 && header.validBits <= form.bits ? header.validBits : form.bits);

        // The GUID: the input's where its samples are the output's kind (an ambisonic
        // sub-format stays one), else the standard one for PCM or float.
        if (! sameSamples)
        {
            constexpr unsigned char guidTail[14] { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            put16 (24, outTag);
            std::memcpy (out + 26, guidTail, sizeof (guidTail));
        }
    }

    return body;
}

/** An INFO list (its body, from the type on) with every entry of even length: an entry of
    odd length gets a 0 more inside its length, where the format has a pad byte after it.
    JUCE's reader forgets the pad byte and loses every entry after it, and some writers leave
    the pad byte out; a value ends at its first 0 for every reader. The list as it is where
    every entry's length is even. */
juce::MemoryBlock evenInfo (const juce::MemoryBlock& list)
{
    juce::MemoryInputStream in (list, false);
    juce::MemoryOutputStream out;
    out.write (list.getData(), 4);

    for (const auto& e : infoEntries (in, 4, (juce::int64) list.getSize()))
    {
        out.write (e.id, 4);
        out.writeInt ((int) (e.present + (e.present & 1)));
        out.write (static_cast<const char*> (list.getData()) + e.at, (size_t) e.present);

        if ((e.present & 1) != 0)
            out.writeByte (0);
    }

    return out.getMemoryBlock();
}

/** A bext chunk's body with `line` added to its coding history (which runs from byte 602 to
    the chunk's end, perhaps padded with zeros), on a line of its own. */
juce::MemoryBlock withHistoryLine (const juce::MemoryBlock& bext, const juce::String& line)
{
    constexpr size_t historyStart = 602;
    const auto* b = static_cast<const char*> (bext.getData());
    auto end = bext.getSize();

    while (end > historyStart && b[end - 1] == 0)
        --end;

    juce::MemoryOutputStream out;
    out.write (b, end);

    if (end > historyStart && ! (end >= historyStart + 2 && b[end - 2] == '\r' && b[end - 1] == '\n'))
        out.write ("\r\n", 2);

    out.write (line.toRawUTF8(), line.getNumBytesAsUTF8());
    return out.getMemoryBlock();
}

/** An INFO list's body (from its type on, its entries of even length) with its software entry
    (ISFT) set to `software`: in the entry's place where it has one, else at the list's end. */
juce::MemoryBlock withSoftware (const juce::MemoryBlock& list, const juce::String& software)
{
    juce::MemoryInputStream in (list, false);
    juce::MemoryOutputStream out;
    out.write ("INFO", 4);
    bool written = false;

    const auto entry = [&] (const char* id, const void* data, size_t bytes)
    {
        out.write (id, 4);
        out.writeInt ((int) (bytes + (bytes & 1)));
        out.write (data, bytes);

        if ((bytes & 1) != 0)
            out.writeByte (0);
    };

    const auto ours = [&]
    {
        entry ("ISFT", software.toRawUTF8(), software.getNumBytesAsUTF8() + 1);
        written = true;
    };

    for (const auto& e : infoEntries (in, 4, (juce::int64) list.getSize()))
    {
        if (std::memcmp (e.id, "ISFT", 4) == 0)
            ours();
        else
            entry (e.id, static_cast<const char*> (list.getData()) + e.at, (size_t) e.present);
    }

    if (! written)
        ours();

    return out.getMemoryBlock();
}

/** Why a chunk of the input is left out of the output, or nothing when it is kept. A fact
    chunk's count is `factFrames`: its own, or an RF64 file's ds64 count where it gives -1. */
juce::String whyLeftOut (const Found& c, juce::int64 factFrames, const WavForm& form)
{
    if (c.is ("fact") && factFrames != form.frames)
        return "its fact chunk is left out: it counts " + juce::String (factFrames) + " frames, the output holds "
               + juce::String (form.frames);

    if (c.is ("PEAK") || c.is ("levl"))
        return "its " + c.name() + " chunk is left out: the levels it gives are the input's";

    if (c.is ("md5 "))
        return "its md5 chunk is left out: the checksum it gives is the input's audio's";

    return {};
}

/** The chunks of `file` in order, walked to the end of the file whatever its RIFF size says,
    the data chunk as its header reads it; a chunk whose size runs past the end is named in
    `notes`. */
std::vector<Found> chunksOf (juce::InputStream& in, const WavHeader& header, juce::StringArray& notes)
{
    std::vector<Found> chunks;
    const auto total = in.getTotalLength();

    for (juce::int64 at = 12; at + 8 <= total;)
    {
        Found c;
        in.setPosition (at);
        in.read (c.id, 4);
        c.at = at;

        if (at == header.dataStart - 8)
        {
            c.size = header.dataSize;
            chunks.push_back (c);

            if (header.dataLast)
                break;

            at = header.dataStart + header.dataSize + (header.dataSize & 1);
            continue;
        }

        c.size = (juce::uint32) in.readInt();

        if (! printable (c.id))
            break;

        if (at + 8 + c.size > total)
        {
            notes.add ("its " + c.name() + " chunk is cut short (" + juce::String (total - at - 8) + " of its " + juce::String (c.size)
                       + " bytes) and left out");
            break;
        }

        chunks.push_back (c);
        at += 8 + c.size;

        // An odd chunk's pad byte, unless its writer left it out and the next chunk starts at once.
        if ((c.size & 1) != 0 && (chunkAt (in, at + 1, total) || ! chunkAt (in, at, total)))
            ++at;
    }

    return chunks;
}

struct Laid
{
    std::vector<CarriedWav::Piece> head, tail;
};

/** The output's chunks around its audio, as RIFF or RF64; the sizes in the header are
    filled in once the whole is known. */
Laid layOut (juce::InputStream& in, const std::vector<Found>& chunks, const WavHeader& header, const WavForm& form,
             juce::int64 factFrames, juce::int64 audioBytes, bool rf64)
{
    Laid laid;
    laid.head.push_back ({}); // the RIFF header, written last
    auto* into = &laid.head;
    bool ds64Placed = false;
    const auto ds64Piece = [&]
    {
        juce::MemoryBlock body (28, true);
        ds64Placed = true;
        return chunk ("ds64", body); // its sizes filled in once the whole is known
    };

    if (rf64 && ! (! chunks.empty() && (chunks.front().is ("ds64") || (chunks.front().is ("JUNK") && chunks.front().size >= 28))))
        laid.head.push_back (ds64Piece());

    const auto isInfo = [&] (const Found& c)
    {
        return c.is ("LIST") && c.size >= 4 && bytesAt (in, c.at + 8, 4).toString().equalsIgnoreCase ("INFO");
    };
    const bool hasInfo = std::any_of (chunks.begin(), chunks.end(), isInfo);
    bool softwareWritten = form.software.isEmpty();

    for (const auto& c : chunks)
    {
        // A second data chunk (a damaged file's) is no audio of the output's.
        if (c.is ("data") && c.at != header.dataStart - 8)
            continue;

        if (c.is ("data"))
        {
            // The record's software entry goes in an INFO list of its own where the input
            // has none before its audio.
            if (! softwareWritten && ! hasInfo)
            {
                into->push_back (chunk ("LIST", withSoftware (juce::MemoryBlock ("INFO", 4), form.software)));
                softwareWritten = true;
            }

            juce::MemoryOutputStream data;
            data.write ("data", 4);
            data.writeInt ((int) (rf64 ? (juce::uint32) kRiffLargest : (juce::uint32) audioBytes));
            into->push_back (literal (data));
            into = &laid.tail;
            continue;
        }

        if (c.is ("ds64") || (rf64 && ! ds64Placed && c.is ("JUNK") && c.size >= 28 && &c == &chunks.front()))
        {
            if (rf64 && ! ds64Placed)
            {
                into->push_back (ds64Piece());

                // What a reserve bigger than the ds64 chunk leaves stays padding.
                if (c.is ("JUNK") && c.size >= 36)
                    into->push_back (chunk ("JUNK", juce::MemoryBlock ((size_t) (c.size - 36), true)));
            }
            else if (! rf64)
            {
                into->push_back (chunk ("JUNK", juce::MemoryBlock ((size_t) c.size, true)));
            }

            continue;
        }

        if (c.is ("fmt "))
        {
            into->push_back (chunk ("fmt ", formatChunk (bytesAt (in, c.at + 8, c.size), header, form)));
            continue;
        }

        if (whyLeftOut (c, factFrames, form).isNotEmpty())
            continue;

        // A fact chunk kept counts the output's frames in the output's form: a RIFF file's
        // count, or -1 in an RF64 file that wrote it so, or whose count outgrows 32 bits,
        // where the ds64 chunk gives the count.
        if (c.is ("fact") && c.size >= 4)
        {
            auto body = bytesAt (in, c.at + 8, c.size);
            const bool viaDs64 = rf64 && (form.frames > kRiffLargest || header.factFrames == kRiffLargest);
            const auto count = juce::ByteOrder::swapIfBigEndian ((juce::uint32) (viaDs64 ? kRiffLargest : form.frames));
            std::memcpy (body.getData(), &count, 4);
            into->push_back (chunk ("fact", body));
            continue;
        }

        if (c.is ("bext") && c.size >= 602 && form.historyLine.isNotEmpty())
        {
            into->push_back (chunk ("bext", withHistoryLine (bytesAt (in, c.at + 8, c.size), form.historyLine)));
            continue;
        }

        if (isInfo (c) && ! softwareWritten)
        {
            into->push_back (chunk ("LIST", withSoftware (evenInfo (bytesAt (in, c.at + 8, c.size)), form.software)));
            softwareWritten = true;
            continue;
        }

        if (c.is ("LIST") && c.size >= 4)
        {
            const auto list = bytesAt (in, c.at + 8, c.size);

            if (juce::String (static_cast<const char*> (list.getData()), 4).equalsIgnoreCase ("INFO"))
                if (const auto even = evenInfo (list); even != list)
                {
                    into->push_back (chunk ("LIST", even));
                    continue;
                }
        }

        into->push_back ({ {}, c.at, 8 + c.size });

        if ((c.size & 1) != 0)
            into->push_back ({ juce::MemoryBlock (1, true), -1, 0 });
    }

    return laid;
}

juce::int64 lengthOf (const std::vector<CarriedWav::Piece>& pieces)
{
    juce::int64 n = 0;

    for (const auto& p : pieces)
        n += p.size();

    return n;
}
/** Where the audio starts in a WAV header being written: after its data chunk's header,
    once that is there; -1 before. */
juce::int64 audioAfter (const juce::MemoryBlock& header)
{
    const auto* b = static_cast<const char*> (header.getData());
    const auto size = (juce::int64) header.getSize();

    for (juce::int64 at = 12; at + 8 <= size;)
    {
        if (std::memcmp (b + at, "data", 4) == 0)
            return at + 8;

        const auto chunkSize = (juce::int64) juce::ByteOrder::littleEndianInt (b + at + 4);
        at += 8 + chunkSize + (chunkSize & 1);
    }

    return -1;
}

// JUCE's header with every chunk its metadata can give is a few kilobytes; the carried
// output gives it none.
constexpr size_t largestHeader = 1 << 20;
} // namespace

std::optional<CarriedWav> carryWavChunks (const juce::File& input, const WavForm& form)
{
    const auto header = readWavHeader (input);

    if (! header || form.channels < 1 || form.bits < 8)
        return {};

    juce::FileInputStream raw (input);

    if (! raw.openedOk())
        return {};

    juce::BufferedInputStream in (raw, 4096);
    CarriedWav carried;
    const auto chunks = chunksOf (in, *header, carried.notes);

    // An RF64 input's ds64 chunk counts its frames where it gives a count, and its fact chunk
    // then may give -1. The output's ds64 chunk gives its own count where the input gave one,
    // or had a fact chunk; else 0.
    juce::int64 inputSampleCount = 0;

    if (header->rf64 && ! chunks.empty() && chunks.front().is ("ds64") && chunks.front().size >= 24)
    {
        in.setPosition (chunks.front().at + 8 + 16);
        inputSampleCount = in.readInt64();
    }

    const auto factFrames = header->rf64 && header->factFrames == kRiffLargest ? inputSampleCount : header->factFrames;

    for (const auto& c : chunks)
    {
        if (const auto why = whyLeftOut (c, factFrames, form); why.isNotEmpty())
            carried.notes.add (why);
        else if (c.is ("data") && c.at != header->dataStart - 8)
            carried.notes.add ("a data chunk of " + juce::String ((juce::int64) c.size) + " bytes before the one read as its audio is left out");
    }

    carried.audioBytes = form.frames * form.channels * (form.bits / 8);
    const auto padded = carried.audioBytes + (carried.audioBytes & 1);
    auto laid = layOut (in, chunks, *header, form, factFrames, carried.audioBytes, false);

    if (lengthOf (laid.head) + 12 - 8 + padded + lengthOf (laid.tail) > kRiffLargest || carried.audioBytes > kRiffLargest)
    {
        carried.rf64 = true;
        laid = layOut (in, chunks, *header, form, factFrames, carried.audioBytes, true);
    }

    const auto riffSize = 12 - 8 + lengthOf (laid.head) + padded + lengthOf (laid.tail);

    {
        juce::MemoryOutputStream riff;
        riff.write (carried.rf64 ? "RF64" : "RIFF", 4);
        riff.writeInt ((int) (carried.rf64 ? (juce::uint32) kRiffLargest : (juce::uint32) riffSize));
        riff.write ("WAVE", 4);
        laid.head.front() = literal (riff);
    }

    if (carried.rf64)
        for (auto& p : laid.head)
            if (p.from < 0 && p.bytes.getSize() == 36 && std::memcmp (p.bytes.getData(), "ds64", 4) == 0)
            {
                auto* b = static_cast<char*> (p.bytes.getData()) + 8;
                const juce::int64 sizes[] = { riffSize, carried.audioBytes, inputSampleCount != 0 || header->factFrames >= 0 ? form.frames : 0 };

                for (int i = 0; i < 3; ++i)
                {
                    const auto v = juce::ByteOrder::swapIfBigEndian ((juce::uint64) sizes[i]);
                    std::memcpy (b + 8 * i, &v, 8);
                }
            }

    carried.head = std::move (laid.head);
    carried.tail = std::move (laid.tail);
    carried.audioStart = lengthOf (carried.head);
    return carried;
}

bool writeCarriedChunks (const juce::File& input, const juce::File& wav, const CarriedWav& carried)
{
    juce::FileInputStream in (input);
    juce::FileOutputStream out (wav, 1 << 16); // in place: it does not truncate the file it opens

    if (! in.openedOk() || ! out.openedOk())
        return false;

    const auto put = [&] (const std::vector<CarriedWav::Piece>& pieces)
    {
        juce::HeapBlock<char> buffer (1 << 16);

        for (const auto& p : pieces)
        {
            if (p.from < 0)
            {
                if (! out.write (p.bytes.getData(), p.bytes.getSize()))
                    return false;

                continue;
            }

            if (! in.setPosition (p.from))
                return false;

            for (juce::int64 left = p.length; left > 0;)
            {
                const auto n = (int) juce::jmin (left, (juce::int64) (1 << 16));

                if (in.read (buffer.get(), n) != n || ! out.write (buffer.get(), (size_t) n))
                    return false;

                left -= n;
            }
        }

        return true;
    };

    const char pad = 0;

    if (! out.setPosition (0) || ! put (carried.head) || out.getPosition() != carried.audioStart
        || ! out.setPosition (carried.audioStart + carried.audioBytes)
        || ((carried.audioBytes & 1) != 0 && ! out.write (&pad, 1)) || ! put (carried.tail))
        return false;

    out.flush();
    return out.getStatus().wasOk() && out.truncate().wasOk();
}

WavBodyStream::WavBodyStream (std::unique_ptr<juce::OutputStream> f, juce::int64 start) : file (std::move (f)), audioStart (start) {}

bool WavBodyStream::setPosition (juce::int64 p)
{
    position = p;
    return writersAudio < 0 || p < writersAudio || file->setPosition (p - writersAudio + audioStart);
}

bool WavBodyStream::write (const void* data, size_t bytes)
{
    // A write that starts before the writer's audio is its header, kept out of the file.
    if (writersAudio < 0 || position < writersAudio)
    {
        const auto end = (size_t) position + bytes;

        if (end > largestHeader)
            return false;

        if (writersHeader.getSize() < end)
            writersHeader.setSize (end, true);

        std::memcpy (static_cast<char*> (writersHeader.getData()) + position, data, bytes);
        position = (juce::int64) end;

        if (writersAudio < 0)
            writersAudio = audioAfter (writersHeader);

        return true;
    }

    const auto at = position - writersAudio + audioStart;

    if (file->getPosition() != at && ! file->setPosition (at))
        return false;

    position += (juce::int64) bytes;
    return file->write (data, bytes);
}
} // namespace app
