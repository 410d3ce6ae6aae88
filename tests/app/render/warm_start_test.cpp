#include "app/AppFixture.h"
#include "app/render/ChannelPlan.h"
#include "app/render/DcOffset.h"
#include "app/render/InputFile.h"
#include "app/render/Render.h"
#include "app/render/Steps.h"
#include "TestSupport.h"
#include "app/render/WarmStart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>


// A file is no jump out of silence: a rumble or a room tone there from its first sample is
// background, not one endless plosive. --cold-start keeps the plug-in's own start.
namespace
{
using namespace appfixture;

constexpr double kRate = 48000.0;

/** Low rumble: brown noise below 120 Hz. */
std::vector<float> rumble (double seconds, float rmsDb)
{
    return soxNoise ({ "brownnoise", "lowpass", "120" }, seconds, rmsDb);
}

app::RenderResult analyse (const std::vector<float>& x, bool coldStart)
{
    TempDir tmp;
    const auto in = tmp.dir.getChildFile ("take.wav");
    writeAudio (in, { x }, kRate, 24);
    PlosiveProcessor p;
    std::atomic<juce::int64> frames { 0 };
    return app::renderFile (p, in, tmp.dir.getChildFile ("unused.wav"), frames, nullptr, { 0, true, false, {}, false, coldStart });
}
} // namespace

TEST (WarmStart, SteadyRumbleAndRoomToneAreNoPlosives)
{
    struct Case { const char* name; std::vector<float> audio; };
    std::vector<Case> cases { { "rumble -39 dBFS", rumble (10.0, -39.0f) }, { "rumble -45 dBFS", rumble (10.0, -45.0f) },
                              { "rumble -50 dBFS", rumble (10.0, -50.0f) } };

    // Room tone: a rumble with a faint hiss of air 11 dB under it.
    const auto hiss = soxNoise ({ "pinknoise", "lowpass", "4000" }, 10.0, -63.0f);
    auto room = rumble (10.0, -52.0f);
    ASSERT_EQ (room.size(), hiss.size());

    for (size_t i = 0; i < room.size(); ++i)
        room[i] += hiss[i];

    cases.push_back ({ "room tone", room });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_FALSE (c.audio.empty()) << "sox is installed by scripts/deps.sh";

        const auto warm = analyse (c.audio, false);
        ASSERT_EQ (warm.error, "");
        EXPECT_EQ (warm.bursts.size(), 0u) << "first at " << (warm.bursts.empty() ? 0.0 : warm.bursts[0].start) << " s";

        // Started cold, the same file is cut from its head: what the warm start is for.
        const auto cold = analyse (c.audio, true);
        ASSERT_FALSE (cold.bursts.empty());
        EXPECT_LT (cold.bursts.front().start, 0.1);
    }
}

TEST (WarmStart, SpeechOverRumbleKeepsEveryPlacedPopEvenInTheOpening)
{
    const std::vector<double> pops { 0.15, 1.3, 2.2, 3.1, 4.0, 4.9 }; // the first within the opening that primes the start
    auto x = testsupport::voiceWithPops (kRate, 6.0, pops, 0.5f, 0.05f);

    for (const float rmsDb : { -50.0f, -42.0f })
    {
        SCOPED_TRACE (rmsDb);
        const auto low = rumble (6.0, rmsDb);
        ASSERT_EQ (low.size(), x.size());
        std::vector<float> mixed (x.size());

        for (size_t i = 0; i < x.size(); ++i)
            mixed[i] = x[i] + low[i];

        const auto warm = analyse (mixed, false);
        ASSERT_EQ (warm.error, "");
        ASSERT_EQ (warm.bursts.size(), pops.size());

        for (size_t i = 0; i < pops.size(); ++i)
            EXPECT_NEAR (warm.bursts[i].start, pops[i], 0.02) << i;
    }
}

TEST (WarmStart, AClipShorterThanItsOpeningStartsColdAndKeepsItsPop)
{
    // One word: a pop is most of it, and would be taken for its background.
    const auto word = testsupport::voiceWithPops (kRate, 0.2, { 0.105 }, 0.5f, 0.05f);
    const auto warm = analyse (word, false);
    const auto cold = analyse (word, true);
    ASSERT_EQ (cold.bursts.size(), 1u);
    ASSERT_EQ (warm.bursts.size(), 1u);
    EXPECT_EQ (warm.bursts[0].start, cold.bursts[0].start);
}

