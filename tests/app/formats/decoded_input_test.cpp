// Files as users have them, made by ffmpeg from a WAV of speech with pops: each read through
// the ffmpeg program lines up with its source, its pops are found as in the WAV, and a
// lossless one bypassed comes out sample for sample. And WAV forms from real devices, built
// by hand: plain 12 and 20-bit files, a recorder's data size of 0, a pipe's 0xFFFFFFFF.
#include "app/AppFixture.h"
#include "app/render/InputFile.h"
#include "app/render/Render.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace appfixture;

// Runs a command to its end and tells success by an exit code of 0; a program that can't be
// started gives false. Callers wrap it in ASSERT_TRUE, since without the file it makes the rest of
// the test means nothing.
bool run (const juce::StringArray& command)
{
    juce::ChildProcess tool;

    // Flags of 0 capture neither output stream, so the tool can't stall on a pipe that nobody
    // reads.
    if (! tool.start (command, 0))
        return false;

    tool.waitForProcessToFinish (60000);
    return tool.getExitCode() == 0;
}

/** What ffmpeg decodes of `file`'s first audio stream, channel 0, as floats of its
    32-bit integers: the samples a lossless source holds. */
std::vector<float> ffmpegDecode (const juce::File& file, int channels)
{
    // An ffmpeg that can't be started gives an empty vector, which the callers' size checks turn
    // into a failure.
    juce::ChildProcess ffmpeg;
    std::vector<float> x;

    if (! ffmpeg.start (juce::StringArray { "ffmpeg", "-v", "error", "-i", file.getFullPathName(), "-map", "0:a:0", "-f", "s32le", "-" },
                        juce::ChildProcess::wantStdOut))
        return x;

    juce::MemoryOutputStream all;

    // Reads until ffmpeg closes its output, since one read may return only part of the stream.
    for (char piece[65536];;)
    {
        const int n = ffmpeg.readProcessOutput (piece, (int) sizeof (piece));

        if (n <= 0)
            break;

        all.write (piece, (size_t) n);
    }

    // The bytes are s32le, so reading them in place as int32 relies on a little-endian host.
    const auto* v = static_cast<const juce::int32*> (all.getData());

    // Steps one interleaved frame at a time and drops a partial last frame: with 2 channels and 7
    // words, i takes 0, 2 and 4, and 6 + 2 > 7 ends the loop. Samples of up to 24 bits survive the
    // conversion to float exactly: a 24-bit value of 1 arrives as 256 and becomes 2^-23.
    for (size_t i = 0; i + (size_t) channels <= all.getDataSize() / 4; i += (size_t) channels)
        x.push_back ((float) ((double) v[i] / 2147483648.0));

    return x;
}

/** The lag, within ±1200 samples (more than an AAC encoder's priming of 1024), at which `y`
    best matches `x`, over the first second. */
int bestLag (const std::vector<float>& x, const std::vector<float>& y)
{
    // A positive lag means `y` is late: a decoder that left AAC's priming in would show as 1024.
    // When the signals are too short to compare, every sum is 0 and the first lag tried, -1200,
    // wins, so such input can't pass for aligned.
    int lag = 9999;
    double best = -1.0;

    for (int l = -1200; l <= 1200; ++l)
    {
        double sum = 0.0;

        // The margin of 1300 at both ends is wider than the largest lag, so i + l stays inside
        // `y`: at the start it is at least 1300 - 1200 = 100, and at the end i + 1200 is still
        // below the shorter size.
        for (size_t i = 1300; i < 48000 && i + 1300 < std::min (x.size(), y.size()); ++i)
            sum += (double) x[i] * y[(size_t) ((std::ptrdiff_t) i + l)];

        if (sum > best)
        {
            best = sum;
            lag = l;
        }
    }

    return lag;
}

app::RenderResult render (const juce::File& in, const juce::File& out, bool bypass, app::RenderOptions options = {})
{
    // A new processor for each render, so nothing kept from one file can affect the next.
    PlosiveProcessor p;

    if (bypass)
        testsupport::setPlain (p, "bypass", 1.0f);

    std::atomic<juce::int64> frames { 0 };
    return app::renderFile (p, in, out, frames, nullptr, options);
}

// The tests compare burst counts with this list's size, and each entry must lie within the 3
// seconds sourceVoice asks for.
const std::vector<double> kPops { 0.5, 1.3, 2.2 };

// 3 seconds at 48000 Hz make 144000 samples. The warnings expected in the recorder test spell out
// both figures, so a new length or rate here must be changed there too.
std::vector<float> sourceVoice()
{
    return testsupport::voiceWithPops (48000.0, 3.0, kPops, 0.4f, 0.1f);
}
} // namespace

