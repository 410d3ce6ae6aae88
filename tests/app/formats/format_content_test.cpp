// Files read as what they hold: 64-bit float WAV, AIFF-C, names that say another format, and
// the speaker layouts FLAC and Ogg Vorbis define for their channel counts.
#include "app/AppFixture.h"
#include "app/render/InputFile.h"
#include "app/render/Render.h"
#include "app/formats/SpeakerLayouts.h"
#include "app/formats/WavChunks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using namespace appfixture;

constexpr double kRate = 48000.0;

/** Runs a tool from Debian (installed by scripts/deps.sh); true when it succeeded. */
bool run (const juce::StringArray& command)
{
    juce::ChildProcess tool;
    return tool.start (command, 0) && tool.waitForProcessToFinish (60000) && tool.getExitCode() == 0;
}

app::RenderResult render (const juce::File& in, const juce::File& out, bool bypass = false)
{
    PlosiveProcessor p;
    app::Settings settings;
    if (bypass)
        settings["bypass"] = 1.0f;
    app::applySettings (p, settings);
    std::atomic<juce::int64> frames { 0 };
    return app::renderFile (p, in, out, frames);
}

/** A plain or extensible WAV file of 64-bit floats. */
void writeFloat64Wav (const juce::File& file, const std::vector<std::vector<double>>& channels, bool extensible)
{
    const auto n = channels.front().size();
    const auto count = (int) channels.size();
    juce::MemoryOutputStream fmt;
    fmt.writeShort ((short) (extensible ? 0xfffe : 3));
    fmt.writeShort ((short) count);
    fmt.writeInt ((int) kRate);
    fmt.writeInt ((int) kRate * 8 * count);
    fmt.writeShort ((short) (8 * count));
    fmt.writeShort (64);

    if (extensible)
    {
        static const juce::uint8 floatGuid[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        fmt.writeShort (22);
        fmt.writeShort (64);
        fmt.writeInt (count == 2 ? 3 : 0);
        fmt.write (floatGuid, 16);
    }

    juce::MemoryOutputStream data;

    for (size_t i = 0; i < n; ++i)
        for (const auto& ch : channels)
            data.writeDouble (ch[i]);

    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    out.write ("RIFF", 4);
    out.writeInt ((int) (4 + 8 + fmt.getDataSize() + 8 + data.getDataSize()));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt ((int) fmt.getDataSize());
    out << fmt.getMemoryBlock();
    out.write ("data", 4);
    out.writeInt ((int) data.getDataSize());
    out << data.getMemoryBlock();
}

/** The raw 32-bit floats of a WAV file written by the renderer, channel by channel. */
std::vector<std::vector<float>> rawFloats (const juce::File& wav, int channels)
{
    const auto span = app::wavData (wav);
    std::vector<std::vector<float>> out ((size_t) channels);

    if (! span.has_value())
        return out;

    juce::MemoryBlock bytes;
    wav.loadFileAsData (bytes);
    // Chunks are aligned to two bytes only: the samples are copied out, not read in place.
    const auto* x = static_cast<const char*> (bytes.getData()) + span->first;

    for (juce::int64 i = 0; i < span->second / 4; ++i)
    {
        float v;
        std::memcpy (&v, x + 4 * i, 4);
        out[(size_t) (i % channels)].push_back (v);
    }

    return out;
}

/** A file's channels as the renderer reads it (JUCE's format manager knows no .aifc). */
std::vector<std::vector<float>> readAsRendererDoes (const juce::File& file)
{
    const auto reader = app::readerFor (file);
    std::vector<std::vector<float>> channels;

    if (reader == nullptr)
        return channels;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        channels.emplace_back (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());

    return channels;
}

juce::MemoryBlock bytesOf (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}
} // namespace

