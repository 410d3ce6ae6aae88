// A WAV file's header read as devices write it.
#include "app/formats/WavHeader.h"

#include <cstring>

namespace app
{
namespace
{
bool printable (const char* id)
{
    // Bytes from 0x80 up fail either way: as negative values where char is signed, as values above
    // 0x7e where it is not.
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7e)
            return false;

    return true;
}

/** True when a chunk's header stands at `at`: four printable characters and a size that
    ends within the file. What follows a data chunk whose size is 0 is audio, which reads as
    nothing of the kind. */
bool chunkAt (juce::InputStream& in, juce::int64 at, juce::int64 fileSize)
{
    if (at + 8 > fileSize || ! in.setPosition (at))
        return false;

    char id[4] {};

    if (in.read (id, 4) != 4 || ! printable (id))
        return false;

    const auto size = (juce::uint32) in.readInt();
    // Summed in 64 bits, so a size near 4 GiB cannot wrap round and seem to fit.
    return at + 8 + (juce::int64) size <= fileSize;
}
} // namespace

std::optional<WavHeader> readWavHeader (const juce::File& file)
{
    juce::FileInputStream in (file);
    char riff[12] {};

    if (! in.openedOk() || in.read (riff, 12) != 12 || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return {};

    WavHeader h;
    h.rf64 = std::memcmp (riff, "RF64", 4) == 0 || std::memcmp (riff, "BW64", 4) == 0;

    if (! h.rf64 && std::memcmp (riff, "RIFF", 4) != 0)
        return {};

    h.fileSize = in.getTotalLength();
    // Stays -1 unless a ds64 chunk comes before the data chunk; the data chunk's own 32-bit size
    // is then taken as it stands.
    juce::int64 ds64Data = -1;
    bool haveFormat = false;

    for (juce::int64 at = 12; at + 8 <= h.fileSize;)
    {
        // Each pass seeks afresh, so the branches below may stop anywhere in a chunk, and chunkAt
        // may move the stream.
        in.setPosition (at);
        char id[4] {};
        in.read (id, 4);
        const auto size = (juce::uint32) in.readInt();

        if (h.rf64 && std::memcmp (id, "ds64", 4) == 0 && size >= 16)
        {
            in.readInt64(); // the RIFF's size
            ds64Data = in.readInt64();
        }
        else if (std::memcmp (id, "fmt ", 4) == 0 && size >= 16)
        {
            h.tag = (juce::uint16) in.readShort();
            h.channels = (juce::uint16) in.readShort();
            h.rate = (double) (juce::uint32) in.readInt();
            in.readInt(); // bytes a second
            h.blockAlign = (juce::uint16) in.readShort();
            h.bits = (juce::uint16) in.readShort();
            h.validBits = h.bits;

            // 40 bytes are the 16 plain ones, the extension's size and its 22 bytes. The
            // sub-format replaces 0xfffe, so extensible PCM ends with tag 1 and is told from the
            // plain form by `extensible` alone.
            if (h.tag == 0xfffe && size >= 40)
            {
                in.readShort(); // the extension's size
                h.validBits = (juce::uint16) in.readShort();
                in.readInt(); // the speaker mask
                h.tag = (juce::uint16) in.readShort(); // the GUID's first two bytes name the format
                h.extensible = true;
            }

            haveFormat = true;
        }
        else if (std::memcmp (id, "fact", 4) == 0 && size >= 4)
        {
            h.factFrames = (juce::uint32) in.readInt();
        }
        else if (std::memcmp (id, "data", 4) == 0)
        {
            h.dataStart = at + 8;
            const bool ds64Says = h.rf64 && size == 0xffffffffu && ds64Data >= 0;
            h.dataSize = ds64Says ? ds64Data : (juce::int64) size;
            h.sizeUnknown = ds64Says ? ds64Data == -1 || ds64Data == 0xffffffffll : size == 0xffffffffu;
            // Chunks start on even offsets: 5 bytes of data from byte 44 end at 49, and the next
            // header stands at 50.
            const auto end = h.dataStart + h.dataSize + (h.dataSize & 1);
            // With a size of 0, `end` is `dataStart` itself: if the bytes there make no chunk
            // header they count as audio, and `dataLast` lets lengthWrong() compare the size with
            // what follows.
            h.dataLast = h.sizeUnknown || end >= h.fileSize || ! chunkAt (in, end, h.fileSize);

            if (h.dataLast)
                break;

            // The walk goes on past the data, so a format or fact chunk written after it is still
            // found.
            at = end;
            continue;
        }

        at += 8 + (juce::int64) size + (size & 1);
    }

    // Callers divide by `channels` and `blockAlign`, so a header with a zero in either is refused
    // here.
    if (! haveFormat || h.dataStart < 0 || h.channels < 1 || h.blockAlign < 1 || h.rate <= 0.0)
        return {};

    return h;
}

juce::String compressedWavName (int tag)
{
    switch (tag)
    {
        case 0x0002: return "MS ADPCM";
        case 0x0006: return "A-law";
        // The micro sign is spelt as its two UTF-8 bytes and decoded explicitly, because JUCE's
        // plain char constructor expects ASCII.
        case 0x0007: return juce::String::fromUTF8 ("\xc2\xb5-law");
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0045: return "G.726 ADPCM";
        case 0x0055: return "MP3";
        default:     return {};
    }
}
} // namespace app