// Each file is rendered twice: once processed, to count its pops, and once bypassed, so that any
// difference in length, position or sample values comes from reading and writing rather than from
// the processing.
TEST (DecodedInput, EachFormatFfmpegWritesLinesUpWithItsSourceAndKeepsItsPops)
{
    struct Case
    {
        const char* name;
        const char* file;
        juce::StringArray codec; // ffmpeg's options for the file
        int bits;                // the output's depth
        bool exact;              // bypassed, the output is ffmpeg's decode sample for sample
        bool longer = false;     // ADPCM's last block is padded, and ffmpeg's fact chunk counts it
    };

    // The lossy AAC and Opus files are expected at 24 bits, while A-law, mu-law and ADPCM, which
    // store 8 bits or fewer a sample, are expected at 16. Only the rows marked exact are compared
    // sample for sample; the others are held to length and alignment.
    const Case cases[] = {
        { "AAC in M4A", "take.m4a", { "-c:a", "aac", "-b:a", "192k" }, 24, false },
        { "AAC in MP4", "take.mp4", { "-c:a", "aac", "-b:a", "192k" }, 24, false },
        { "AAC in 3GP", "take.3gp", { "-c:a", "aac", "-b:a", "128k" }, 24, false },
        { "ALAC in M4A, 24-bit", "alac.m4a", { "-c:a", "alac" }, 24, true },
        { "ALAC in CAF, 16-bit", "alac.caf", { "-c:a", "alac", "-sample_fmt", "s16p" }, 16, true },
        { "PCM in CAF", "pcm.caf", { "-c:a", "pcm_s24le" }, 24, true },
        { "PCM in MOV", "pcm.mov", { "-c:a", "pcm_s24le" }, 24, true },
        { "float in W64", "float.w64", { "-c:a", "pcm_f32le" }, 32, true },
        { "W64, 24-bit", "take.w64", { "-c:a", "pcm_s24le" }, 24, true },
        { "FLAC in MKA", "flac.mka", { "-c:a", "flac" }, 24, true },
        { "Opus in MKV", "opus.mkv", { "-c:a", "libopus" }, 24, false },
        { "Opus in WebM", "opus.webm", { "-c:a", "libopus" }, 24, false },
        { "A-law WAV", "alaw.wav", { "-c:a", "pcm_alaw" }, 16, true },
        { "mu-law WAV", "mulaw.wav", { "-c:a", "pcm_mulaw" }, 16, true },
        { "IMA ADPCM WAV", "ima.wav", { "-c:a", "adpcm_ima_wav" }, 16, true, true },
        { "MS ADPCM WAV", "ms.wav", { "-c:a", "adpcm_ms" }, 16, true, true },
    };

    TempDir tmp;
    const auto voice = sourceVoice();
    const auto source = tmp.dir.getChildFile ("source.wav");
    writeAudio (source, { voice }, 48000.0, 24);
    const auto fromWav = render (source, tmp.dir.getChildFile ("source_out.wav"), false);
    ASSERT_EQ (fromWav.error, "");
    // Ties the WAV's own count to the pops put in, so the comparison in the loop can't pass with
    // both sides finding none.
    ASSERT_EQ (fromWav.bursts.size(), kPops.size());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = tmp.dir.getChildFile (c.file);
        juce::StringArray make { "ffmpeg", "-v", "error", "-y", "-i", source.getFullPathName() };
        // The codec options go after the input and before the output name, because ffmpeg applies
        // options to the file that follows them.
        make.addArray (c.codec);
        make.add (file.getFullPathName());
        ASSERT_TRUE (run (make));

        const auto processed = render (file, tmp.dir.getChildFile ("processed.wav"), false);
        ASSERT_EQ (processed.error, "");
        EXPECT_FALSE (processed.cutShort());
        EXPECT_EQ (processed.bursts.size(), fromWav.bursts.size());

        const auto bypassedFile = tmp.dir.getChildFile ("bypassed.wav");
        ASSERT_EQ (render (file, bypassedFile, true).error, "");
        const auto bypassed = readAudio (bypassedFile);
        EXPECT_EQ (bypassed.bits, c.bits);
        EXPECT_EQ (bypassed.sampleRate, 48000.0);
        ASSERT_EQ (bypassed.channels.size(), 1u);
        const auto& out = bypassed.channels[0];

        // Padded ADPCM gets only a lower bound here; its exact length is still held to ffmpeg's
        // own decode below.
        if (c.longer)
            EXPECT_GE (out.size(), voice.size());
        else
            EXPECT_EQ (out.size(), voice.size());

        // The length alone would not show a shift, since a file that starts late and loses its end
        // can still have the right number of samples.
        EXPECT_EQ (bestLag (voice, out), 0);

        if (c.exact)
        {
            const auto decoded = ffmpegDecode (file, 1);
            // Must stop the test on a mismatch, because the loop below indexes `decoded` by the
            // output's length.
            ASSERT_EQ (decoded.size(), out.size());
            float largest = 0.0f;

            for (size_t i = 0; i < out.size(); ++i)
                largest = std::max (largest, std::abs (out[i] - decoded[i]));

            EXPECT_EQ (largest, 0.0f);
        }
    }
}