// A WAV file of 64-bit floats is read; written as 32-bit float with a note, each sample the
// nearest float to the file's (a bypass gives exactly that), processed as that float file is.
TEST (Formats, A64BitFloatWavIsReadAndWrittenAs32BitFloat)
{
    TempDir tmp;
    const auto voice = testsupport::voiceWithPops (kRate, 1.5, { 0.5, 1.1 }, 0.4f, 0.05f);
    std::vector<std::vector<double>> channels (2);
    std::vector<std::vector<float>> asFloats (2);

    for (size_t i = 0; i < voice.size(); ++i)
        for (size_t ch = 0; ch < 2; ++ch)
        {
            // Bits below a float's, which only the nearest float keeps track of.
            channels[ch].push_back ((double) voice[i] * (ch == 0 ? 1.0 : 0.7) + 1.0e-9 * std::sin ((double) i));
            asFloats[ch].push_back ((float) channels[ch].back());
        }

    writeAudio (tmp.dir.getChildFile ("f32.wav"), asFloats, kRate, 32);
    ASSERT_EQ (render (tmp.dir.getChildFile ("f32.wav"), tmp.dir.getChildFile ("f32_out.wav")).error, "");
    const auto fromFloats = rawFloats (tmp.dir.getChildFile ("f32_out.wav"), 2);

    for (const bool extensible : { false, true })
    {
        SCOPED_TRACE (extensible ? "extensible" : "plain");
        const auto in = tmp.dir.getChildFile ("f64.wav");
        writeFloat64Wav (in, channels, extensible);

        const auto processed = render (in, tmp.dir.getChildFile ("out.wav"));
        ASSERT_EQ (processed.error, "");
        EXPECT_TRUE (processed.narrowedFrom64);
        EXPECT_EQ (processed.outputBits, 32);
        EXPECT_FALSE (processed.outputInteger);
        EXPECT_EQ (processed.bursts.size(), 2u);
        EXPECT_TRUE (rawFloats (tmp.dir.getChildFile ("out.wav"), 2) == fromFloats);

        ASSERT_EQ (render (in, tmp.dir.getChildFile ("bypassed.wav"), true).error, "");
        EXPECT_TRUE (rawFloats (tmp.dir.getChildFile ("bypassed.wav"), 2) == asFloats);
    }

    // As RF64, from ffmpeg, the same.
    const auto rf64 = tmp.dir.getChildFile ("rf64.wav");
    ASSERT_TRUE (run ({ "ffmpeg", "-loglevel", "error", "-y", "-i", tmp.dir.getChildFile ("f64.wav").getFullPathName(), "-c:a",
                        "pcm_f64le", "-rf64", "always", rf64.getFullPathName() })) << "ffmpeg is installed by scripts/deps.sh";
    // Its sizes are in the ds64 chunk: the whole file is read, and nothing is said to be cut.
    const auto fromRf64 = render (rf64, tmp.dir.getChildFile ("rf64_out.wav"), true);
    ASSERT_EQ (fromRf64.error, "");
    EXPECT_FALSE (fromRf64.cutShort()) << "promised " << fromRf64.promisedSeconds << " s, read " << fromRf64.seconds << " s";
    EXPECT_EQ (fromRf64.seconds, (double) voice.size() / kRate);
    EXPECT_TRUE (rawFloats (tmp.dir.getChildFile ("rf64_out.wav"), 2) == asFloats);

    // Cut short: what it holds, and said to be cut.
    const auto whole = bytesOf (tmp.dir.getChildFile ("f64.wav"));
    ASSERT_TRUE (tmp.dir.getChildFile ("cut.wav").replaceWithData (whole.getData(), whole.getSize() / 2 + 3));
    const auto cut = render (tmp.dir.getChildFile ("cut.wav"), tmp.dir.getChildFile ("cut_out.wav"));
    ASSERT_EQ (cut.error, "");
    EXPECT_TRUE (cut.cutShort());
    EXPECT_NEAR (cut.seconds, 0.75, 0.01);
}