// A rumble clip shorter than the opening starts cold, as the plug-in does: its audio is the
// cold start's, sample for sample; from the opening's length on it starts warm.
TEST (WarmStart, ARumbleClipShorterThanItsOpeningIsRenderedAsStartedCold)
{
    struct Case
    {
        int frames;
        bool cold;
    };

    const Case cases[] = { { 28800, true }, { 36000, true }, { 43200, true }, { 47999, true }, { 48000, false } };
    const auto low = rumble (1.1, -45.0f);
    ASSERT_GE (low.size(), (size_t) 48000) << "sox is installed by scripts/deps.sh";

    const auto rendered = [] (const juce::File& in, const juce::File& out, bool coldStart)
    {
        PlosiveProcessor p;
        std::atomic<juce::int64> frames { 0 };
        const auto result = app::renderFile (p, in, out, frames, nullptr, { 32, false, false, {}, false, coldStart });
        EXPECT_EQ (result.error, "");
        return std::make_pair (result.bursts.size(), readAudio (out).channels[0]);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames");
        TempDir tmp;
        const auto in = tmp.dir.getChildFile ("clip.wav");
        writeAudio (in, { std::vector<float> (low.begin(), low.begin() + c.frames) }, kRate, 24);

        const auto [coldBursts, cold] = rendered (in, tmp.dir.getChildFile ("cold.wav"), true);
        const auto [defaultBursts, byDefault] = rendered (in, tmp.dir.getChildFile ("default.wav"), false);
        ASSERT_GT (coldBursts, 0u) << "started cold, the rumble is cut from its head";
        ASSERT_EQ (cold.size(), (size_t) c.frames);
        EXPECT_EQ (byDefault == cold, c.cold) << defaultBursts << " plosives by default, " << coldBursts << " cold";
    }
}

// The detector alone, which primes the voices, hears what the whole engine hears: the low
// envelope sample by sample and the voice envelope after the opening's first 5 ms, bit for
// bit, at any rate, for a mono voice and a linked pair, through samples no filter should take.
TEST (WarmStart, ThePrimedStateIsWhatTheWholeEngineLeaves)
{
    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " channels");
            const int length = (int) rate;
            const auto voice = testsupport::voiceWithPops (rate, 1.0, { 0.002, 0.4 }, 0.3f, 0.05f);
            const auto hum = testsupport::noise (length, 0.01f, 3);
            juce::AudioBuffer<float> opening (channels, length);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < length; ++i)
                    opening.setSample (ch, i, voice[(size_t) i] * (ch == 0 ? 1.0f : 0.6f) + hum[(size_t) i]);

            opening.setSample (0, length / 3, std::numeric_limits<float>::quiet_NaN());
            opening.setSample (channels - 1, length / 2, 1.0e12f);

            // Heard in pieces as a file's slices come, of other lengths than the blocks below,
            // one of them splitting the first 5 ms.
            app::Hearing heard (rate, 0, channels);

            for (int start = 0, n = 100; start < length; start += n, n = 4099)
            {
                juce::AudioBuffer<float> piece (opening.getArrayOfWritePointers(), channels, start, juce::jmin (n, length - start));
                heard.add (piece, piece.getNumSamples());
            }

            // The whole engine, cold, in blocks of another length than the detector's passes.
            auto p = testsupport::makeProcessor (rate);
            std::vector<float> gains ((size_t) length), lows ((size_t) length);
            PlosiveProcessor::SampleLog log;
            log.edges.reserve ((size_t) length);
            p->sampleLog = &log;
            juce::MidiBuffer midi;
            const int head = (int) (app::kVoiceAtStartSeconds * rate);
            float voiceAtStart = 0.0f;

            for (int start = 0; start < length;)
            {
                const int n = start == 0 ? head : juce::jmin (700, length - start);
                log.gain = gains.data() + start;
                log.envLow = lows.data() + start;
                juce::AudioBuffer<float> part (opening.getArrayOfWritePointers(), channels, start, n);
                p->processBlock (part, midi);
                voiceAtStart = start == 0 ? p->envVoice : voiceAtStart;
                start += n;
            }

            p->sampleLog = nullptr;
            ASSERT_EQ (heard.low.size(), lows.size());

            for (size_t i = 0; i < lows.size(); ++i)
                ASSERT_EQ (testsupport::bitsOf (heard.low[i]), testsupport::bitsOf (lows[i])) << "sample " << i;

            EXPECT_EQ (testsupport::bitsOf (heard.voiceAtStart), testsupport::bitsOf (voiceAtStart));
            EXPECT_GT (voiceAtStart, 0.0f);
        }
}

// Speech that begins later in the opening does not stand over a pop at the file's very
// start: the voice level the warm start gives is the one as the file begins.
TEST (WarmStart, APopInTheFirstFiveMillisecondsIsFoundWhereverTheSpeechBegins)
{
    const auto speech = recordedSpeech ("low_male");
    ASSERT_FALSE (speech.empty());

    for (const double speechAt : { 0.1, 0.3, 0.5, 0.8, 1.0 })
        for (const double popAt : { 0.0, 0.003 })
        {
            SCOPED_TRACE ("speech at " + juce::String (speechAt) + " s, pop at " + juce::String (popAt) + " s");
            std::vector<float> x ((size_t) (speechAt * kRate), 0.0f);
            x.insert (x.end(), speech.begin(), speech.end());

            // A soft thump: 40 Hz, fading over 50 ms.
            for (int i = 0; i < (int) (0.05 * kRate); ++i)
            {
                const double t = i / kRate;
                x[(size_t) (popAt * kRate) + (size_t) i] += (float) (0.1 * std::exp (-t / 0.0167) * std::sin (2.0 * juce::MathConstants<double>::pi * 40.0 * t));
            }

            const auto cold = analyse (x, true);
            const auto warm = analyse (x, false);
            ASSERT_FALSE (cold.bursts.empty());
            ASSERT_LT (cold.bursts.front().start, 0.01);
            ASSERT_FALSE (warm.bursts.empty());
            EXPECT_NEAR (warm.bursts.front().start, cold.bursts.front().start, 0.002);
        }
}

