#include "app/AppFixture.h"
#include "app/render/InputFile.h"
#include "app/formats/Mp3Gapless.h"
#include "app/render/Render.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace appfixture;

/** Runs an encoder from Debian (installed by scripts/deps.sh); true when it succeeded. */
bool encode (const juce::StringArray& command)
{
    juce::ChildProcess tool;

    if (! tool.start (command, 0))
        return false;

    tool.waitForProcessToFinish (60000);
    return tool.getExitCode() == 0;
}

/** The lag, within ±40 samples, at which `y` best matches `x`. */
int bestLag (const std::vector<float>& x, const std::vector<float>& y)
{
    int lag = 9999;
    double best = -1.0;

    for (int l = -40; l <= 40; ++l)
    {
        double sum = 0.0;

        for (size_t i = 100; i + 100 < std::min (x.size(), y.size()); ++i)
            sum += (double) x[i] * y[(size_t) ((std::ptrdiff_t) i + l)];

        if (sum > best)
        {
            best = sum;
            lag = l;
        }
    }

    return lag;
}

double energy (const std::vector<float>& x)
{
    double sum = 0.0;

    for (auto v : x)
        sum += (double) v * v;

    return sum;
}

app::RenderResult render (const juce::File& in, const juce::File& out, bool bypass)
{
    PlosiveProcessor p;

    if (bypass)
        testsupport::setPlain (p, "bypass", 1.0f);

    std::atomic<juce::int64> frames { 0 };
    return app::renderFile (p, in, out, frames);
}
} // namespace

TEST (CompressedInput, AnOpusFileLinesUpWithItsSourceAndItsLfePassesThrough)
{
#if ! DABRELLE_OPUS
    GTEST_SKIP() << "built without libopusfile";
#endif
    // opusenc takes a 5.1 WAV's mask and stores the channels in the Vorbis order (L C R Ls Rs
    // LFE); the renderer gives them back in the WAV order, knows the LFE, and leaves it alone.
    constexpr double rate = 48000.0;
    const auto voice = testsupport::voiceWithPops (rate, 2.0, { 0.5, 1.4 }, 0.4f, 0.1f);
    std::vector<float> rumble (voice.size());

    for (size_t i = 0; i < rumble.size(); ++i)
        rumble[i] = (i / 12000) % 2 == 0 ? 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 50.0 * (double) i / rate) : 0.0f;

    struct Case { int channels; int voiceChannel; };
    for (const auto& c : { Case { 1, 0 }, Case { 2, 0 }, Case { 6, 2 } })
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels");
        TempDir tmp;
        std::vector<std::vector<float>> source ((size_t) c.channels, std::vector<float> (voice.size(), 0.0f));
        source[(size_t) c.voiceChannel] = voice;

        if (c.channels == 2)
            source[1] = voice;

        if (c.channels == 6)
            source[3] = rumble;

        const auto wav = tmp.dir.getChildFile ("source.wav");
        const auto opus = tmp.dir.getChildFile ("take.opus");
        writeAudio (wav, source, rate, 16);
        ASSERT_TRUE (encode ({ "opusenc", "--quiet", "--bitrate", "192", wav.getFullPathName(), opus.getFullPathName() }));

        const auto bypassed = render (opus, tmp.dir.getChildFile ("bypassed.wav"), true);
        const auto processed = render (opus, tmp.dir.getChildFile ("processed.wav"), false);
        ASSERT_EQ (bypassed.error, "");
        ASSERT_EQ (processed.error, "");
        EXPECT_FALSE (processed.cutShort());
        EXPECT_EQ (processed.bursts.size(), 2u);

        const auto plain = readAudio (tmp.dir.getChildFile ("bypassed.wav"));
        const auto cut = readAudio (tmp.dir.getChildFile ("processed.wav"));
        EXPECT_EQ (cut.bits, 24);
        ASSERT_EQ (plain.channels.size(), (size_t) c.channels);
        ASSERT_EQ (plain.channels[0].size(), voice.size());
        EXPECT_EQ (bestLag (voice, plain.channels[(size_t) c.voiceChannel]), 0);

        if (c.channels == 6)
        {
            EXPECT_GT (energy (plain.channels[3]), 0.5 * energy (rumble)) << "the LFE is the fourth channel";
            EXPECT_EQ (processed.passedChannels, "4 (Lfe)");
            EXPECT_EQ (cut.channels[3], plain.channels[3]) << "the LFE passes through untouched";
        }
    }
}