// Uncompressed AIFF-C (NONE, sowt) is read and written as AIFF-C; a compressed one is decoded.
TEST (Formats, AifcIsReadAndWrittenAndACompressedOneIsDecoded)
{
    TempDir tmp;
    const auto voice = testsupport::voiceWithPops (kRate, 1.0, { 0.4 }, 0.4f, 0.05f);
    const auto wav = tmp.dir.getChildFile ("v.wav");
    writeAudio (wav, { voice, voice }, kRate, 16);
    ASSERT_EQ (render (wav, tmp.dir.getChildFile ("v_out.wav")).error, "");
    const auto expected = readAudio (tmp.dir.getChildFile ("v_out.wav")).channels;

    const auto none = tmp.dir.getChildFile ("none.aifc"), sowt = tmp.dir.getChildFile ("sowt.aifc");
    ASSERT_TRUE (run ({ "sox", wav.getFullPathName(), none.getFullPathName() })) << "sox is installed by scripts/deps.sh";
    ASSERT_TRUE (run ({ "ffmpeg", "-loglevel", "error", "-y", "-i", wav.getFullPathName(), "-c:a", "pcm_s16le", "-f", "aiff",
                        sowt.getFullPathName() }));

    for (const auto& in : { none, sowt })
    {
        SCOPED_TRACE (in.getFileName());
        const auto out = tmp.dir.getChildFile (in.getFileNameWithoutExtension() + "_out.aifc");
        const auto result = render (in, out);
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (result.nameNote, "");

        // An AIFF-C file: FORM AIFC, FVER, COMM with the compression NONE, then the audio.
        const auto bytes = bytesOf (out);
        const auto* b = static_cast<const char*> (bytes.getData());
        ASSERT_GT (bytes.getSize(), 70u);
        EXPECT_EQ (std::memcmp (b, "FORM", 4), 0);
        EXPECT_EQ ((size_t) juce::ByteOrder::bigEndianInt (b + 4) + 8, bytes.getSize());
        EXPECT_EQ (std::memcmp (b + 8, "AIFCFVER", 8), 0);
        EXPECT_EQ (std::memcmp (b + 24, "COMM", 4), 0);
        EXPECT_EQ (std::memcmp (b + 50, "NONE", 4), 0);
        EXPECT_EQ (readAsRendererDoes (out), expected);
        EXPECT_TRUE (run ({ "sox", out.getFullPathName(), "-n", "stat" })) << "sox reads it";
    }

    const auto ulaw = tmp.dir.getChildFile ("ulaw.aifc");
    ASSERT_TRUE (run ({ "ffmpeg", "-loglevel", "error", "-y", "-i", wav.getFullPathName(), "-c:a", "pcm_mulaw", "-f", "aiff",
                        ulaw.getFullPathName() }));
    // A compressed one is decoded by ffmpeg and written as 16-bit PCM, whole, with a note.
    const auto decoded = render (ulaw, tmp.dir.getChildFile ("ulaw_out.wav"));
    EXPECT_EQ (decoded.error, "");
    EXPECT_TRUE (decoded.nameNote.contains ("decoded and written as 16-bit PCM")) << decoded.nameNote;
    const auto written = readAudio (tmp.dir.getChildFile ("ulaw_out.wav"));
    EXPECT_EQ (written.bits, 16);
    EXPECT_EQ (written.channels[0].size(), readAudio (wav).channels[0].size());
}

