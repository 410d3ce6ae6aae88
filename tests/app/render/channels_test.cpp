#include "app/AppFixture.h"
#include "app/render/Render.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// Which channels of a file are voices: an LFE passes through, --channels picks, --split makes
// each side of a stereo file a voice of its own. Files are merged by sox, as users make them.
namespace
{
using namespace appfixture;

constexpr double kRate = 48000.0;

/** Merges mono files into one file of their channels with sox, which gives a 6-channel WAV
    the 5.1 speaker mask (L R C LFE and two back channels). */
void merge (const std::vector<juce::File>& monos, const juce::File& out)
{
    juce::StringArray command { "sox", "-q", "-M" };

    for (const auto& m : monos)
        command.add (m.getFullPathName());

    command.add (out.getFullPathName());
    juce::ChildProcess sox;
    ASSERT_TRUE (sox.start (command)) << "sox is installed by scripts/deps.sh";
    sox.waitForProcessToFinish (60000);
    ASSERT_EQ (sox.getExitCode(), 0u) << sox.readAllProcessOutput();
}

/** Low effects for an LFE: 0.25 s of 50 Hz at the given times. */
std::vector<float> effects (double seconds, std::vector<double> at)
{
    return testsupport::signal (kRate, (int) (seconds * kRate), [at] (double t)
    {
        for (const double start : at)
            if (t >= start && t < start + 0.25)
                return 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 50.0 * (t - start));

        return 0.0f;
    });
}

bool sameSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), std::equal_to<float>());
}

app::RenderResult render (const juce::File& in, const juce::File& out, const juce::String& channels = {}, bool split = false,
                          bool removeDc = false)
{
    PlosiveProcessor p;
    std::atomic<juce::int64> frames { 0 };
    app::RenderOptions options { 0, false, false, channels, split, false };
    options.removeDc = removeDc;
    return app::renderFile (p, in, out, frames, nullptr, options);
}

std::vector<int> channelsOf (const std::vector<app::Burst>& bursts)
{
    std::vector<int> list;

    for (const auto& b : bursts)
        list.push_back (b.channel);

    return list;
}
} // namespace