TEST (DecodedInput, AVideosPictureIsLeftOutWithTheCommandThatPutsTheAudioBack)
{
    TempDir tmp;
    const auto source = tmp.dir.getChildFile ("source.wav");
    writeAudio (source, { sourceVoice() }, 48000.0, 16);
    // The apostrophe and the spaces make the suggested command depend on correct shell quoting.
    const auto video = tmp.dir.getChildFile ("it's a take.mp4");
    // Three seconds of black picture, as long as the voice, so -shortest doesn't cut off a pop.
    ASSERT_TRUE (run ({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black:s=64x64:d=3", "-i", source.getFullPathName(),
                        "-shortest", "-c:v", "mpeg4", "-c:a", "aac", video.getFullPathName() }));
    const auto out = tmp.dir.getChildFile ("out.wav");
    const auto result = render (video, out, false);
    ASSERT_EQ (result.error, "");
    EXPECT_EQ (result.bursts.size(), kPops.size());
    // Inside single quotes a shell can't escape an apostrophe, so the quote is closed, \' added
    // and the quote opened again: it's becomes 'it'\''s'. The picture comes from the first input
    // and is copied; the sound comes from the rendered WAV.
    const auto command = "ffmpeg -i '" + tmp.dir.getFullPathName() + "/it'\\''s a take.mp4' -i '" + out.getFullPathName()
                         + "' -map 0:v -map 1:a -c:v copy -c:a aac -b:a 256k '" + tmp.dir.getFullPathName() + "/out.mp4'";
    EXPECT_TRUE (result.nameNote.contains (command)) << result.nameNote;

    // The command runs as written, in a shell.
    juce::ChildProcess shell;
    // With no flags given, start captures the output, which is not read here; -v error keeps
    // ffmpeg from writing enough to fill the pipe.
    ASSERT_TRUE (shell.start (juce::StringArray { "sh", "-c", command + " -v error -y" }));
    shell.waitForProcessToFinish (60000);
    EXPECT_EQ (shell.getExitCode(), 0u);
    EXPECT_TRUE (tmp.dir.getChildFile ("out.mp4").existsAsFile());
}

// The tags a file ffmpeg decodes carries come out in the WAV's INFO entries.
TEST (DecodedInput, ItsTagsComeOutInTheWavsInfoEntries)
{
    TempDir tmp;
    const auto source = tmp.dir.getChildFile ("source.wav");
    writeAudio (source, { sourceVoice() }, 48000.0, 16);
    const auto m4a = tmp.dir.getChildFile ("episode.m4a");
    ASSERT_TRUE (run ({ "ffmpeg", "-v", "error", "-y", "-i", source.getFullPathName(), "-metadata", "title=Episode 12", "-metadata",
                        "artist=Ana Ruiz", "-metadata", "album=The Show", "-metadata", "comment=rough cut", "-metadata", "date=2026",
                        "-c:a", "aac", m4a.getFullPathName() }));
    const auto out = tmp.dir.getChildFile ("out.wav");
    ASSERT_EQ (render (m4a, out, false).error, "");

    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the `true` has the stream deleted if the
    // reader can't be made.
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    const auto& info = reader->metadataValues;
    EXPECT_EQ (info[juce::WavAudioFormat::riffInfoTitle], "Episode 12");
    EXPECT_EQ (info[juce::WavAudioFormat::riffInfoArtist], "Ana Ruiz");
    // The album is expected under INFO's product name.
    EXPECT_EQ (info[juce::WavAudioFormat::riffInfoProductName], "The Show");
    EXPECT_EQ (info[juce::WavAudioFormat::riffInfoComment2], "rough cut"); // ICMT
    EXPECT_EQ (info[juce::WavAudioFormat::riffInfoDateCreated], "2026");
}

