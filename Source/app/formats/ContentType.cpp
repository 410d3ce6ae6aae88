// Formats told by their content: the magic numbers at a file's start.
#include "app/formats/ContentType.h"

#include "app/formats/Id3Tag.h"

#include <cstring>
#include <initializer_list>

namespace app
{
namespace
{
/** The file's first `n` bytes, fewer when it is shorter. */
juce::MemoryBlock headOf (const juce::File& file, size_t n)
{
    // A file that cannot be opened gives an empty block. The callers need no separate error path
    // for it, since each signature test checks the block's size first and so finds no match.
    juce::MemoryBlock head;
    juce::FileInputStream in (file);

    if (in.openedOk())
        in.readIntoMemoryBlock (head, (ssize_t) n);

    return head;
}

bool startsWith (const juce::MemoryBlock& head, size_t at, const char* magic)
{
    // The length comes from strlen, so a magic with a zero byte in it would be compared only up to
    // that byte. The size test comes first so that a short file is never read past its end: "WAVE"
    // at 8 needs 12 bytes.
    const auto n = std::strlen (magic);
    return head.getSize() >= at + n && std::memcmp (static_cast<const char*> (head.getData()) + at, magic, n) == 0;
}

/** Which formats' files an extension or a format belongs with: "wav", "aiff", "flac", "ogg", "mp3". */
juce::String familyOfExtension (const juce::File& file)
{
    struct Family { const char* extensions; const char* family; };
    // The family names must equal what familyOfFormat returns, as nameDisagreement compares the
    // two. "other" equals none of them, so a WAV file named .m4a is still noted.
    static constexpr Family families[] = { { "wav;bwf", "wav" }, { "aif;aiff;aifc", "aiff" }, { "flac", "flac" },
                                           { "ogg;oga;opus", "ogg" }, { "mp3", "mp3" },
                                           { "m4a;aac;mp4;wma;wv;ape", "other" } };

    for (const auto& f : families)
        if (file.hasFileExtension (f.extensions))
            return f.family;

    return {};
}

juce::String familyOfFormat (const juce::String& format)
{
    if (format == "Ogg-Vorbis file" || format == "Opus file")
        return "ogg";

    // The first word in lower case is the family: "AIFF file" gives "aiff". The two Ogg formats
    // are handled above because their first words, "ogg-vorbis" and "opus", are no family.
    return format.upToFirstOccurrenceOf (" ", false, false).toLowerCase();
}
} // namespace

juce::String formatByContent (const juce::File& file)
{
    // 64 bytes cover each fixed offset tested below; the furthest is "OpusHead" at 28, which ends
    // at byte 36.
    auto head = headOf (file, 64);

    // An ID3v2 tag may stand in front of an MP3's frames, and of a FLAC stream too: the
    // format is what follows it.
    if (const auto size = id3v2Length (static_cast<const juce::uint8*> (head.getData()), head.getSize()); size > 0)
    {
        // The tag can be far longer than the 64 bytes held, so the file is opened again and read
        // from the tag's end. If nothing can be read there, `after` stays empty and the answer is
        // MP3.
        juce::FileInputStream in (file);
        juce::MemoryBlock after;

        if (in.openedOk() && in.setPosition (size))
            in.readIntoMemoryBlock (after, 4);

        return startsWith (after, 0, "fLaC") ? "FLAC file" : "MP3 file";
    }

    if ((startsWith (head, 0, "RIFF") || startsWith (head, 0, "RF64") || startsWith (head, 0, "BW64")) && startsWith (head, 8, "WAVE"))
        return "WAV file";

    if (startsWith (head, 0, "FORM") && (startsWith (head, 8, "AIFF") || startsWith (head, 8, "AIFC")))
        return "AIFF file";

    if (startsWith (head, 0, "fLaC"))
        return "FLAC file";

    // An Ogg stream's first page holds its codec's first header, from byte 28.
    if (startsWith (head, 0, "OggS"))
        return startsWith (head, 28, "\x01vorbis") ? "Ogg-Vorbis file" : startsWith (head, 28, "OpusHead") ? "Opus file" : juce::String();

    // An MP3 without a tag starts with a frame's sync word (eleven bits set).
    const auto* b = static_cast<const juce::uint8*> (head.getData());

    // The two layer bits (0x06) must not both be 0, which is how an AAC stream's ADTS header has
    // them. A second byte of 0xfb leaves 0x02 and is an MP3; 0xf1 leaves 0 and is not.
    if ((head.getSize() >= 2 && b[0] == 0xff && (b[1] & 0xe0) == 0xe0 && (b[1] & 0x06) != 0))
        return "MP3 file";

    return {};
}

juce::String decodedFormatByContent (const juce::File& file)
{
    const auto head = headOf (file, 64);
    const auto* b = static_cast<const juce::uint8*> (head.getData());
    const auto n = head.getSize();
    const auto bytesAre = [&] (size_t at, std::initializer_list<int> bytes)
    {
        if (at + bytes.size() > n)
            return false;

        size_t i = at;

        for (const int v : bytes)
            if (b[i++] != v)
                return false;

        return true;
    };

    struct Signature
    {
        size_t at;
        const char* text;
        const char* kind;
    };

    static constexpr Signature texts[] = {
        { 4, "ftyp", "MP4" },      { 4, "moov", "QuickTime" }, { 4, "mdat", "QuickTime" }, { 4, "wide", "QuickTime" },
        { 0, "caff", "CAF" },      { 0, "wvpk", "WavPack" },   { 0, "MAC ", "Monkey's Audio" }, { 0, "TTA1", "TTA" },
        { 0, "#!AMR", "AMR" },     { 0, ".snd", "Sun AU" },    { 0, "MPCK", "Musepack" }, { 0, "MP+", "Musepack" },
        { 0, "DSD ", "DSF" },      { 0, "FRM8", "DSDIFF" },    { 0, "OggS", "Ogg" },      { 8, "AVI ", "AVI" },
    };

    // The first match wins. The text signatures go before the byte ones, and the two-byte tests,
    // which say least, come last.
    for (const auto& sig : texts)
        if (startsWith (head, sig.at, sig.text))
            return sig.kind;

    if (bytesAre (0, { 0x72, 0x69, 0x66, 0x66, 0x2e, 0x91, 0xcf, 0x11 }))
        return "W64";

    if (bytesAre (0, { 0x1a, 0x45, 0xdf, 0xa3 }))
        return "Matroska";

    if (bytesAre (0, { 0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11 }))
        return "ASF";

    if (bytesAre (0, { 0x0b, 0x77 }))
        return "AC-3";

    // An ADTS frame's sync word, layer 0: AAC without a container.
    if (n >= 2 && b[0] == 0xff && (b[1] & 0xf6) == 0xf0)
        return "AAC";

    return {};
}

juce::String nameDisagreement (const juce::File& file, const juce::String& contentFormat)
{
    const auto named = familyOfExtension (file);

    // A note needs both sides known: an unrecognised ending or unrecognised content is no
    // disagreement.
    if (contentFormat.isEmpty() || named.isEmpty() || named == familyOfFormat (contentFormat))
        return {};

    const auto what = contentFormat.upToFirstOccurrenceOf (" ", false, false).replace ("Ogg-Vorbis", "Ogg Vorbis");
    return juce::String (what == "WAV" || what == "FLAC" ? "a " : "an ") + what
           + " file, though its name ends in " + file.getFileExtension() + "; read as what it holds";
}

juce::String aifcCompression (const juce::File& file)
{
    juce::FileInputStream in (file);
    char form[12] {};

    if (! in.openedOk() || in.read (form, 12) != 12 || std::memcmp (form, "FORM", 4) != 0 || std::memcmp (form + 8, "AIFC", 4) != 0)
        return {};

    while (! in.isExhausted())
    {
        char id[4] {};

        if (in.read (id, 4) != 4)
            return {};

        const auto size = (juce::uint32) in.readIntBigEndian();

        if (std::memcmp (id, "COMM", 4) != 0)
        {
            // Chunks are padded to even length and the pad byte is not in the size, so a size of 5
            // skips 6. The sum is made in 64 bits because a size near the 32-bit limit would wrap.
            in.skipNextBytes ((juce::int64) size + (size & 1));
            continue;
        }

        // The compression type follows the 18 bytes common to AIFF, so a COMM chunk under 18 + 4
        // bytes has none to report.
        if (size < 22)
            return {};

        char common[18] {}, type[4] {};
        in.read (common, 18);
        in.read (type, 4);
        const juce::String code (type, 4);

        // These codes mark plain PCM in either byte order or 32-bit floats, which count as
        // uncompressed here.
        if (code == "NONE" || code == "twos" || code == "sowt" || code == "fl32" || code == "FL32")
            return {};

        // The compression's name, a Pascal string.
        const int length = size > 22 ? (int) (juce::uint8) in.readByte() : 0;
        juce::MemoryBlock name;
        in.readIntoMemoryBlock (name, juce::jmin (length, (int) size - 23));
        const auto text = name.toString().trim();
        return text.isEmpty() ? code.trim() : code.trim() + " (" + text + ")";
    }

    return {};
}
} // namespace app
