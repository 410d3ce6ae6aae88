// Every chunk of a WAV or RF64 input comes back in the output, byte for byte and in its order;
// the format chunk keeps its form; a chunk no longer true is left out with a note.
#include "app/AppFixture.h"
#include "app/render/Render.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace appfixture;

struct Chunk
{
    std::string id, body;

    bool operator== (const Chunk& o) const { return id == o.id && body == o.body; }
};

std::ostream& operator<< (std::ostream& os, const Chunk& c)
{
    os << "'" << c.id << "' (" << c.body.size() << " bytes";

    // A format chunk's fields, in hex.
    if (c.id == "fmt ")
        os << ": " << juce::String::toHexString (c.body.data(), (int) c.body.size()).toStdString();

    return os << ")";
}

std::string le (juce::uint64 v, int bytes)
{
    std::string s;

    for (int i = 0; i < bytes; ++i)
        s += (char) ((v >> (8 * i)) & 0xff);

    return s;
}

/** A file of `chunks` after a RIFF (or RF64) header, each padded to even length. */
juce::MemoryBlock wavOf (const std::vector<Chunk>& chunks, bool rf64 = false)
{
    std::string bytes;

    for (const auto& c : chunks)
    {
        const bool sizeInDs64 = rf64 && c.id == "data";
        bytes += c.id + le (sizeInDs64 ? 0xffffffffu : c.body.size(), 4) + c.body;

        if ((c.body.size() & 1) != 0)
            bytes += '\0';
    }

    if (rf64)
    {
        // The ds64 chunk the case gives first: its sizes filled in here.
        const auto dataSize = std::find_if (chunks.begin(), chunks.end(), [] (const Chunk& c) { return c.id == "data"; })->body.size();
        bytes.replace (8, 16, le (bytes.size() + 4, 8) + le (dataSize, 8));
    }

    const auto whole = std::string (rf64 ? "RF64" : "RIFF") + le (rf64 ? 0xffffffffu : bytes.size() + 4, 4) + "WAVE" + bytes;
    return { whole.data(), whole.size() };
}

/** The chunks of a WAV or RF64 file in order, walked to its end. */
std::vector<Chunk> chunksIn (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const std::string b (static_cast<const char*> (block.getData()), block.getSize());
    std::vector<Chunk> chunks;
    juce::uint64 rf64Data = 0;

    for (size_t at = 12; at + 8 <= b.size();)
    {
        Chunk c { b.substr (at, 4), {} };
        juce::uint64 size = juce::ByteOrder::littleEndianInt (b.data() + at + 4);

        if (c.id == "ds64")
            rf64Data = juce::ByteOrder::littleEndianInt64 (b.data() + at + 16);

        if (c.id == "data" && size == 0xffffffffu)
            size = rf64Data;

        c.body = b.substr (at + 8, (size_t) size);
        chunks.push_back (c);
        at += 8 + (size_t) size + (size & 1);
    }

    return chunks;
}

/** The chunks a render writes back as they were: all but the header's own (the format, the
    ds64 chunk and padding), and where the audio stands among them. A fact chunk of an RF64 file that leaves its count
    to the ds64 chunk (-1) counts the frames itself in a RIFF file. */
std::vector<Chunk> carried (const std::vector<Chunk>& chunks, const std::vector<std::string>& leftOut = {})
{
    std::vector<Chunk> kept;

    for (auto c : chunks)
        if (c.id != "fmt " && c.id != "ds64" && c.id != "JUNK"
            && std::find (leftOut.begin(), leftOut.end(), c.id) == leftOut.end())
        {
            if (c.id == "data")
                c.body.clear();

            if (c.id == "fact" && c.body.substr (0, 4) == le (0xffffffffu, 4))
                c.body.replace (0, 4, le (48000, 4));

            kept.push_back (c);
        }

    return kept;
}

const Chunk* find (const std::vector<Chunk>& chunks, const std::string& id)
{
    for (const auto& c : chunks)
        if (c.id == id)
            return &c;

    return nullptr;
}

/** A plain format chunk (PCM 1 or float 3), `extra` after its 16 bytes. */
Chunk plainFormat (int tag, int channels, int bits, const std::string& extra = {})
{
    const int align = channels * bits / 8;
    return { "fmt ", le ((juce::uint64) tag, 2) + le ((juce::uint64) channels, 2) + le (48000, 4) + le (48000u * (juce::uint64) align, 4)
                         + le ((juce::uint64) align, 2) + le ((juce::uint64) bits, 2) + extra };
}

