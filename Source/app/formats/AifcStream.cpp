// JUCE's AIFF header rewritten as AIFF-C's as the writer writes it.
#include "app/formats/AifcStream.h"

#include <cstring>

namespace app
{
AifcStream::AifcStream (std::unique_ptr<juce::OutputStream> f) : file (std::move (f)) {}

bool AifcStream::setPosition (juce::int64 p)
{
    position = p;
    return p >= (juce::int64) kAiffHeader ? file->setPosition (p + kGrowth) : true;
}

bool AifcStream::write (const void* data, size_t bytes)
{
    const auto* from = static_cast<const char*> (data);
    bool ok = true;

    // The part inside JUCE's header is kept and the AIFF-C header written anew from it.
    if (position < (juce::int64) kAiffHeader)
    {
        const auto n = juce::jmin (bytes, kAiffHeader - (size_t) position);
        std::memcpy (aiff.data() + position, from, n);
        from += n;
        bytes -= n;
        position += (juce::int64) n;
        ok = writeHeader();

        if (bytes > 0)
            ok = file->setPosition (position + kGrowth) && ok;
    }

    if (bytes > 0)
    {
        ok = file->write (from, bytes) && ok;
        position += (juce::int64) bytes;
    }

    return ok;
}

bool AifcStream::writeHeader()
{
    // FORM, its size (32 bytes more) and AIFC; FVER with the version of AIFF-C's draft; COMM
    // with JUCE's 18 bytes, then NONE and its name as a Pascal string padded to even length.
    juce::MemoryOutputStream h (kAiffHeader + (size_t) kGrowth);
    h.write ("FORM", 4);
    h.writeIntBigEndian ((int) (juce::ByteOrder::bigEndianInt (aiff.data() + 4) + (juce::uint32) kGrowth));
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

    const bool ok = file->setPosition (0) && file->write (h.getData(), h.getDataSize());
    return file->setPosition (juce::jmax (position, (juce::int64) kAiffHeader) + kGrowth) && ok;
}
} // namespace app
