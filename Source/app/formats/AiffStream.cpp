// JUCE's AIFF header rewritten as the output's: AIFF-C's where asked, with an AIFF input's
// own chunks.
#include "app/formats/AiffStream.h"

#include <algorithm>
#include <cstring>

namespace app
{
AiffStream::AiffStream (std::unique_ptr<juce::OutputStream> f, bool isAifc, const juce::MemoryBlock& chunks)
    : file (std::move (f)), aifc (isAifc), carried (chunks), growth ((isAifc ? kAifcGrowth : 0) + (juce::int64) chunks.getSize())
{
}

bool AiffStream::setPosition (juce::int64 p)
{
    position = p;
    return p >= (juce::int64) kAiffHeader ? file->setPosition (p + growth) : true;
}

bool AiffStream::write (const void* data, size_t bytes)
{
    const auto* from = static_cast<const char*> (data);
    bool ok = true;

    // What falls inside JUCE's header is kept, and the header written anew from it.
    if (position < (juce::int64) kAiffHeader)
    {
        const auto n = juce::jmin (bytes, kAiffHeader - (size_t) position);
        std::memcpy (aiff.data() + position, from, n);
        from += n;
        bytes -= n;
        position += (juce::int64) n;
        ok = writeHeader();

        if (bytes > 0)
            ok = file->setPosition (position + growth) && ok;
    }

    if (bytes > 0)
    {
        ok = file->write (from, bytes) && ok;
        position += (juce::int64) bytes;
    }

    return ok;
}

bool AiffStream::writeHeader()
{
    // FORM, its size (what is added more) and its type; as AIFF-C, FVER with the version of
    // AIFF-C's draft and COMM with JUCE's 18 bytes, then NONE and its name as a Pascal string
    // padded to even length; then the carried chunks.
    juce::MemoryOutputStream h (kAiffHeader + (size_t) growth);
    h.write ("FORM", 4);
    h.writeIntBigEndian ((int) (juce::ByteOrder::bigEndianInt (aiff.data() + 4) + (juce::uint32) growth));

    if (aifc)
    {
        h.write ("AIFC", 4);
        h.write ("FVER", 4);
        h.writeIntBigEndian (4);
        h.writeIntBigEndian ((int) 0xA2805140);
        h.write ("COMM", 4);
        h.writeIntBigEndian (18 + 4 + 16);
        h.write (aiff.data() + 20, 18);
        h.write ("NONE", 4);
        h.writeByte (14);
        h.write ("not compressed", 14);
        h.writeByte (0);
    }
    else
    {
        h.write (aiff.data() + 8, kAiffHeader - 8);
    }

    h << carried;

    const bool ok = file->setPosition (0) && file->write (h.getData(), h.getDataSize());
    return file->setPosition (juce::jmax (position, (juce::int64) kAiffHeader) + growth) && ok;
}

std::optional<juce::MemoryBlock> aiffChunks (const juce::File& f, juce::StringArray& notes)
{
    // A chunk larger than this is no marker, name or comment; it is not held in memory.
    constexpr juce::int64 largest = 16 << 20;
    juce::FileInputStream raw (f);
    juce::MemoryOutputStream out;

    if (! raw.openedOk())
        return {};

    juce::BufferedInputStream in (raw, 4096);
    char form[12] {};

    if (in.read (form, 12) != 12 || std::memcmp (form, "FORM", 4) != 0
        || (std::memcmp (form + 8, "AIFF", 4) != 0 && std::memcmp (form + 8, "AIFC", 4) != 0))
        return {};

    const auto total = in.getTotalLength();

    for (juce::int64 at = 12; at + 8 <= total;)
    {
        char id[4] {};
        in.setPosition (at);
        in.read (id, 4);
        const auto size = (juce::int64) (juce::uint32) in.readIntBigEndian();
        const juce::String name (id, 4);

        if (! std::all_of (id, id + 4, [] (char c) { return c >= 0x20 && c <= 0x7e; }))
            break;

        if (at + 8 + size > total)
        {
            if (name != "SSND")
                notes.add ("its " + name + " chunk is cut short and left out");

            break;
        }

        if (name != "COMM" && name != "SSND" && name != "FVER")
        {
            if (size > largest)
            {
                notes.add ("its " + name + " chunk (" + juce::String (size) + " bytes) is left out");
            }
            else
            {
                out.write (id, 4);
                out.writeIntBigEndian ((int) size);
                in.setPosition (at + 8);
                out.writeFromInputStream (in, size);

                if ((size & 1) != 0)
                    out.writeByte (0);
            }
        }

        at += 8 + size + (size & 1);
    }

    return out.getMemoryBlock();
}
} // namespace app