/** An extensible format chunk of `container` bits a sample, `valid` of them valid. */
Chunk extensibleFormat (int subTag, int channels, int container, int valid, juce::uint32 mask)
{
    auto f = plainFormat (0xfffe, channels, container);
    f.body += le (22, 2) + le ((juce::uint64) valid, 2) + le (mask, 4) + le ((juce::uint64) subTag, 2)
              + std::string ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
    return f;
}

/** A second of a voice with a pop, as the samples of `channels` channels of `bits` (integers
    in the top `valid` bits, or 32-bit floats). */
Chunk audio (int channels, int bits, bool floating, int valid)
{
    const auto x = testsupport::voiceWithPops (48000.0, 1.0, { 0.4 }, 0.4f, 0.1f);
    std::string body;

    for (const float v : x)
        for (int ch = 0; ch < channels; ++ch)
        {
            if (floating)
            {
                juce::uint32 w;
                std::memcpy (&w, &v, 4);
                body += le (w, 4);
            }
            else
            {
                const auto top = (juce::int64) std::lround ((double) v * (double) ((1ll << (valid - 1)) - 1));
                body += le ((juce::uint64) top << (bits - valid), bits / 8); // two's complement, shifted up
            }
        }

    return { "data", body };
}

std::string bext (int version)
{
    // Description, originator, its reference, date, time, a time reference beyond 32 bits,
    // the version, a UMID, loudness fields (version 2), the reserved bytes, a coding history.
    std::string b = std::string ("Scene 4 take 2").append (256 - 14, '\0') + std::string ("Velmora").append (32 - 7, '\0')
                    + std::string ("VLM0001").append (32 - 7, '\0') + "2026-11-16" + "09:30:00" + le (4608000000ull, 8)
                    + le ((juce::uint64) version, 2) + std::string (64, '\x5a') + le (0xfe70, 2) + le (0x0050, 2) + le (0xffe2, 2)
                    + le (0xfe20, 2) + le (0xfe10, 2) + std::string (180, '\0') + "A=PCM,F=48000,W=24,M=mono\r\n";
    return b;
}

juce::File tool (const juce::StringArray& command, const juce::File& made)
{
    juce::ChildProcess p;
    auto c = command;
    c.add (made.getFullPathName());

    if (! p.start (c, 0))
        return {};

    p.waitForProcessToFinish (60000);
    return p.getExitCode() == 0 ? made : juce::File();
}
} // namespace

