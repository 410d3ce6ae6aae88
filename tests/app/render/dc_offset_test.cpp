// A DC offset large enough to hide plosives is measured and warned of, and --remove-dc takes
// it out of the processed channels before the engine, and only then.
#include "app/AppFixture.h"
#include "app/CliRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
using namespace appfixture;

constexpr double kRate = 48000.0;

double meanOf (const std::vector<float>& x)
{
    return std::accumulate (x.begin(), x.end(), 0.0) / (double) x.size();
}

/** A JSON report's first file. */
juce::var firstFile (const juce::File& json)
{
    return juce::JSON::parse (json).getProperty ("files", {})[0];
}
} // namespace

TEST (DcOffset, AnOffsetThatHidesPopsIsWarnedOfAndTakenOutOnRequest)
{
    const std::vector<double> pops { 0.5, 1.2, 1.9, 2.6, 3.3, 4.0 };
    const auto voice = testsupport::voiceWithPops (kRate, 4.5, pops, 0.3f, 0.05f);
    const double ownMean = meanOf (voice); // the half-wave thumps have one of their own

    // Taken out, any offset leaves what the voice without one gives.
    TempDir refDir;
    writeAudio (refDir.dir.getChildFile ("ref.wav"), { voice }, kRate, 24);
    ASSERT_EQ (dabrelle ({ "process", "ref.wav", "--remove-dc", "-o", "clean.wav" }, refDir.dir).code, 0);
    const auto reference = readAudio (refDir.dir.getChildFile ("clean.wav")).channels.at (0);

    for (const double dc : { 0.0, 0.002, -0.008, 0.25 })
    {
        SCOPED_TRACE (dc);
        TempDir tmp;
        auto x = voice;

        for (auto& v : x)
            v += (float) dc;

        writeAudio (tmp.dir.getChildFile ("take.wav"), { x }, kRate, 24);
        const bool costly = std::abs (dc) >= 0.005;

        const auto plain = dabrelle ({ "process", "take.wav", "--analyze", "--report", "r.json" }, tmp.dir);
        ASSERT_EQ (plain.code, 0) << plain.output;
        EXPECT_EQ (plain.output.contains ("take.wav: a DC offset of "), costly) << plain.output;
        EXPECT_EQ (plain.output.contains ("--remove-dc takes it out before processing, which mends both"), costly) << plain.output;

        // Both costs are named: pops missed, and each cut's step, at its level here.
        if (costly && std::abs (dc) < 0.25)
        {
            const auto step = plain.output.fromFirstOccurrenceOf (" a step (up to ", false, false).getFloatValue();
            EXPECT_TRUE (plain.output.contains ("can hide plosives from the detector")) << plain.output;
            EXPECT_TRUE (plain.output.contains (" dBFS here) heard as a thump")) << plain.output;
            EXPECT_NEAR (step, juce::Decibels::gainToDecibels (std::abs (dc + ownMean) * 0.9), 1.5) << plain.output;
        }
        const auto report = firstFile (tmp.dir.getChildFile ("r.json"));
        EXPECT_NEAR ((double) report.getProperty ("dc_offset", 1.0), dc + ownMean, 1.0e-4);
        EXPECT_FALSE ((bool) report.getProperty ("dc_removed", true));

        // A large offset costs pops: the reason for the warning.
        if (std::abs (dc) >= 0.25)
        {
            EXPECT_LT (report.getProperty ("plosives", {}).size(), (int) pops.size());
        }

        const auto removed = dabrelle ({ "process", "take.wav", "--remove-dc", "-o", "clean.wav", "--report", "c.json" }, tmp.dir);
        ASSERT_EQ (removed.code, 0) << removed.output;
        EXPECT_FALSE (removed.output.contains ("DC offset")) << removed.output;
        const auto cleaned = firstFile (tmp.dir.getChildFile ("c.json"));
        EXPECT_TRUE ((bool) cleaned.getProperty ("dc_removed", false));
        const auto found = cleaned.getProperty ("plosives", {});
        ASSERT_EQ (found.size(), (int) pops.size());

        for (int i = 0; i < found.size(); ++i)
            EXPECT_NEAR ((double) found[i].getProperty ("start_s", 0.0), pops[(size_t) i], 0.02) << i;

        const auto clean = readAudio (tmp.dir.getChildFile ("clean.wav")).channels.at (0);
        ASSERT_EQ (clean.size(), reference.size());
        float largest = 0.0f;

        for (size_t i = 0; i < clean.size(); ++i)
            largest = std::max (largest, std::abs (clean[i] - reference[i]));

        EXPECT_LT (largest, 1.0e-4f); // -80 dBFS: rounding; the offsets were 0.002 and more
    }
}

// Where nothing was cut, the warning names no step of its own: it says what a cut would do.
TEST (DcOffset, AWarningWithoutACutSaysWhatACutWouldDo)
{
    TempDir tmp;
    auto voice = testsupport::voiceWithPops (kRate, 2.0, {}, 0.0f, 0.05f);

    for (auto& v : voice)
        v += 0.02f;

    writeAudio (tmp.dir.getChildFile ("take.wav"), { voice }, kRate, 24);
    const auto run = dabrelle ({ "process", "take.wav", "--analyze" }, tmp.dir);
    ASSERT_EQ (run.code, 0) << run.output;
    ASSERT_TRUE (run.output.contains ("0 plosives")) << run.output;
    EXPECT_TRUE (run.output.contains ("and a cut would also cut the offset, a step heard as a thump")) << run.output;
    EXPECT_FALSE (run.output.contains ("each cut")) << run.output;
}

TEST (DcOffset, AChannelThatPassesThroughKeepsItsOffset)
{
    TempDir tmp;
    auto voice = testsupport::voiceWithPops (kRate, 2.0, { 0.7 }, 0.3f, 0.05f);
    auto other = testsupport::voiceWithPops (kRate, 2.0, { 1.1 }, 0.3f, 0.05f);

    for (auto& v : voice)
        v += 0.1f;

    for (auto& v : other)
        v -= 0.1f;

    writeAudio (tmp.dir.getChildFile ("pair.wav"), { voice, other }, kRate, 24);
    const auto run = dabrelle ({ "process", "pair.wav", "--channels", "1", "--remove-dc", "-o", "out.wav" }, tmp.dir);
    ASSERT_EQ (run.code, 0) << run.output;

    const auto in = readAudio (tmp.dir.getChildFile ("pair.wav"));
    const auto out = readAudio (tmp.dir.getChildFile ("out.wav"));
    ASSERT_EQ (out.channels.size(), 2u);
    EXPECT_NEAR (meanOf (out.channels[0]), 0.0, 0.002); // the offset of 0.1 is gone
    EXPECT_EQ (out.channels[1], in.channels[1]);
}