TEST (CompressedInput, ACutFileGivesWhatItHoldsAndSaysItEndedEarly)
{
    // A file that stopped copying part way: its whole frames or pages are rendered, the same
    // samples as the whole file's head, and the result says it ended early.
    constexpr double rate = 48000.0;
    const auto voice = testsupport::voiceWithPops (rate, 4.0, { 0.5, 3.0 }, 0.4f, 0.1f);

    struct Case { const char* name; juce::StringArray encoder; };
    const Case cases[] = {
        { "take.mp3", { "lame", "--quiet", "-b", "128" } },
        { "take.ogg", { "oggenc", "--quiet", "-q", "5", "-o" } },
#if DABRELLE_OPUS
        { "take.opus", { "opusenc", "--quiet" } },
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempDir tmp;
        const auto wav = tmp.dir.getChildFile ("source.wav");
        writeAudio (wav, { voice, voice }, rate, 16);
        const auto whole = tmp.dir.getChildFile (c.name);
        auto command = c.encoder;

        // oggenc names its output before its input.
        if (command[0] == "oggenc")
            command.addArray ({ whole.getFullPathName(), wav.getFullPathName() });
        else
            command.addArray ({ wav.getFullPathName(), whole.getFullPathName() });

        ASSERT_TRUE (encode (command));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        const auto wholeResult = render (whole, tmp.dir.getChildFile ("whole.wav"), true);
        ASSERT_EQ (wholeResult.error, "");
        EXPECT_FALSE (wholeResult.cutShort());
        const auto a = readAudio (tmp.dir.getChildFile ("whole.wav"));
        ASSERT_EQ (a.channels[0].size(), voice.size());

        // Cut part way through a frame or page, and for Ogg on a page boundary too, where
        // every page left is whole and only the missing end mark tells.
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto partWay = bytes.getSize() * 55 / 100;
        std::vector<size_t> cuts { partWay };

        if (! whole.hasFileExtension ("mp3"))
            cuts.push_back ((size_t) (std::find_end (data, data + partWay, "OggS", &"OggS"[4]) - data));

        for (const auto size : cuts)
        {
            SCOPED_TRACE ("cut at byte " + juce::String ((juce::int64) size));
            const auto cut = tmp.dir.getChildFile (juce::String ("cut_") + c.name);
            ASSERT_TRUE (cut.replaceWithData (data, size));

            const auto cutResult = render (cut, tmp.dir.getChildFile ("cut.wav"), true);
            ASSERT_EQ (cutResult.error, "");
            EXPECT_TRUE (cutResult.cutShort());

            const auto b = readAudio (tmp.dir.getChildFile ("cut.wav"));
            ASSERT_EQ (b.channels.size(), 2u);
            const auto held = b.channels[0].size();
            EXPECT_GT (held, voice.size() * 20 / 100); // headers and quiet passages take fewer bytes
            EXPECT_LT (held, voice.size() * 70 / 100);
            EXPECT_NEAR (cutResult.seconds, (double) held / rate, 1e-9);

            for (size_t ch = 0; ch < 2; ++ch)
                EXPECT_TRUE (std::equal (b.channels[ch].begin(), b.channels[ch].end(), a.channels[ch].begin()))
                    << "the cut file's audio is the whole file's head, channel " << ch;
        }
    }
}

TEST (CompressedInput, AnMp3WithoutItsTagHasItsWholeLength)
{
    // `lame -t` writes no Xing/Info frame, as old encoders and some streams do: the length
    // comes from the frames, at a constant or a variable bit rate (where a guess from the
    // file's size and its first frame gave a third of the file).
    constexpr double rate = 48000.0;
    const auto voice = testsupport::voiceWithPops (rate, 4.0, { 0.5, 3.0 }, 0.4f, 0.1f);

    for (const char* quality : { "-b128", "-V2" })
    {
        SCOPED_TRACE (quality);
        TempDir tmp;
        const auto wav = tmp.dir.getChildFile ("source.wav");
        const auto mp3 = tmp.dir.getChildFile ("take.mp3");
        writeAudio (wav, { voice, voice }, rate, 16);
        ASSERT_TRUE (encode ({ "lame", "--quiet", "-t", quality, wav.getFullPathName(), mp3.getFullPathName() }));

        const auto result = render (mp3, tmp.dir.getChildFile ("out.wav"), true);
        ASSERT_EQ (result.error, "");
        EXPECT_FALSE (result.cutShort());

        // Every frame, the encoder's and the decoder's delays included: nothing is known to trim.
        const auto held = readAudio (tmp.dir.getChildFile ("out.wav")).channels[0].size();
        EXPECT_GE (held, voice.size());
        EXPECT_LE (held, voice.size() + 3 * 1152);
    }
}

