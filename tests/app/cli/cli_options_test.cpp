// The renderer's channel and batch options through the program, alone and together: each
// row's output or count must equal what the renders it stands for give, so that an option
// lost or swapped between the command line and the render fails a row.
#include "app/AppFixture.h"
#include "app/CliRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace
{
using namespace appfixture;

constexpr double kRate = 48000.0;

bool sameSamples (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), std::equal_to<float>());
}

/** The plosives a run's summary line counts for `file`, or -1. */
int plosivesIn (const juce::String& output, const juce::String& file)
{
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (file + ": "))
            return line.fromFirstOccurrenceOf (" s, ", false, false).getIntValue();

    return -1;
}

/** Two hosts, one on each side of a stereo file: the left one pops three times over a hum
    that runs from the first sample (which a cold start takes for a plosive), the right one
    twice, once with the left (one plosive linked, two split). Each side is also written as
    a mono file. */
struct TwoHosts
{
    TwoHosts()
    {
        auto left = testsupport::voiceWithPops (kRate, 3.0, { 0.6, 1.4, 2.3 }, 0.5f, 0.05f);
        auto right = testsupport::voiceWithPops (kRate, 3.0, { 1.4, 2.0 }, 0.5f, 0.02f);

        for (size_t i = 0; i < left.size(); ++i)
        {
            const double t = (double) i / kRate;
            left[i] += 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 45.0 * t);
            right[i] += 0.06f * (float) (std::sin (juce::MathConstants<double>::twoPi * 233.0 * t)
                                         * std::sin (juce::MathConstants<double>::twoPi * 1.7 * t));
        }

        writeAudio (dir.getChildFile ("L.wav"), { left }, kRate, 24);
        writeAudio (dir.getChildFile ("R.wav"), { right }, kRate, 24);
        writeAudio (dir.getChildFile ("pair.wav"), { left, right }, kRate, 24);
        input = readAudio (dir.getChildFile ("pair.wav")).channels;
    }

    /** The program on `in` with `args`, written to `out` (over the previous row's); its
        output's channels. */
    std::vector<std::vector<float>> render (const char* in, const char* out, const juce::StringArray& args = {})
    {
        juce::StringArray command { "process", in, "-o", out, "--overwrite" };
        command.addArray (args);
        const auto run = dabrelle (command, dir);
        EXPECT_EQ (run.code, 0) << run.output;
        return readAudio (dir.getChildFile (out)).channels;
    }

    /** The plosives the program finds in `in` with `args`, writing nothing. */
    int analyse (const char* in, const juce::StringArray& args = {})
    {
        juce::StringArray command { "process", in, "--analyze" };
        command.addArray (args);
        const auto run = dabrelle (command, dir);
        EXPECT_EQ (run.code, 0) << run.output;
        return plosivesIn (run.output, in);
    }

    TempDir tmp;
    const juce::File& dir = tmp.dir;
    std::vector<std::vector<float>> input;
};
} // namespace