TEST (CarriedChunks, EveryChunkOfAWavComesBackAsItWasInItsOrder)
{
    TempDir tmp;
    const auto source = tmp.dir.getChildFile ("source.wav");
    writeAudio (source, { testsupport::voiceWithPops (48000.0, 1.0, { 0.4 }, 0.4f, 0.1f) }, 48000.0, 24);

    const std::string ixml = "<?xml version=\"1.0\"?><BWFXML><PROJECT>Harbour</PROJECT><SCENE>4</SCENE><TAKE>2</TAKE></BWFXML>";
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
    const std::string id3 = std::string ("ID3\x03\x00\x00\x00\x00\x00\x11TIT2\x00\x00\x00\x07\x00\x00\x00Take 2", 27);
    const std::string cart = "0101" + std::string ("Morning news").append (64 - 12, '\0') + std::string ("Ann").append (64 - 3, '\0')
                             + std::string (1024, ' ');

    struct Case
    {
        const char* what;
        std::vector<Chunk> chunks;      // hand-built; empty: made by `command`
        juce::StringArray command = {}; // a tool that writes the input, its file name last
        int bits = 0;                   // --bits; 0: the input's
        std::vector<std::string> leftOut = {}; // chunks that would no longer be true
        bool rf64 = false;
    };

    const auto pcm24 = audio (1, 24, false, 24);
    const Case cases[] = {
        { "a radio's cart, XMP, ID3 and axml before the audio, an odd chunk nobody knows and iXML after it",
          { plainFormat (1, 1, 24), { "cart", cart }, { "_PMX", xmp }, { "id3 ", id3 }, { "axml", "<ebuCore/>" }, pcm24,
            { "ZqX7", "odd" }, { "iXML", ixml } } },
        { "chunks in an odd order: INFO and cue points first, the format chunk after them",
          { { "LIST", std::string ("INFO", 4) + "INAM" + le (6, 4) + "Take2" + '\0' }, { "cue ", le (1, 4) + le (1, 4) + le (12000, 4)
            + "data" + le (0, 4) + le (0, 4) + le (12000, 4) }, plainFormat (1, 1, 24), pcm24, { "LIST", std::string ("adtl", 4) + "labl"
            + le (10, 4) + le (1, 4) + "slate" + '\0' } } },
        { "a bext chunk of version 2 with loudness fields", { plainFormat (1, 1, 24), { "bext", bext (2) }, pcm24 } },
        { "a fact chunk that stays true", { plainFormat (1, 1, 24), { "fact", le (48000, 4) }, pcm24 } },
        { "a fact chunk that counts what the file does not hold", { plainFormat (1, 1, 24), { "fact", le (96000, 4) }, pcm24 }, {}, 0, { "fact" } },
        { "24 valid bits in a 32-bit container", { extensibleFormat (1, 1, 32, 24, 0), audio (1, 32, false, 24) } },
        { "20 valid bits in a 24-bit container, a mask", { extensibleFormat (1, 1, 24, 20, 4), audio (1, 24, false, 20) } },
        { "a 32-bit float RF64 with a plain format chunk",
          { { "ds64", std::string (16, '\0') + le (48000, 8) + le (0, 4) }, plainFormat (3, 1, 32, le (0, 2)), { "fact", le (0xffffffffu, 4) }, audio (1, 32, true, 0) },
          {}, 0, {}, true },
        { "a plain format chunk with bytes after its fields, written at another depth",
          { plainFormat (1, 1, 24, le (0, 2)), { "smpl", std::string (36, '\x01') }, pcm24 }, {}, 16 },
        { "ffmpeg's broadcast WAV",
          {}, { "ffmpeg", "-v", "error", "-i", source.getFullPathName(), "-write_bext", "1", "-metadata", "description=Scene 4",
                "-metadata", "originator=Velmora", "-metadata", "time_reference=123456", "-c:a", "pcm_s24le" } },
        { "ffmpeg's float RF64, its fact chunk's count in the ds64 chunk",
          {}, { "ffmpeg", "-v", "error", "-i", source.getFullPathName(), "-rf64", "always", "-c:a", "pcm_f32le" } },
        { "ffmpeg's peak envelope, which the processed audio does not have",
          {}, { "ffmpeg", "-v", "error", "-i", source.getFullPathName(), "-write_peak", "on", "-c:a", "pcm_s16le" }, 0, { "levl" } },
        { "sox's extensible 24-bit WAV with a fact chunk", {}, { "sox", source.getFullPathName(), "-b", "24" } },
    };

    int made = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto in = tmp.dir.getChildFile ("take" + juce::String (++made) + ".wav");

        if (c.command.isEmpty())
        {
            const auto bytes = wavOf (c.chunks, c.rf64);
            ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));
        }
        else
        {
            ASSERT_EQ (tool (c.command, in), in) << "installed by scripts/deps.sh";
        }

        PlosiveProcessor p;
        std::atomic<juce::int64> done { 0 };
        const auto out = tmp.dir.getChildFile ("out" + juce::String (made) + ".wav");
        app::RenderOptions options;
        options.bits = c.bits;
        const auto result = app::renderFile (p, in, out, done, nullptr, options);
        ASSERT_EQ (result.error, "");

        // Every chunk but the header's own comes back byte for byte, in the input's order,
        // and nothing the input lacked.
        const auto before = chunksIn (in), after = chunksIn (out);
        EXPECT_EQ (carried (after), carried (before, c.leftOut));

        // A chunk left out is named.
        for (const auto& id : c.leftOut)
            EXPECT_TRUE (result.nameNote.contains ("its " + juce::String (id) + " chunk is left out")) << result.nameNote;

        if (c.leftOut.empty())
        {
            EXPECT_FALSE (result.nameNote.contains ("left out")) << result.nameNote;
        }

        // The format chunk is the input's where the depth is, in its form where it is not.
        const auto* fmtIn = find (before, "fmt ");
        const auto* fmtOut = find (after, "fmt ");
        ASSERT_NE (fmtIn, nullptr);
        ASSERT_NE (fmtOut, nullptr);

        if (c.bits == 0)
        {
            EXPECT_EQ (*fmtOut, *fmtIn);
        }
        else
        {
            EXPECT_EQ (fmtOut->body.size(), fmtIn->body.size());
            EXPECT_EQ (fmtOut->body.substr (0, 2), fmtIn->body.substr (0, 2));
            EXPECT_EQ (juce::ByteOrder::littleEndianShort (fmtOut->body.data() + 14), c.bits);
        }

        // The audio: the input's length, in the output's data chunk.
        const auto* data = find (after, "data");
        ASSERT_NE (data, nullptr);
        const auto bytesPerSample = (c.bits > 0 ? c.bits : juce::ByteOrder::littleEndianShort (fmtIn->body.data() + 14)) / 8;
        EXPECT_EQ (data->body.size(), 48000u * (size_t) bytesPerSample * juce::ByteOrder::littleEndianShort (fmtIn->body.data() + 2));

        // JUCE's reader reads what was written.
        const auto back = readAudio (out);
        ASSERT_FALSE (back.channels.empty());
        EXPECT_EQ (back.channels[0].size(), 48000u);

        // Bypassed at the input's depth, the audio comes back byte for byte.
        if (c.bits == 0)
        {
            PlosiveProcessor bypassed;
            testsupport::setPlain (bypassed, "bypass", 1.0f);
            const auto same = tmp.dir.getChildFile ("same" + juce::String (made) + ".wav");
            ASSERT_EQ (app::renderFile (bypassed, in, same, done).error, "");
            const auto sameChunks = chunksIn (same);
            const auto* sameData = find (sameChunks, "data");
            ASSERT_NE (sameData, nullptr);
            EXPECT_TRUE (sameData->body == find (before, "data")->body);
        }
    }
}