// The renderer opens every format through a buffer, for fewer calls to the system while a
// header is parsed: every format decodes through it to what JUCE's reader of the file gives,
// bit for bit and to the same length, whole or cut, and a damaged file is still refused.
TEST (CompressedInput, EveryFormatReadsThroughTheRenderersBufferAsJucesReaderReadsIt)
{
    constexpr double rate = 44100.0;
    const auto voice = testsupport::voiceWithPops (rate, 2.0, { 0.5, 1.5 }, 0.4f, 0.1f);
    TempDir tmp;
    const auto wav = tmp.dir.getChildFile ("source.wav");
    writeAudio (wav, { voice, voice }, rate, 16);
    std::vector<juce::File> files;

    for (const char* name : { "take.flac", "take.aiff" })
    {
        files.push_back (tmp.dir.getChildFile (name));
        writeAudio (files.back(), { voice, voice }, rate, 24);
    }

    const std::pair<const char*, juce::StringArray> encoded[] = {
        { "take.mp3", { "lame", "--quiet", "-b", "128" } },
        { "take.ogg", { "oggenc", "--quiet", "-q", "5", "-o" } },
#if DABRELLE_OPUS
        { "take.opus", { "opusenc", "--quiet" } },
#endif
    };

    for (const auto& [name, encoder] : encoded)
    {
        files.push_back (tmp.dir.getChildFile (name));
        auto command = encoder;
        const bool outputFirst = command[0] == "oggenc";
        command.addArray ({ (outputFirst ? files.back() : wav).getFullPathName(), (outputFirst ? wav : files.back()).getFullPathName() });
        ASSERT_TRUE (encode (command)) << name;
    }

    // Each file cut part way too.
    for (const auto& whole : std::vector<juce::File> (files))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        files.push_back (tmp.dir.getChildFile ("cut_" + whole.getFileName()));
        ASSERT_TRUE (files.back().replaceWithData (bytes.getData(), bytes.getSize() * 55 / 100));
    }

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        app::Input input;
        input.file = file;
        ASSERT_EQ (app::openInput (input), "");
        const std::unique_ptr<juce::AudioFormatReader> juces (app::formats().createReaderFor (file));
        ASSERT_NE (juces, nullptr);

        // An MP3's reader starts past the encoder's delay (see Mp3Gapless.h).
        juce::int64 skip = 0;

        if (const auto span = file.hasFileExtension ("mp3") ? app::mp3Span (file) : std::nullopt; span && span->skip < juces->lengthInSamples)
            skip = span->skip;
        else
            EXPECT_EQ (input.reader->lengthInSamples, juces->lengthInSamples);

        const auto n = (int) input.length; // what the file holds: an MP3 reader fails past its end
        ASSERT_GT (n, 0);
        juce::AudioBuffer<float> ours (2, n), theirs (2, n);
        ours.clear();
        theirs.clear();
        ASSERT_TRUE (input.reader->read (&ours, 0, n, 0, true, true));
        ASSERT_TRUE (juces->read (&theirs, 0, n, skip, true, true));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (testsupport::bitsOf (ours.getSample (ch, i)), testsupport::bitsOf (theirs.getSample (ch, i)))
                    << "channel " << ch << ", sample " << i;
    }

    const auto damaged = tmp.dir.getChildFile ("damaged.flac");
    ASSERT_TRUE (damaged.replaceWithText (juce::String::repeatedString ("not audio ", 500)));
    app::Input input;
    input.file = damaged;
    EXPECT_TRUE (app::openInput (input).contains ("not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file, or the file is damaged"));
    EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (app::formats().createReaderFor (damaged)), nullptr);
}