TEST (CliOptions, EachOptionKeepsItsEffectBesideTheOthers)
{
    TwoHosts f;

    // What the rows stand for: each side rendered as a mono file, warm and cold.
    const auto left = f.render ("L.wav", "L_warm.wav")[0];
    const auto right = f.render ("R.wav", "R_warm.wav")[0];
    const auto leftCold = f.render ("L.wav", "L_cold.wav", { "--cold-start" })[0];
    const auto rightCold = f.render ("R.wav", "R_cold.wav", { "--cold-start" })[0];

    // The material tells the options apart, or the rows would prove nothing.
    ASSERT_FALSE (sameSamples (left, leftCold));
    const int linkedWarm = f.analyse ("pair.wav"), linkedCold = f.analyse ("pair.wav", { "--cold-start" });
    const int splitWarm = f.analyse ("L.wav") + f.analyse ("R.wav");
    ASSERT_NE (linkedWarm, linkedCold);
    ASSERT_NE (linkedWarm, splitWarm);

    struct Row
    {
        juce::StringArray args;
        std::vector<std::vector<float>> expected; // the output's channels
    };

    const Row rows[] = {
        { { "--split" }, { left, right } },
        { { "--split", "--cold-start" }, { leftCold, rightCold } },
        { { "--split", "--channels", "2" }, { f.input[0], right } },
        { { "--split", "--channels", "1" }, { left, f.input[1] } },
        { { "--split", "--bypass" }, f.input },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.args.joinIntoString (" "));
        const auto out = f.render ("pair.wav", "out.wav", row.args);
        ASSERT_EQ (out.size(), 2u);

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_TRUE (sameSamples (out[ch], row.expected[ch])) << "channel " << ch + 1;
    }

    // Analyses write nothing and count what the renders they stand for find.
    f.dir.getChildFile ("out.wav").deleteFile();
    EXPECT_EQ (f.analyse ("pair.wav", { "--split" }), splitWarm);
    EXPECT_EQ (f.analyse ("pair.wav", { "--split", "--cold-start" }), f.analyse ("L.wav", { "--cold-start" }) + f.analyse ("R.wav", { "--cold-start" }));
    EXPECT_EQ (f.analyse ("pair.wav", { "--cold-start", "--channels", "1,2" }), linkedCold);
    EXPECT_EQ (f.analyse ("pair.wav", { "--channels", "2", "--split" }), f.analyse ("R.wav"));
    EXPECT_EQ (f.dir.findChildFiles (juce::File::findFiles, false, "*_deplosived*").size(), 0);
    EXPECT_FALSE (f.dir.getChildFile ("out.wav").exists());
}

// A --channels list an input's channels do not fit is a command line that cannot be run:
// exit 2, before anything is written, whichever input of a batch it is.
TEST (CliOptions, AChannelListAFileDoesNotFitRefusesTheRun)
{
    TwoHosts f;
    const std::pair<const char*, const char*> refused[] = {
        { "3", "pair.wav: --channels 3: no such channel (it has 1 2)" },
        { "0", "pair.wav: --channels 0: no such channel (it has 1 2)" },
        { "1,1", "pair.wav: --channels 1,1: channel 1 is named twice" },
        { "2,1,2", "pair.wav: --channels 2,1,2: channel 2 is named twice" },
        { "C", "pair.wav: --channels C: no such channel (it has 1 2)" }, // the file names no speakers
    };

    for (const auto& [pick, error] : refused)
    {
        SCOPED_TRACE (juce::String ("--channels ") + pick);
        const auto run = dabrelle ({ "process", "pair.wav", "L.wav", "--out-dir", "out", "--channels", pick }, f.dir);
        EXPECT_EQ (run.code, 2) << run.output;
        EXPECT_TRUE (run.output.contains (error)) << run.output;
        EXPECT_FALSE (f.dir.getChildFile ("out").exists());
    }

    // Only the batch's last input does not fit: still nothing is written.
    const auto lastUnfit = dabrelle ({ "process", "pair.wav", "L.wav", "--out-dir", "out", "--channels", "2" }, f.dir);
    EXPECT_EQ (lastUnfit.code, 2) << lastUnfit.output;
    EXPECT_TRUE (lastUnfit.output.contains ("L.wav: --channels 2: no such channel (it has 1)")) << lastUnfit.output;
    EXPECT_FALSE (f.dir.getChildFile ("out").exists());

    // The last channel of each input is accepted.
    const auto last = dabrelle ({ "process", "pair.wav", "--out-dir", "out", "--channels", "2" }, f.dir);
    EXPECT_EQ (last.code, 0) << last.output;
    const auto mono = dabrelle ({ "process", "L.wav", "--out-dir", "out", "--channels", "1" }, f.dir);
    EXPECT_EQ (mono.code, 0) << mono.output;
}