// A file is read as what it holds, whatever its name's ending says, and the note says when
// the two disagree.
TEST (Formats, AFilesContentNotItsNameSaysItsFormat)
{
    TempDir tmp;
    const auto voice = testsupport::voiceWithPops (kRate, 1.0, { 0.4 }, 0.4f, 0.05f);
    writeAudio (tmp.dir.getChildFile ("take.wav"), { voice }, kRate, 16);
    writeAudio (tmp.dir.getChildFile ("take.flac"), { voice }, kRate, 16);
    const auto copy = [&tmp] (const char* from, const char* to)
    { return tmp.dir.getChildFile (from).copyFileTo (tmp.dir.getChildFile (to)); };
    ASSERT_TRUE (copy ("take.wav", "wav.mp3") && copy ("take.wav", "wav.flac") && copy ("take.flac", "flac.wav")
                 && copy ("take.flac", "flac.aiff") && copy ("take.wav", "wav.m4a"));

    // A FLAC stream behind an ID3v2 tag (a title frame), as some taggers leave it.
    {
        juce::MemoryOutputStream tagged;
        const char frame[] = "TIT2\0\0\0\x05\0\0\x03Take";
        tagged.write ("ID3\x03\0\0\0\0\0", 9); // version 3, no flags, and the size's first three bytes
        tagged.writeByte ((char) (sizeof (frame) - 1));
        tagged.write (frame, sizeof (frame) - 1);
        tagged << bytesOf (tmp.dir.getChildFile ("take.flac"));
        ASSERT_TRUE (tmp.dir.getChildFile ("id3.flac").replaceWithData (tagged.getData(), tagged.getDataSize()));
    }

    struct Case { const char* name; const char* note; };
    const Case cases[] = { { "take.wav", "" },
                           { "take.flac", "" },
                           { "wav.mp3", "a WAV file, though its name ends in .mp3; read as what it holds" },
                           { "wav.flac", "a WAV file, though its name ends in .flac; read as what it holds" },
                           { "flac.wav", "a FLAC file, though its name ends in .wav; read as what it holds" },
                           { "flac.aiff", "a FLAC file, though its name ends in .aiff; read as what it holds" },
                           { "wav.m4a", "a WAV file, though its name ends in .m4a; read as what it holds" },
                           { "id3.flac", "" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = render (tmp.dir.getChildFile (c.name), tmp.dir.getChildFile ("out.wav"));
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (result.nameNote, c.note);
        EXPECT_EQ (result.bursts.size(), 1u);
    }
}

// Six channels: FLAC and Ogg Vorbis define 5.1 for them (the LFE fourth in FLAC, sixth in
// Vorbis), which is processed as a WAV file's mask is (the LFE passes through) and written
// into the output's header; an AIFF file defines none, and all six are voices.
TEST (Formats, SixChannelsAreTheLayoutTheirFormatDefines)
{
    TempDir tmp;
    const double seconds = 1.5;
    std::vector<std::vector<float>> sources;

    // Each channel its own tone, and pops on every one: the LFE's must pass through.
    for (int ch = 0; ch < 6; ++ch)
    {
        auto x = testsupport::voiceWithPops (kRate, seconds, { 0.3 + 0.15 * ch }, 0.4f, 0.0f);

        for (size_t i = 0; i < x.size(); ++i)
            x[i] += 0.05f * (float) std::sin (juce::MathConstants<double>::twoPi * (300.0 + 170.0 * ch) * (double) i / kRate);

        sources.push_back (x);
    }

    const auto wav = tmp.dir.getChildFile ("six.wav");
    writeAudio (wav, sources, kRate, 24);

    const auto flac = tmp.dir.getChildFile ("six.flac"), aiff = tmp.dir.getChildFile ("six.aiff"), ogg = tmp.dir.getChildFile ("six.ogg");
    ASSERT_TRUE (run ({ "sox", wav.getFullPathName(), flac.getFullPathName() })) << "sox is installed by scripts/deps.sh";
    ASSERT_TRUE (run ({ "sox", wav.getFullPathName(), aiff.getFullPathName() }));
    ASSERT_TRUE (run ({ "oggenc", "-Q", "-q", "8", wav.getFullPathName(), "-o", ogg.getFullPathName() }));

    // The tone each output channel holds most of, as a channel of the source.
    const auto sourceOf = [&] (const std::vector<float>& x)
    {
        int best = -1;
        double most = 0.0;

        for (int ch = 0; ch < 6; ++ch)
        {
            double c = 0.0, s = 0.0;

            for (size_t i = 0; i < x.size(); ++i)
            {
                const double phase = juce::MathConstants<double>::twoPi * (300.0 + 170.0 * ch) * (double) i / kRate;
                c += x[i] * std::cos (phase);
                s += x[i] * std::sin (phase);
            }

            if (c * c + s * s > most)
            {
                most = c * c + s * s;
                best = ch;
            }
        }

        return best;
    };

    struct Case { juce::File in; const char* passed; juce::uint32 mask; };

    for (const auto& c : { Case { flac, "4 (Lfe)", 0x3f }, Case { ogg, "4 (Lfe)", 0x3f }, Case { aiff, "", 0 } })
    {
        SCOPED_TRACE (c.in.getFileName());
        const auto out = tmp.dir.getChildFile ("out.wav");
        const auto result = render (c.in, out);
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (result.passedChannels, c.passed);
        EXPECT_EQ (app::wavChannelMask (out), c.mask);

        // Read in a WAV file's order: the LFE's tone, and every other, where the source had it.
        const auto written = readAudio (out).channels;
        ASSERT_EQ (written.size(), 6u);

        for (int ch = 0; ch < 6; ++ch)
            EXPECT_EQ (sourceOf (written[(size_t) ch]), ch) << "channel " << ch + 1;

        // A FLAC file's LFE comes out as it went in, bit for bit.
        if (c.in == flac)
        {
            EXPECT_EQ (written[3], readAudio (flac).channels[3]);
        }
    }
}

// A FLAC file's channel mask tag, as ffmpeg and flac write it, behind an ID3v2 tag too; a
// value that is no mask leaves the format's own layout.
TEST (Formats, AFlacsChannelMaskTagIsReadWhereverItStands)
{
    TempDir tmp;
    const auto wav = tmp.dir.getChildFile ("six.wav");
    std::vector<std::vector<float>> channels (6, testsupport::noise (4800, 0.1f));
    writeAudio (wav, channels, kRate, 16);

    struct Case { const char* tag; std::optional<juce::uint32> mask; bool id3; };
    const Case cases[] = {
        { nullptr, std::nullopt, false }, { "0x33", 0x33u, false }, { "0x33", 0x33u, true },
        { "51", 51u, false }, { "front", std::nullopt, false }, { "0x", std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tag != nullptr ? c.tag : "no tag") + (c.id3 ? ", behind an ID3v2 tag" : ""));
        const auto flac = tmp.dir.getNonexistentChildFile ("tagged", ".flac");

        // JUCE's FLAC writer writes no tags; ffmpeg writes the tag it is given.
        if (c.tag == nullptr)
            writeAudio (flac, channels, kRate, 16);
        else
            ASSERT_TRUE (run ({ "ffmpeg", "-v", "error", "-i", wav.getFullPathName(), "-metadata",
                                juce::String ("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=") + c.tag, flac.getFullPathName() }))
                << "ffmpeg is installed by scripts/deps.sh";

        if (c.id3)
        {
            // An ID3v2.4 header with 20 bytes of padding in front of the stream.
            juce::MemoryBlock tagged;
            const juce::uint8 header[10] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20 };
            tagged.append (header, sizeof (header));
            tagged.append (juce::MemoryBlock (20, true).getData(), 20);
            juce::MemoryBlock stream;
            ASSERT_TRUE (flac.loadFileAsData (stream));
            tagged.append (stream.getData(), stream.getSize());
            ASSERT_TRUE (flac.replaceWithData (tagged.getData(), tagged.getSize()));
        }

        EXPECT_EQ (app::flacMaskTag (flac), c.mask);
    }

    // Rendered: a tag's side speakers are the output's; a tag that names eight speakers for six
    // channels leaves FLAC's own 5.1, whose LFE passes through.
    struct Render { const char* tag; juce::uint32 mask; };

    for (const auto& c : { Render { "0x60F", 0x60fu }, Render { "0x63F", 0x3fu } })
    {
        SCOPED_TRACE (c.tag);
        const auto flac = tmp.dir.getNonexistentChildFile ("tagged", ".flac"), out = tmp.dir.getNonexistentChildFile ("out", ".wav");
        ASSERT_TRUE (run ({ "ffmpeg", "-v", "error", "-i", wav.getFullPathName(), "-metadata",
                            juce::String ("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=") + c.tag, flac.getFullPathName() }));
        const auto result = render (flac, out);
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (app::wavChannelMask (out), c.mask);
        EXPECT_TRUE (result.passedChannels.startsWith ("4 (Lfe)")) << result.passedChannels;
    }
}

// Every format the content can name is one this build reads (Opus where it has libopusfile),
// so that a file told by its content is never refused as a format not read.
TEST (Formats, EveryFormatTheContentNamesIsReadOrRefusedByName)
{
    for (const char* format : { "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", "MP3 file" })
        EXPECT_TRUE (app::readsFormat (format)) << format;

#if DABRELLE_OPUS
    EXPECT_TRUE (app::readsFormat ("Opus file"));
#else
    EXPECT_FALSE (app::readsFormat ("Opus file"));
#endif
    EXPECT_FALSE (app::readsFormat ({}));
    EXPECT_FALSE (app::readsFormat ("AAC file"));
}