// A damaged file is no harm: a second format chunk too short for its fields, or one of no
// bytes, is written anew; a data chunk before the one read as the audio is left out, named.
TEST (CarriedChunks, ADamagedFilesShortFormatChunkAndSecondDataChunkDoNoHarm)
{
    TempDir tmp;
    const auto pcm = audio (1, 16, false, 16);
    const std::vector<std::pair<const char*, std::vector<Chunk>>> cases {
        { "a second format chunk of 2 bytes", { plainFormat (1, 1, 16), { "fmt ", le (1, 2) }, pcm } },
        { "a second format chunk of no bytes", { plainFormat (1, 1, 16), { "fmt ", "" }, pcm } },
        { "a data chunk before the audio's", { plainFormat (1, 1, 16), { "data", "abcd" }, { "ZqX7", "odd" }, pcm } },
    };

    for (const auto& [what, chunks] : cases)
    {
        SCOPED_TRACE (what);
        const auto in = tmp.dir.getChildFile ("damaged.wav");
        const auto bytes = wavOf (chunks);
        ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));

        PlosiveProcessor p;
        testsupport::setPlain (p, "bypass", 1.0f);
        std::atomic<juce::int64> done { 0 };
        const auto out = tmp.dir.getChildFile ("out.wav");
        const auto result = app::renderFile (p, in, out, done);
        ASSERT_EQ (result.error, "");

        // One data chunk, the audio's, bypassed byte for byte; every format chunk whole.
        const auto after = chunksIn (out);
        EXPECT_EQ (std::count_if (after.begin(), after.end(), [] (const Chunk& c) { return c.id == "data"; }), 1);
        ASSERT_NE (find (after, "data"), nullptr);
        EXPECT_TRUE (find (after, "data")->body == pcm.body);

        for (const auto& c : after)
            EXPECT_TRUE (c.id != "fmt " || c.body.size() >= 16) << c;

        EXPECT_EQ (juce::String (what).contains ("data chunk"), result.nameNote.contains ("a data chunk of 4 bytes")) << result.nameNote;
    }
}

namespace
{
std::string be (juce::uint64 v, int bytes)
{
    std::string s;

    for (int i = bytes - 1; i >= 0; --i)
        s += (char) ((v >> (8 * i)) & 0xff);

    return s;
}

/** An AIFF file of `chunks`, each padded to even length. */
juce::MemoryBlock aiffOf (const std::vector<Chunk>& chunks)
{
    std::string bytes = "AIFF";

    for (const auto& c : chunks)
    {
        bytes += c.id + be (c.body.size(), 4) + c.body;

        if ((c.body.size() & 1) != 0)
            bytes += '\0';
    }

    const auto whole = "FORM" + be (bytes.size(), 4) + bytes;
    return { whole.data(), whole.size() };
}

/** The chunks of an AIFF or AIFF-C file in order. */
std::vector<Chunk> aiffChunksIn (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const std::string b (static_cast<const char*> (block.getData()), block.getSize());
    std::vector<Chunk> chunks;

    for (size_t at = 12; at + 8 <= b.size();)
    {
        const auto size = (size_t) juce::ByteOrder::bigEndianInt (b.data() + at + 4);
        chunks.push_back ({ b.substr (at, 4), b.substr (at + 8, size) });
        at += 8 + size + (size & 1);
    }

    return chunks;
}

/** All but the chunks an AIFF output writes for itself. */
std::vector<Chunk> carriedAiff (const std::vector<Chunk>& chunks)
{
    std::vector<Chunk> kept;

    for (const auto& c : chunks)
        if (c.id != "COMM" && c.id != "SSND" && c.id != "FVER")
            kept.push_back (c);

    return kept;
}
} // namespace