// Inputs with one name in several folders: every plot and every output is its own. Below a
// folder given on the command line each keeps its folder; across folders given on the
// command line the plots are numbered in the order given, and outputs that would meet in
// --out-dir are refused before anything is written.
TEST (CliOptions, SameNamedInputsNeverShareAPlotOrAnOutput)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    const char* const days[] = { "mon", "tue", "wed", "thu" };

    // Each take longer than the one before, and each plot wider (past 800 pixels, 150 a
    // second), so that each plot tells whose it is.
    for (int i = 0; i < 4; ++i)
    {
        const auto x = testsupport::voiceWithPops (kRate, 6.0 + 2.0 * i, { 0.3 }, 0.4f, 0.05f);
        writeAudio (d.getChildFile (juce::String ("week/") + days[i] + "/take.wav"), { x }, kRate, 16);
        writeAudio (d.getChildFile (juce::String (days[i]) + "/take.wav"), { x }, kRate, 16);
    }

    const auto widthOf = [&d] (const juce::String& name)
    {
        const auto image = juce::ImageFileFormat::loadFrom (d.getChildFile (name));
        return image.isValid() ? image.getWidth() : 0;
    };

    for (const int count : { 3, 4 })
    {
        SCOPED_TRACE (juce::String (count) + " inputs");
        d.getChildFile ("out").deleteRecursively();
        d.getChildFile ("plots").deleteRecursively();

        // Below one folder: each output and plot in its own folder.
        juce::StringArray tree { "process", "week", "--out-dir", "out", "--plot", "plots" };

        if (count == 3)
            d.getChildFile ("week/thu").moveFileTo (d.getChildFile ("thu_aside"));
        else
            d.getChildFile ("thu_aside").moveFileTo (d.getChildFile ("week/thu"));

        const auto below = dabrelle (tree, d);
        ASSERT_EQ (below.code, 0) << below.output;
        EXPECT_EQ (d.getChildFile ("out").findChildFiles (juce::File::findFiles, true, "*.wav").size(), count);
        EXPECT_EQ (d.getChildFile ("plots").findChildFiles (juce::File::findFiles, true, "*.png").size(), count);

        for (int i = 1; i < count; ++i)
        {
            EXPECT_TRUE (d.getChildFile (juce::String ("out/") + days[i] + "/take.wav").existsAsFile()) << days[i];
            EXPECT_GT (widthOf (juce::String ("plots/") + days[i] + "/take.png"),
                       widthOf (juce::String ("plots/") + days[i - 1] + "/take.png")) << days[i];
        }

        // Folders named on the command line: take.png, take-2.png, take-3.png, ... in order.
        d.getChildFile ("plots").deleteRecursively();
        juce::StringArray named { "process" };

        for (int i = 0; i < count; ++i)
            named.add (days[i]);

        named.addArray ({ "--analyze", "--plot", "plots" });
        const auto numbered = dabrelle (named, d);
        ASSERT_EQ (numbered.code, 0) << numbered.output;
        EXPECT_EQ (d.getChildFile ("plots").findChildFiles (juce::File::findFiles, true, "*.png").size(), count);

        for (int i = 1; i < count; ++i)
        {
            const auto name = [] (int n) { return "plots/take" + (n == 0 ? juce::String() : "-" + juce::String (n + 1)) + ".png"; };
            EXPECT_GT (widthOf (name (i)), widthOf (name (i - 1))) << name (i);
        }

        // Into one --out-dir they would meet: refused, nothing written.
        named.removeRange (named.size() - 3, 3);
        named.addArray ({ "--out-dir", "flat" });
        const auto flat = dabrelle (named, d);
        EXPECT_EQ (flat.code, 2) << flat.output;
        EXPECT_TRUE (flat.output.contains ("two inputs would both be written to")) << flat.output;
        EXPECT_FALSE (d.getChildFile ("flat").exists());
    }
}