TEST (Channels, AnLfePassesThroughAndTheChosenChannelsAreProcessed)
{
    TempDir tmp;
    const double seconds = 2.0;

    // L and R with a pop each, C with two, the LFE with effects, the back channels room tone.
    const std::vector<std::vector<float>> sources {
        testsupport::voiceWithPops (kRate, seconds, { 0.4 }, 0.5f, 0.03f),
        testsupport::voiceWithPops (kRate, seconds, { 0.9 }, 0.5f, 0.03f),
        testsupport::voiceWithPops (kRate, seconds, { 0.6, 1.4 }, 0.5f, 0.05f),
        effects (seconds, { 0.2, 0.8, 1.3, 1.7 }),
        testsupport::voiceWithPops (kRate, seconds, {}, 0.0f, 0.005f),
        testsupport::voiceWithPops (kRate, seconds, {}, 0.0f, 0.004f),
    };

    std::vector<juce::File> monos;

    for (size_t ch = 0; ch < sources.size(); ++ch)
    {
        monos.push_back (tmp.dir.getChildFile ("ch" + juce::String ((int) ch + 1) + ".wav"));
        writeAudio (monos.back(), { sources[ch] }, kRate, 24);
    }

    const auto mix = tmp.dir.getChildFile ("mix51.wav");
    merge (monos, mix);
    const auto input = readAudio (mix);
    ASSERT_EQ (input.channels.size(), 6u);

    struct Case
    {
        const char* channels;
        std::vector<int> processed;       // from 1; the others must come out as they went in
        std::vector<int> burstChannels;   // in time order
        const char* passedText;
    };

    const Case cases[] = {
        { "", { 1, 2, 3, 5, 6 }, { 1, 3, 2, 3 }, "4 (Lfe)" },
        { "C", { 3 }, { 3, 3 }, "1 (L) 2 (R) 4 (Lfe)" },
        { "3", { 3 }, { 3, 3 }, "1 (L) 2 (R) 4 (Lfe)" },
        { "l, r", { 1, 2 }, { 1, 2 }, "3 (C) 4 (Lfe)" },
        { "1", { 1 }, { 1 }, "2 (R) 3 (C) 4 (Lfe)" },         // the first channel, by number
        { "6", { 6 }, {}, "1 (L) 2 (R) 3 (C) 4 (Lfe) 5 (Ls)" }, // and the last
        { "L", { 1 }, { 1 }, "2 (R) 3 (C) 4 (Lfe)" },         // and by name
        { "Rs", { 6 }, {}, "1 (L) 2 (R) 3 (C) 4 (Lfe) 5 (Ls)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("--channels '") + c.channels + "'");
        const auto out = tmp.dir.getChildFile ("out.wav");
        const auto result = render (mix, out, c.channels);
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (channelsOf (result.bursts), c.burstChannels);
        EXPECT_EQ (result.processedList, c.processed);
        EXPECT_TRUE (result.passedChannels.startsWith (c.passedText)) << result.passedChannels;

        const auto output = readAudio (out);
        ASSERT_EQ (output.channels.size(), 6u);

        for (int ch = 1; ch <= 6; ++ch)
        {
            const bool processed = std::find (c.processed.begin(), c.processed.end(), ch) != c.processed.end();
            EXPECT_EQ (sameSamples (output.channels[(size_t) ch - 1], input.channels[(size_t) ch - 1]), ! processed) << "channel " << ch;
        }
    }

    // The LFE kept its level: before, its effects were taken for plosives and cut by 20 dB.
    const auto out = readAudio (tmp.dir.getChildFile ("out.wav"));
    EXPECT_NEAR (testsupport::rms (out.channels[3], 0, out.channels[3].size()),
                 testsupport::rms (input.channels[3], 0, input.channels[3].size()), 1.0e-7);

    // A file over 2 GiB, or RF64, has no usable size after "RIFF": its mask is still read.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (mix.loadFileAsData (bytes));
    std::fill (static_cast<char*> (bytes.getData()) + 4, static_cast<char*> (bytes.getData()) + 8, (char) 0xFF);
    const auto huge = tmp.dir.getChildFile ("huge.wav");
    ASSERT_TRUE (huge.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto hugeResult = render (huge, tmp.dir.getChildFile ("huge_out.wav"));
    ASSERT_EQ (hugeResult.error, "");
    EXPECT_EQ (hugeResult.passedChannels, "4 (Lfe)");

    // Refused: a name the layout lacks, one past the last channel, 0, and a channel named twice
    // (by number, or by number and name).
    const std::pair<const char*, const char*> refusals[] = {
        { "Cs", "--channels Cs: no such channel (it has 1 (L) 2 (R) 3 (C) 4 (Lfe) 5 (Ls) 6 (Rs))" },
        { "7", "--channels 7: no such channel (it has 1 (L) 2 (R) 3 (C) 4 (Lfe) 5 (Ls) 6 (Rs))" },
        { "0", "--channels 0: no such channel (it has 1 (L) 2 (R) 3 (C) 4 (Lfe) 5 (Ls) 6 (Rs))" },
        { "2,2", "--channels 2,2: channel 2 (R) is named twice" },
        { "3,C", "--channels 3,C: channel 3 (C) is named twice" },
    };

    for (const auto& [pick, error] : refusals)
    {
        const auto refused = render (mix, tmp.dir.getChildFile ("x.wav"), pick);
        EXPECT_TRUE (refused.error.endsWith (juce::String ("mix51.wav: ") + error)) << refused.error;
        EXPECT_EQ (refused.error, app::checkChannels (mix, pick, false));
    }

    EXPECT_FALSE (tmp.dir.getChildFile ("x.wav").exists());
}

// One side of a stereo file chosen: that side is a mono voice, as a mono file of it renders,
// and the other side passes through as it went in.
TEST (Channels, OneSideOfAStereoFileIsAMonoVoiceAndTheOtherPassesThrough)
{
    TempDir tmp;
    const auto left = testsupport::voiceWithPops (kRate, 2.0, { 0.4, 1.3 }, 0.3f, 0.05f);
    const auto right = testsupport::voiceWithPops (kRate, 2.0, { 0.9 }, 0.5f, 0.03f);
    const auto monoLeft = tmp.dir.getChildFile ("left.wav"), monoRight = tmp.dir.getChildFile ("right.wav");
    writeAudio (monoLeft, { left }, kRate, 24);
    writeAudio (monoRight, { right }, kRate, 24);
    const auto pair = tmp.dir.getChildFile ("pair.wav");
    merge ({ monoLeft, monoRight }, pair);
    const auto input = readAudio (pair);

    ASSERT_EQ (render (monoLeft, tmp.dir.getChildFile ("left_out.wav")).error, "");
    ASSERT_EQ (render (monoRight, tmp.dir.getChildFile ("right_out.wav")).error, "");
    const std::vector<float> monoRenders[] = { readAudio (tmp.dir.getChildFile ("left_out.wav")).channels[0],
                                               readAudio (tmp.dir.getChildFile ("right_out.wav")).channels[0] };

    const std::pair<const char*, size_t> cases[] = { { "1", 0 }, { "L", 0 }, { "2", 1 }, { "R", 1 } };

    for (const auto& [pick, chosen] : cases)
    {
        SCOPED_TRACE (juce::String ("--channels ") + pick);
        const auto out = tmp.dir.getChildFile ("out.wav");
        const auto result = render (pair, out, pick);
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (result.processedList, std::vector<int> { (int) chosen + 1 });
        EXPECT_EQ (channelsOf (result.bursts), std::vector<int> (chosen == 0 ? 2 : 1, (int) chosen + 1));

        const auto output = readAudio (out);
        ASSERT_EQ (output.channels.size(), 2u);
        EXPECT_TRUE (sameSamples (output.channels[chosen], monoRenders[chosen]));
        EXPECT_TRUE (sameSamples (output.channels[1 - chosen], input.channels[1 - chosen]));
    }
}

// The note that a linked pair looks like two voices is for two voices only: not for a side
// that is silent or only dither, nor for one voice at two levels.
TEST (Channels, TheDualMonoNoteIsForTwoVoicesOnly)
{
    TempDir tmp;
    const auto voice = testsupport::voiceWithPops (kRate, 2.0, { 0.5, 1.4 }, 0.3f, 0.05f);
    const auto other = testsupport::signal (kRate, (int) voice.size(), [] (double t)
    {
        return 0.08f * (float) (std::sin (juce::MathConstants<double>::twoPi * 233.0 * t) * std::sin (juce::MathConstants<double>::twoPi * 1.7 * t));
    });
    const auto dither = testsupport::noise ((int) voice.size(), 1.5f / 32768.0f, 7);
    std::vector<float> quieter (voice.size());
    std::transform (voice.begin(), voice.end(), quieter.begin(), [] (float v) { return 0.25f * v; });

    struct Case
    {
        const char* what;
        std::vector<float> right;
        bool note;
        float offset = 0.0f; // on both sides, taken out with --remove-dc
    };

    const Case cases[] = {
        { "a silent side", std::vector<float> (voice.size(), 0.0f), false },
        { "a side of dither", dither, false },
        { "two voices", other, true },
        { "one voice at two levels", quieter, false },
        { "two voices on an offset they share", other, true, 0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto in = tmp.dir.getChildFile ("pair.wav");
        auto left = voice, right = c.right;

        for (auto* side : { &left, &right })
            for (auto& v : *side)
                v += c.offset;

        writeAudio (in, { left, right }, kRate, 16);
        const auto result = render (in, tmp.dir.getChildFile ("out.wav"), {}, false, c.offset > 0.0f);
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (result.looksDualMono(), c.note) << "correlation " << result.correlation;
    }
}

TEST (Channels, AStereoPairSplitIsTwoVoicesAndADualMonoPairIsTold)
{
    TempDir tmp;
    const double seconds = 3.0;

    // Two hosts, one on each side: only the left one pops, five times.
    const auto left = testsupport::voiceWithPops (kRate, seconds, { 0.3, 0.8, 1.3, 1.9, 2.5 }, 0.25f, 0.05f);
    const auto right = testsupport::signal (kRate, (int) (seconds * kRate), [] (double t)
    {
        return 0.08f * (float) (std::sin (juce::MathConstants<double>::twoPi * 233.0 * t) * std::sin (juce::MathConstants<double>::twoPi * 1.7 * t));
    });

    const auto monoLeft = tmp.dir.getChildFile ("left.wav"), monoRight = tmp.dir.getChildFile ("right.wav");
    writeAudio (monoLeft, { left }, kRate, 24);
    writeAudio (monoRight, { right }, kRate, 24);
    const auto pair = tmp.dir.getChildFile ("hosts.wav");
    merge ({ monoLeft, monoRight }, pair);

    // Linked (the default, as in the plug-in), the pair is one voice, and it is told.
    const auto linked = render (pair, tmp.dir.getChildFile ("linked.wav"));
    ASSERT_EQ (linked.error, "");
    EXPECT_TRUE (linked.looksDualMono()) << linked.correlation;
    EXPECT_TRUE (linked.passedChannels.isEmpty());

    // Split, each side is what a mono file of it gives, sample for sample.
    const auto split = render (pair, tmp.dir.getChildFile ("split.wav"), {}, true);
    ASSERT_EQ (split.error, "");
    EXPECT_FALSE (split.looksDualMono());
    EXPECT_EQ (channelsOf (split.bursts), std::vector<int> (5, 1));
    EXPECT_EQ (split.processedChannels, "1 (L) 2 (R)");

    const auto alone = render (monoLeft, tmp.dir.getChildFile ("left_out.wav"));
    ASSERT_EQ (alone.bursts.size(), 5u);
    render (monoRight, tmp.dir.getChildFile ("right_out.wav"));

    const auto both = readAudio (tmp.dir.getChildFile ("split.wav"));
    EXPECT_TRUE (sameSamples (both.channels[0], readAudio (tmp.dir.getChildFile ("left_out.wav")).channels[0]));
    EXPECT_TRUE (sameSamples (both.channels[1], readAudio (tmp.dir.getChildFile ("right_out.wav")).channels[0]));

    // One voice on both sides is not taken for two.
    const auto same = tmp.dir.getChildFile ("same.wav");
    merge ({ monoLeft, monoLeft }, same);
    const auto one = render (same, tmp.dir.getChildFile ("same_out.wav"));
    EXPECT_FALSE (one.looksDualMono()) << one.correlation;
    EXPECT_EQ (one.bursts.size(), 5u);
}