// Both streams hold the same voice, so the channel count, 1 or 2, is what shows which one was
// read.
TEST (DecodedInput, AFileOfSeveralStreamsSaysWhichItReadsAndStreamChoosesAnother)
{
    TempDir tmp;
    const auto voice = sourceVoice();
    const auto first = tmp.dir.getChildFile ("first.wav"), second = tmp.dir.getChildFile ("second.wav");
    writeAudio (first, { voice }, 48000.0, 24);
    writeAudio (second, { voice, voice }, 48000.0, 24);
    const auto mkv = tmp.dir.getChildFile ("two.mkv");
    ASSERT_TRUE (run ({ "ffmpeg", "-v", "error", "-y", "-i", first.getFullPathName(), "-i", second.getFullPathName(), "-map", "0:a",
                        "-map", "1:a", "-c:a", "flac", mkv.getFullPathName() }));

    const auto one = render (mkv, tmp.dir.getChildFile ("one.wav"), true);
    ASSERT_EQ (one.error, "");
    EXPECT_EQ (one.channels, 1);
    EXPECT_TRUE (one.nameNote.contains ("it holds 2 audio streams; stream 1 (flac, 1 channel) is read; --stream N reads another"))
        << one.nameNote;

    app::RenderOptions options;
    // Streams are counted from 1, so 2 is the stereo one and 3 is the first number past the end.
    options.stream = 2;
    const auto two = render (mkv, tmp.dir.getChildFile ("two.wav"), true, options);
    ASSERT_EQ (two.error, "");
    EXPECT_EQ (two.channels, 2);

    options.stream = 3;
    EXPECT_TRUE (render (mkv, tmp.dir.getChildFile ("three.wav"), true, options).error.contains ("it has no audio stream 3: it holds 2"));
}

namespace
{
/** A WAV file as a device writes it, by hand: plain PCM of `bits` in `container`-byte
    samples (the top bits), with the sizes given (-1: the true ones). */
juce::MemoryBlock handMadeWav (const std::vector<float>& x, int bits, int container, juce::int64 dataSize, juce::int64 riffSize)
{
    juce::MemoryOutputStream data;

    for (const auto v : x)
    {
        // The upper limit is one step below full scale, as two's complement has no positive
        // counterpart to its lowest value: at 12 bits, 1.0 is limited to 1 - 2^-11 and becomes
        // 2047, while -1.0 becomes -2048.
        const auto top = (juce::int64) std::lround (juce::jlimit (-1.0, 1.0 - std::ldexp (1.0, 1 - bits), (double) v) * std::ldexp (1.0, bits - 1));
        // For 12 bits in 2 bytes the shift is 4, so 2047 is stored as 0x7ff0 and -2048 as 0x8000.
        // The shift is done unsigned because `top` may be negative.
        const auto word = (juce::uint32) ((juce::uint64) top << (container * 8 - bits)); // two's complement, shifted up

        for (int b = 0; b < container; ++b)
            data.writeByte ((char) ((word >> (8 * b)) & 0xff));
    }

    juce::MemoryOutputStream wav;
    wav.write ("RIFF", 4);
    // The 36 bytes besides the samples are "WAVE" (4), the fmt chunk with its header (24) and the
    // data chunk's header (8). A given size of 0xffffffff isn't negative, so it is written as it
    // stands, as four 0xff bytes.
    wav.writeInt ((int) (riffSize >= 0 ? riffSize : 36 + (juce::int64) data.getDataSize()));
    wav.write ("WAVEfmt ", 8);
    wav.writeInt (16);
    wav.writeShort (1);
    wav.writeShort (1);
    wav.writeInt (48000);
    wav.writeInt (48000 * container);
    wav.writeShort ((short) container);
    // The depth is the true one, 12 or 20, while the block size and byte rate above follow the
    // container.
    wav.writeShort ((short) bits);
    wav.write ("data", 4);
    wav.writeInt ((int) (dataSize >= 0 ? dataSize : (juce::int64) data.getDataSize()));
    wav << data.getMemoryBlock();
    return wav.getMemoryBlock();
}
} // namespace