// The renderer hears the opening slice by slice as it reads them, the first at once and the
// rest in the background: its voices start as they do from the opening heard in one piece,
// which their low envelope shows step by step (the plot's trace, whose first steps the primed
// level sets) and the output sample by sample. At 96 kHz the opening spans three slices; at
// 44.1 kHz it ends in the second. With --remove-dc the opening is heard without its offset.
TEST (WarmStart, TheRendererStartsItsVoicesAsTheOpeningHeardWhole)
{
    struct Case { double rate; int channels; float dc; };
    const Case cases[] { { 44100.0, 1, 0.0f }, { 44100.0, 2, 0.0f }, { 96000.0, 1, 0.0f }, { 96000.0, 2, 0.0f }, { 48000.0, 2, 0.05f } };

    for (const auto& [rate, channels, dc] : cases)
    {
        SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " channels, DC " + juce::String (dc));
        const auto voice = testsupport::voiceWithPops (rate, 3.0, { 0.2, 0.7, 1.9 }, 0.4f, 0.05f);
        const auto hum = testsupport::noise ((int) voice.size(), 0.02f, 5);
        const int length = (int) voice.size();
        juce::AudioBuffer<float> x (channels, length);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                x.setSample (ch, i, voice[(size_t) i] * (ch == 0 ? 1.0f : 0.7f) + hum[(size_t) i] + dc);

        TempDir tmp;
        const auto in = tmp.dir.getChildFile ("take.wav");
        const auto out = tmp.dir.getChildFile ("out.wav");
        std::vector<std::vector<float>> file;

        for (int ch = 0; ch < channels; ++ch)
            file.emplace_back (x.getReadPointer (ch), x.getReadPointer (ch) + length);

        writeAudio (in, file, rate, 32);
        PlosiveProcessor rendered;
        std::atomic<juce::int64> frames { 0 };
        app::RenderOptions options;
        options.removeDc = dc > 0.0f;
        const auto result = app::renderFile (rendered, in, out, frames, nullptr, options);
        ASSERT_EQ (result.error, "");
        const auto output = readAudio (out);
        ASSERT_EQ (output.channels.size(), (size_t) channels);

        // The same voice started from the opening heard whole, then run a step at a time
        // over the file and the look-ahead's worth of silence.
        const juce::ScopedNoDenormals noDenormals; // as the renderer runs
        PlosiveProcessor p;
        const auto plan = std::get<app::ChannelPlan> (
            app::planChannels (juce::AudioChannelSet::discreteChannels (channels), channels, {}, false));
        const app::Steps steps (rate);
        app::Engines engines (p, plan);
        engines.prepare (rate, steps.block);

        if (options.removeDc)
        {
            app::Input opened;
            opened.file = in;
            ASSERT_EQ (app::openInput (opened), "");
            engines.removedOffsets = app::offsetsToRemove (app::channelMeans (opened.audio(), length, channels), engines);
            app::removeOffsets (x, length, engines.removedOffsets);
        }

        app::WarmStart warm (engines, rate);
        warm.hear (x, warm.frames());
        warm.prime();

        const int latency = p.lookahead;
        juce::AudioBuffer<float> io (channels, length + latency);
        io.clear();

        for (int ch = 0; ch < channels; ++ch)
            io.copyFrom (ch, 0, x, ch, 0, length);

        std::vector<float> lows;
        juce::MidiBuffer midi;

        for (int start = 0; start < length + latency; start += steps.step)
        {
            juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), channels, start, juce::jmin (steps.step, length + latency - start));
            p.processBlock (block, midi);
            lows.push_back (p.envLow);
        }

        // The trace's steps, in the first slice (after it they start from each slice's).
        const auto stepsInSlice = (size_t) (app::Steps::slice / steps.step);
        ASSERT_GE (result.trace.low.size(), stepsInSlice);

        for (size_t s = 0; s < stepsInSlice; ++s)
            ASSERT_EQ (testsupport::bitsOf (result.trace.low[s]), testsupport::bitsOf (lows[s])) << "step " << s;

        // The renderer drops the look-ahead's head: output sample i is input sample i.
        for (int ch = 0; ch < channels; ++ch)
        {
            ASSERT_EQ (output.channels[(size_t) ch].size(), (size_t) length);

            for (int i = 0; i < length; ++i)
                ASSERT_EQ (testsupport::bitsOf (output.channels[(size_t) ch][(size_t) i]), testsupport::bitsOf (io.getSample (ch, i + latency)))
                    << "channel " << ch << ", sample " << i;
        }
    }
}
