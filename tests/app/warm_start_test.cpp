#include "AppFixture.h"
#include "Render.h"
#include "TestSupport.h"

#include <gtest/gtest.h>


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
