#include "TestSupport.h"
#include "app/render/Engines.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace testsupport;

/** What a block of one step tells of itself when it has run. */
app::StepReader::Step afterOneStep (PlosiveProcessor& p, juce::AudioBuffer<float>& audio, int from, int count)
{
    const int foundBefore = p.foundCount.load();
    juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), audio.getNumChannels(), from, count);
    juce::MidiBuffer midi;
    p.processBlock (part, midi);
    return { p.cutNowDb.load(), p.envLow, p.foundCount.load() != foundBefore, p.inBurst, p.envVoice };
}

struct LogCase
{
    double rate;
    int channels;
    int stepsPerBlock;
    const char* setting; // a switch turned on, or nothing
};

class StepReaderCase : public ::testing::TestWithParam<LogCase>
{
};

// Big blocks read step by step through the sample log tell the same as the same audio run one
// step a block: the renderer's report and plot must not depend on its block size.
TEST_P (StepReaderCase, ReadsEachStepAsABlockOfThatStepWouldTell)
{
    const auto c = GetParam();
    const int step = juce::jmax (1, (int) (c.rate / 1000.0));
    const int block = step * c.stepsPerBlock;
    // Pops close together, so that a burst ends and the next begins in every part of a block.
    const auto voice = voiceWithPops (c.rate, 2.0, { 0.1, 0.23, 0.262, 0.5, 0.51, 0.9, 1.05, 1.3, 1.33, 1.7 }, 0.6f, 0.05f);
    const int length = (int) voice.size();

    juce::AudioBuffer<float> logged (c.channels, length), stepped (c.channels, length);

    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < length; ++i)
            logged.setSample (ch, i, voice[(size_t) i] * (ch == 0 ? 1.0f : 0.7f));

    stepped.makeCopyOf (logged);

    const auto make = [&c]
    {
        const auto setting = juce::String (c.setting);
        return setting.isEmpty() ? makeProcessor (c.rate, { { "sens", 80.0f } })
                                 : makeProcessor (c.rate, { { "sens", 80.0f }, { c.setting, 1.0f } });
    };
    auto a = make(), b = make();
    app::StepReader reader;
    reader.prepare (block);
    a->sampleLog = &reader.log;

    int began = 0, cuts = 0;
    juce::MidiBuffer midi;

    for (int start = 0; start < length; start += block)
    {
        const int count = juce::jmin (block, length - start);
        juce::AudioBuffer<float> part (logged.getArrayOfWritePointers(), c.channels, start, count);
        reader.startBlock (a->inBurst);
        a->processBlock (part, midi);

        for (int from = 0; from < count; from += step)
        {
            const int n = juce::jmin (step, count - from);
            const auto got = reader.step (from, n);
            const auto want = afterOneStep (*b, stepped, start + from, n);
            const auto at = start + from;
            ASSERT_EQ (got.began, want.began) << "step at " << at;
            ASSERT_EQ (got.inBurst, want.inBurst) << "step at " << at;
            ASSERT_EQ (got.cutDb, want.cutDb) << "step at " << at;
            ASSERT_EQ (got.envLow, want.envLow) << "step at " << at;
            ASSERT_EQ (got.envVoice, want.envVoice) << "step at " << at;
            began += got.began ? 1 : 0;
            cuts += got.cutDb > 0.0f ? 1 : 0;
        }
    }

    // The audio is the same too, and the case found bursts (and cut, unless bypassed).
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (logged.getSample (ch, i), stepped.getSample (ch, i)) << "channel " << ch << " sample " << i;

    EXPECT_GE (began, 5);
    EXPECT_EQ (cuts > 0, juce::String (c.setting) != "bypass");
    a->sampleLog = nullptr;
}

// A burst with a voice within the window before its start or after its end is speech; one
// with none around it fell on room tone. Steps of 10 ms, one burst from 1.00 to 1.05 s.
TEST (BurstTracker, TellsABurstWithAVoiceAroundItFromOneOnRoomTone)
{
    constexpr float voice = 0.01f, hiss = 0.002f; // -40 and -54 dBFS: over and under the floor
    struct Case
    {
        const char* name;
        double voiceFrom, voiceTo; // when a voice sounds; elsewhere only hiss
        bool voiced;
    };
    const Case cases[] = { { "no voice at all", -1.0, -1.0, false },
                           { "voice ends 0.25 s before the burst", 0.0, 0.75, true },
                           { "voice ends 0.35 s before the burst", 0.0, 0.65, false },
                           { "voice starts 0.25 s after the burst", 1.30, 2.0, true },
                           { "voice starts 0.35 s after the burst", 1.40, 2.0, false },
                           { "voice under the burst only: the pop's own sound", 1.02, 1.03, false },
                           { "voice from under the burst on", 1.02, 2.0, true },
                           { "the pop's own sound dying away after it", -2.0, -2.0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        app::BurstTracker tracker (0);

        for (int s = 0; s < 200; ++s)
        {
            const double start = s * 0.01, end = start + 0.01;
            const bool speaking = start >= c.voiceFrom - 1.0e-9 && end <= c.voiceTo + 1.0e-9;
            // A loud thump's sound in the voice band: over the floor from the burst on, falling 15 % a step.
            const float tail = c.voiceFrom < -1.5 && s >= 100 ? 0.05f * std::pow (0.85f, (float) (s - 100)) : 0.0f;
            tracker.afterStep (s == 100, s >= 100 && s < 105 ? 20.0f : 0.0f, s >= 100 && s < 104, start, end,
                               s == 102 ? 0.02f : 0.001f, std::max (tail, speaking ? voice : hiss));
        }

        ASSERT_EQ (tracker.bursts.size(), 1u);
        EXPECT_EQ (tracker.bursts[0].voiced, c.voiced);
        EXPECT_FLOAT_EQ (tracker.bursts[0].lowPeak, 0.02f);
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, StepReaderCase,
                          ::testing::Values (LogCase { 48000.0, 2, 10, "" }, LogCase { 48000.0, 1, 10, "" },
                                             LogCase { 44100.0, 2, 11, "listen" }, LogCase { 96000.0, 2, 5, "bypass" },
                                             LogCase { 8000.0, 1, 64, "" }, LogCase { 48000.0, 2, 23, "" },
                                             LogCase { 22050.0, 1, 1, "" }),
                          [] (const ::testing::TestParamInfo<LogCase>& param)
                          {
                              const auto& c = param.param;
                              return std::to_string ((int) c.rate) + "Hz_" + std::to_string (c.channels) + "ch_"
                                     + std::to_string (c.stepsPerBlock) + "steps" + (c.setting[0] != 0 ? std::string ("_") + c.setting : "");
                          });
} // namespace