TEST (CarriedChunks, AnAiffsMarkersNamesAndCommentsComeBackAsTheyWere)
{
    TempDir tmp;
    const auto source = tmp.dir.getChildFile ("source.wav");
    const auto x = testsupport::voiceWithPops (48000.0, 1.0, { 0.4 }, 0.4f, 0.1f);
    writeAudio (source, { x }, 48000.0, 16);

    std::string sound = be (0, 4) + be (0, 4);

    for (const float v : x)
        sound += be ((juce::uint64) (juce::uint16) (juce::int16) std::lround (v * 32767.0f), 2);

    // Markers: "Start" (a Pascal string of even length with its count, no pad byte) and
    // "Chorus" (odd: a pad byte).
    const std::string marks = be (2, 2) + be (1, 2) + be (12000, 4) + "\x05Start" + be (2, 2) + be (30000, 4) + "\x06" "Chorus" + '\0';
    const std::vector<Chunk> handMade {
        { "COMM", be (1, 2) + be (48000, 4) + be (16, 2) + std::string ("\x40\x0e\xbb\x80\0\0\0\0\0\0", 10) },
        { "MARK", marks }, { "NAME", "Episode 12" }, { "AUTH", "Ann" }, { "(c) ", "2026 Harbour" }, { "ANNO", "Take 2, boom" },
        { "APPL", "Zq7xdata" }, { "SSND", sound }, { "ANNO", "written after the sound" },
    };

    struct Case { const char* what; juce::StringArray command; };
    const Case cases[] = {
        { "hand-built: markers, name, author, copyright, annotations, an application's chunk", {} },
        { "ffmpeg's: name, author, copyright, annotation and an ID3 tag after the sound",
          { "ffmpeg", "-v", "error", "-i", source.getFullPathName(), "-metadata", "title=Episode 12", "-metadata", "author=Ann",
            "-metadata", "copyright=2026 Harbour", "-metadata", "comment=Take 2", "-write_id3v2", "1", "-c:a", "pcm_s16be" } },
    };

    int made = 0;

    for (const auto& c : cases)
        for (const char* ending : { ".aiff", ".aifc" })
        {
            SCOPED_TRACE (juce::String (c.what) + ", written as " + ending);
            const auto in = tmp.dir.getChildFile ("take" + juce::String (++made) + ".aiff");

            if (c.command.isEmpty())
            {
                const auto bytes = aiffOf (handMade);
                ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));
            }
            else
            {
                ASSERT_EQ (tool (c.command, in), in) << "installed by scripts/deps.sh";
            }

            PlosiveProcessor p;
            std::atomic<juce::int64> done { 0 };
            const auto out = tmp.dir.getChildFile ("out" + juce::String (made) + ending);
            const auto result = app::renderFile (p, in, out, done);
            ASSERT_EQ (result.error, "");
            EXPECT_FALSE (result.nameNote.contains ("left out")) << result.nameNote;

            // Every chunk but the header's own comes back byte for byte, in the input's order,
            // and nothing the input lacked (the output holds them before its sound).
            const auto before = aiffChunksIn (in), after = aiffChunksIn (out);
            EXPECT_EQ (carriedAiff (after), carriedAiff (before));

            // JUCE's reader (by content: it takes no .aifc name) reads the sound, and the
            // markers' names as they were.
            const std::unique_ptr<juce::AudioFormatReader> reader (
                juce::AiffAudioFormat().createReaderFor (out.createInputStream().release(), true));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->numChannels, 1u);
            EXPECT_EQ (reader->lengthInSamples, (juce::int64) x.size());

            if (c.command.isEmpty())
            {
                EXPECT_EQ (reader->metadataValues["CueLabel0Text"], "Start");
                EXPECT_EQ (reader->metadataValues["Cue1Offset"], "30000");
            }
        }
}