TEST (WavForms, PlainTwelveAndTwentyBitFilesReadAsFfmpegReadsThem)
{
    TempDir tmp;
    const auto voice = sourceVoice();

    for (const auto& [bits, container] : { std::pair { 12, 2 }, std::pair { 20, 3 } })
    {
        SCOPED_TRACE (bits);
        const auto in = tmp.dir.getChildFile ("device.wav");
        const auto made = handMadeWav (voice, bits, container, -1, -1);
        ASSERT_TRUE (in.replaceWithData (made.getData(), made.getSize()));
        // ffmpeg's decode is the reference, and its length shows that the handmade header was
        // understood before the renderer is tried.
        const auto decoded = ffmpegDecode (in, 1);
        ASSERT_EQ (decoded.size(), voice.size());

        // Asking for 0 bits leaves the depth to the renderer, which is expected to use the
        // container's width: 16 for 12-bit samples and 24 for 20-bit ones. Each depth tried can
        // hold the source exactly, so no difference is allowed.
        for (const auto& [asked, integer] : { std::pair { 0, true }, std::pair { 24, true }, std::pair { 32, false } })
        {
            SCOPED_TRACE (asked);
            app::RenderOptions options;
            options.bits = asked;
            const auto out = tmp.dir.getChildFile ("out.wav");
            const auto result = render (in, out, true, options);
            ASSERT_EQ (result.error, "");
            EXPECT_FALSE (result.cutShort());
            const auto back = readAudio (out);
            EXPECT_EQ (back.bits, asked > 0 ? asked : container * 8);
            ASSERT_EQ (back.channels.at (0).size(), voice.size());
            float largest = 0.0f;

            for (size_t i = 0; i < voice.size(); ++i)
                largest = std::max (largest, std::abs (back.channels[0][i] - decoded[i]));

            EXPECT_EQ (largest, 0.0f);
            juce::ignoreUnused (integer);
        }

        EXPECT_EQ (render (in, tmp.dir.getChildFile ("cut.wav"), false).bursts.size(), kPops.size());
    }
}

TEST (WavForms, ARecordersWrongDataSizeRendersEveryFrameWithAWarningAndAPipesUnknownSizeNone)
{
    TempDir tmp;
    const auto voice = sourceVoice();
    const auto frames = (juce::int64) voice.size();
    // A size of -1 has handMadeWav write the true one, and an empty note means that no warning is
    // expected.
    struct Case { const char* name; juce::int64 dataSize, riffSize; const char* note; };
    const Case cases[] = {
        { "a data size of 0, the RIFF's too", 0, 0, "its header says its audio lasts 0.000 s (0 frames), but 3.000 s (144000 whole frames) follow" },
        { "a data size of 0", 0, -1, "its header says its audio lasts 0.000 s (0 frames), but 3.000 s (144000 whole frames) follow" },
        { "a data size of one second", 48000 * 2, -1, "its header says its audio lasts 1.000 s (48000 frames), but 3.000 s (144000 whole frames) follow" },
        { "sizes of 0xFFFFFFFF", 0xffffffffll, 0xffffffffll, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = tmp.dir.getChildFile ("crashed.wav");
        const auto made = handMadeWav (voice, 16, 2, c.dataSize, c.riffSize);
        ASSERT_TRUE (in.replaceWithData (made.getData(), made.getSize()));
        const auto out = tmp.dir.getChildFile ("out.wav");
        const auto result = render (in, out, false);
        ASSERT_EQ (result.error, "");
        EXPECT_FALSE (result.cutShort());
        // Needed beside the check below, because every string contains the empty one: without it,
        // an unwanted warning for the pipe's file would go unnoticed.
        EXPECT_EQ (result.lengthWarning.isEmpty(), juce::String (c.note).isEmpty());
        EXPECT_TRUE (result.lengthWarning.contains (c.note)) << result.lengthWarning;
        EXPECT_EQ (result.bursts.size(), kPops.size());
        EXPECT_EQ ((juce::int64) readAudio (out).channels.at (0).size(), frames);
    }
}

TEST (DecodedInput, AMissingFfmpegIsNamedWithItsPackage)
{
    TempDir tmp;
    const auto source = tmp.dir.getChildFile ("source.wav");
    writeAudio (source, { sourceVoice() }, 48000.0, 16);
    const auto m4a = tmp.dir.getChildFile ("take.m4a");
    // The file has to be made before PATH changes, since this step needs ffmpeg itself.
    ASSERT_TRUE (run ({ "ffmpeg", "-v", "error", "-y", "-i", source.getFullPathName(), "-c:a", "aac", m4a.getFullPathName() }));

    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // The temporary folder holds only audio files, so no program can be found through PATH.
    setenv ("PATH", tmp.dir.getFullPathName().toRawUTF8(), 1);
    const auto result = render (m4a, tmp.dir.getChildFile ("out.wav"), false);
    // Put back before the result is checked, with nothing in between that could leave the test
    // early, because PATH belongs to the whole process and other tests need ffmpeg.
    setenv ("PATH", path.toRawUTF8(), 1);
    EXPECT_TRUE (result.error.contains ("ffprobe is not installed; it comes with Debian's ffmpeg package (apt install ffmpeg)"))
        << result.error;
}
