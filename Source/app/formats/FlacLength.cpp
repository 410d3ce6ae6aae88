// The samples a cut FLAC file really holds, found from the frames near its end.
#include "app/formats/FlacLength.h"

#include "app/formats/Id3Tag.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace app
{
namespace
{
using Bytes = std::vector<juce::uint8>;

constexpr juce::int64 tailBytes = 1 << 20;

juce::uint8 crc8 (const juce::uint8* data, size_t size)
{
    juce::uint8 crc = 0;

    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];

        for (int bit = 0; bit < 8; ++bit)
            crc = (juce::uint8) ((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
    }

    return crc;
}

juce::uint16 crc16Step (juce::uint16 crc, juce::uint8 byte)
{
    crc = (juce::uint16) (crc ^ (byte << 8));

    for (int bit = 0; bit < 8; ++bit)
        crc = (juce::uint16) ((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);

    return crc;
}

/** What a stream's first metadata block says about its frames. */
struct StreamInfo
{
    int maxBlockSize = 0;
    int sampleRateBits = 0; // the 20-bit sample rate
};

std::optional<StreamInfo> readStreamInfo (juce::InputStream& file)
{
    juce::uint8 head[10] {};
    file.setPosition (0);

    if (file.read (head, 10) != 10)
        return {};

    // An ID3v2 tag may come first.
    const auto start = id3v2Length (head, sizeof (head));

    juce::uint8 block[4 + 4 + 18] {};
    file.setPosition (start);

    if (file.read (block, (int) sizeof (block)) != (int) sizeof (block) || memcmp (block, "fLaC", 4) != 0 || (block[4] & 0x7f) != 0)
        return {};

    const auto* info = block + 8;
    StreamInfo s;
    s.maxBlockSize = (info[2] << 8) | info[3];
    s.sampleRateBits = (info[10] << 12) | (info[11] << 4) | (info[12] >> 4);
    return s;
}

/** A frame header that checks out: where its frame's samples start and how many it holds. */
struct Frame
{
    size_t offset = 0; // in the tail
    size_t headerSize = 0;
    juce::int64 firstSample = 0;
    int blockSize = 0;
};

/** Reads the frame header at `p`, if there is a valid one. */
std::optional<Frame> frameAt (const Bytes& tail, size_t p, const StreamInfo& info)
{
    const auto* b = tail.data() + p;
    const auto left = tail.size() - p;

    if (left < 6 || b[0] != 0xff || (b[1] & 0xfe) != 0xf8)
        return {};

    const bool variable = (b[1] & 1) != 0;
    const int sizeCode = b[2] >> 4, rateCode = b[2] & 0x0f;
    const int channelCode = b[3] >> 4, depthCode = (b[3] >> 1) & 7;

    if (sizeCode == 0 || rateCode == 0x0f || channelCode > 10 || depthCode == 3 || (b[3] & 1) != 0)
        return {};

    // The frame or sample number, UTF-8 style: the first byte's leading ones give the length.
    size_t at = 4;
    int extra = 0;
    juce::uint64 number = b[at];

    if (number >= 0x80)
    {
        while (extra < 7 && (number & (0x80u >> (extra + 1))) != 0)
            ++extra;

        if (extra == 0 || extra > (variable ? 6 : 5))
            return {};

        number &= (0x3fu >> extra);
    }

    for (int i = 0; i < extra; ++i)
    {
        if (at + 1 >= left || (b[at + 1] & 0xc0) != 0x80)
            return {};

        number = (number << 6) | (b[++at] & 0x3fu);
    }

    ++at;
    int blockSize = 0;

    if (sizeCode == 1)
        blockSize = 192;
    else if (sizeCode <= 5)
        blockSize = 576 << (sizeCode - 2);
    else if (sizeCode >= 8)
        blockSize = 256 << (sizeCode - 8);

    const size_t sizeBytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
    const size_t rateBytes = rateCode == 12 ? 1 : (rateCode == 13 || rateCode == 14) ? 2 : 0;

    if (at + sizeBytes + rateBytes >= left)
        return {};

    if (sizeBytes == 1)
        blockSize = b[at] + 1;
    else if (sizeBytes == 2)
        blockSize = ((b[at] << 8) | b[at + 1]) + 1;

    at += sizeBytes + rateBytes;

    if (crc8 (b, at) != b[at])
        return {};

    Frame f;
    f.offset = p;
    f.headerSize = at + 1;
    f.blockSize = blockSize;

    if (variable)
        f.firstSample = (juce::int64) number;
    else if (info.maxBlockSize > 0)
        f.firstSample = (juce::int64) number * info.maxBlockSize;
    else
        return {};

    return f;
}

/** Where the frame starting at `f` ends: the first place after its header where the CRC-16 of
    its bytes so far is followed by itself, and that is the end of the data (or of all but
    zero bytes a writer padded it with) or a frame header. Nothing if there is none: the
    frame was cut. */
std::optional<size_t> frameEnd (const Bytes& tail, const Frame& f, size_t dataEnd, const std::vector<size_t>& headers)
{
    auto lastData = dataEnd;

    while (lastData > f.offset && tail[lastData - 1] == 0)
        --lastData;

    juce::uint16 crc = 0;
    auto next = std::upper_bound (headers.begin(), headers.end(), f.offset);

    for (size_t p = f.offset; p < dataEnd; ++p)
    {
        crc = crc16Step (crc, tail[p]);

        // A CRC run over the bytes and then the CRC itself comes out at zero.
        if (crc != 0 || p + 1 < f.offset + f.headerSize + 2)
            continue;

        while (next != headers.end() && *next < p + 1)
            ++next;

        if (p + 1 >= lastData || (next != headers.end() && *next == p + 1))
            return p + 1;
    }

    return {};
}
} // namespace

std::optional<juce::int64> flacSamplesPresent (juce::InputStream& file)
{
    const auto info = readStreamInfo (file);
    const auto total = file.getTotalLength();

    if (! info || total <= 0)
        return {};

    const auto start = juce::jmax ((juce::int64) 0, total - tailBytes);
    Bytes tail ((size_t) (total - start));
    file.setPosition (start);

    if (file.read (tail.data(), (int) tail.size()) != (int) tail.size())
        return {};

    // An ID3v1 tag may end the file.
    auto dataEnd = tail.size();

    if (dataEnd >= 128 && memcmp (tail.data() + dataEnd - 128, "TAG", 3) == 0)
        dataEnd -= 128;

    std::vector<Frame> frames;
    std::vector<size_t> headers;

    for (size_t p = 0; p + 1 < dataEnd; ++p)
    {
        if (tail[p] != 0xff)
            continue;

        if (auto f = frameAt (tail, p, *info))
        {
            frames.push_back (*f);
            headers.push_back (p);
        }
    }

    // The last whole frame, and what it brings the stream to.
    for (auto f = frames.rbegin(); f != frames.rend(); ++f)
        if (frameEnd (tail, *f, dataEnd, headers))
            return f->firstSample + f->blockSize;

    // No whole frame in the whole file: it was cut within its first frame.
    if (start == 0)
        return 0;

    return {};
}
} // namespace app
