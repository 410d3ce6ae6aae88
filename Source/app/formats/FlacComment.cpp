// A Vorbis comment in a FLAC file: added as JUCE's writer writes the file, read back.
#include "app/formats/FlacComment.h"
#include "app/formats/Id3Tag.h"

#include <cstring>

namespace app
{
namespace
{
juce::uint32 bigEndian24 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 16) | ((juce::uint32) p[1] << 8) | p[2];
}

juce::uint32 littleEndian32 (const juce::uint8* p)
{
    return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
}

void putLittleEndian32 (juce::uint8* p, juce::uint32 v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (juce::uint8) (v >> (8 * i));
}

/** Where the metadata in `head` ends (after "fLaC" and its last block), or -1 while it is
    not all there; -2 when it is no FLAC stream. `comments` is set to the offset of the
    comment block's header, or -1. */
juce::int64 metadataEnd (const juce::MemoryBlock& head, juce::int64& comments)
{
    const auto* bytes = static_cast<const juce::uint8*> (head.getData());
    const auto size = (juce::int64) head.getSize();
    comments = -1;

    if (size < 4)
        return -1;

    if (std::memcmp (bytes, "fLaC", 4) != 0)
        return -2;

    for (juce::int64 at = 4;;)
    {
        if (at + 4 > size)
            return -1;

        const bool last = (bytes[at] & 0x80) != 0;
        const auto type = bytes[at] & 0x7f;
        const auto next = at + 4 + (juce::int64) bigEndian24 (bytes + at + 1);

        if (type == 4 && comments < 0)
            comments = at;

        if (last)
            return next <= size ? next : -1;

        at = next;
    }
}
} // namespace

FlacCommentStream::FlacCommentStream (std::unique_ptr<juce::OutputStream> output, const juce::String& text)
    : file (std::move (output)), comment (text.toRawUTF8(), text.getNumBytesAsUTF8())
{
}

FlacCommentStream::~FlacCommentStream()
{
    if (holding)
        releaseHead();
}

void FlacCommentStream::flush()
{
    file->flush();
}

bool FlacCommentStream::releaseHead()
{
    holding = false;
    juce::int64 comments = -1;
    const auto end = metadataEnd (head, comments);
    auto* bytes = static_cast<juce::uint8*> (head.getData());

    if (end < 0 || comments < 0)
    {
        headEnd = (juce::int64) head.getSize();
        return file->write (head.getData(), head.getSize());
    }

    // The block: its vendor string, the count of comments and the comments; this one goes
    // after the others, with its length in front.
    const auto blockLength = bigEndian24 (bytes + comments + 1);
    const auto body = comments + 4;
    const auto vendor = littleEndian32 (bytes + body);
    const auto countAt = body + 4 + (juce::int64) vendor;

    if (countAt + 4 > body + (juce::int64) blockLength || blockLength + 4 + comment.getSize() > 0xffffff)
    {
        headEnd = (juce::int64) head.getSize();
        return file->write (head.getData(), head.getSize());
    }

    putLittleEndian32 (bytes + countAt, littleEndian32 (bytes + countAt) + 1);
    growth = 4 + (juce::int64) comment.getSize();
    const auto newLength = blockLength + (juce::uint32) growth;
    bytes[comments + 1] = (juce::uint8) (newLength >> 16);
    bytes[comments + 2] = (juce::uint8) (newLength >> 8);
    bytes[comments + 3] = (juce::uint8) newLength;
    commentsEnd = body + (juce::int64) blockLength;
    headEnd = (juce::int64) head.getSize();

    juce::uint8 length[4];
    putLittleEndian32 (length, (juce::uint32) comment.getSize());
    return file->write (bytes, (size_t) commentsEnd) && file->write (length, 4) && file->write (comment.getData(), comment.getSize())
           && file->write (bytes + commentsEnd, (size_t) (headEnd - commentsEnd));
}

bool FlacCommentStream::write (const void* data, size_t bytes)
{
    if (holding)
    {
        head.append (data, bytes);
        position += (juce::int64) bytes;
        juce::int64 comments = -1;
        const auto end = metadataEnd (head, comments);

        // Held until the metadata is whole, and no further: what comes after it is audio.
        if (end == -1)
            return true;

        if (end >= 0 && (juce::int64) head.getSize() > end)
        {
            juce::MemoryBlock rest (static_cast<const char*> (head.getData()) + end, head.getSize() - (size_t) end);
            head.setSize ((size_t) end);
            return releaseHead() && file->write (rest.getData(), rest.getSize());
        }

        return releaseHead();
    }

    // A rewrite that would run across the end of the comment block cannot be moved: none is
    // made by JUCE's writer, which rewrites only the stream info.
    if (commentsEnd >= 0 && position < commentsEnd && position + (juce::int64) bytes > commentsEnd)
        return false;

    const bool written = file->write (data, bytes);
    position += (juce::int64) bytes;
    return written;
}

bool FlacCommentStream::setPosition (juce::int64 target)
{
    if (holding && ! releaseHead())
        return false;

    position = target;
    return file->setPosition (commentsEnd >= 0 && target >= commentsEnd ? target + growth : target);
}

std::optional<juce::String> flacComment (const juce::File& flac, const juce::String& key)
{
    juce::FileInputStream in (flac);
    juce::uint8 head[10] {};
    char magic[4] {};

    // The stream starts after an ID3v2 tag where there is one.
    if (! in.openedOk() || in.read (head, sizeof (head)) != (int) sizeof (head) || ! in.setPosition (id3v2Length (head, sizeof (head)))
        || in.read (magic, 4) != 4 || std::memcmp (magic, "fLaC", 4) != 0)
        return {};

    // Metadata blocks: a byte of "last" flag and type, 24 bits of length; type 4 holds the
    // Vorbis comments, each "KEY=value" after its little-endian length.
    for (bool last = false; ! last && ! in.isExhausted();)
    {
        const auto header = (juce::uint32) in.readIntBigEndian();
        last = (header & 0x80000000u) != 0;
        const auto type = (header >> 24) & 0x7f;
        const auto length = (juce::int64) (header & 0xffffff);
        const auto next = in.getPosition() + length;

        if (type == 4)
        {
            in.skipNextBytes ((juce::uint32) in.readInt()); // the vendor string
            const auto count = (juce::uint32) in.readInt();

            for (juce::uint32 i = 0; i < count && in.getPosition() < next; ++i)
            {
                const auto size = (juce::uint32) in.readInt();

                if ((juce::int64) size > next - in.getPosition())
                    return {};

                juce::MemoryBlock text;
                in.readIntoMemoryBlock (text, (ssize_t) size);
                const auto entry = text.toString();

                if (entry.upToFirstOccurrenceOf ("=", false, false).equalsIgnoreCase (key))
                    return entry.fromFirstOccurrenceOf ("=", false, false);
            }
        }

        in.setPosition (next);
    }

    return {};
}
} // namespace app
