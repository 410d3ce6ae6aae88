// The commands the renderer suggests run as printed, from the folder the user typed theirs
// in, whatever the file is named, and lose nothing of the audio.
#include "app/AppFixture.h"
#include "app/CliRun.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace appfixture;

/** `command` run in `cwd`; its exit code, or -1, and what it printed. */
int runIn (const juce::StringArray& command, const juce::File& cwd, juce::String& output)
{
    const auto old = juce::File::getCurrentWorkingDirectory();
    cwd.setAsCurrentWorkingDirectory();
    juce::ChildProcess process;
    int code = -1;

    if (process.start (command))
    {
        output = process.readAllProcessOutput();
        code = process.waitForProcessToFinish (60000) ? (int) process.getExitCode() : -1;
    }

    old.setAsCurrentWorkingDirectory();
    return code;
}
} // namespace

// A float WavPack beyond full scale, in a folder below the one the command is typed in, named
// with what a shell would expand or split: the suggested ffmpeg command, pasted as printed,
// runs nothing else, writes the WAV that the renderer then reads, and clips no sample.
TEST (CliAdvice, TheSuggestedConversionRunsAsPrintedAndKeepsEverySample)
{
    TempDir tmp;
    const auto& d = tmp.dir;
    const juce::String stem = "promo $(touch INJECTED) \"it's\" $HOME `touch TICKED` ;x";
    auto x = testsupport::voiceWithPops (48000.0, 0.5, { 0.2 }, 0.9f, 0.4f);
    float peak = 0.0f;

    for (auto& v : x)
        peak = std::max (peak, std::abs (v));

    for (auto& v : x)
        v *= 1.84f / peak; // +5.3 dBFS

    writeAudio (d.getChildFile ("float.wav"), { x }, 48000.0, 32);
    ASSERT_TRUE (d.getChildFile ("in").createDirectory());
    juce::String said;
    ASSERT_EQ (runIn ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-i", "float.wav", "-c:a", "wavpack", "-sample_fmt", "fltp",
                        "in/" + stem + ".wv" }, d, said), 0)
        << "ffmpeg is installed by scripts/deps.sh: " << said;

    const auto refused = dabrelle ({ "process", "in/" + stem + ".wv" }, d);
    EXPECT_EQ (refused.code, 1) << refused.output;
    const auto command = refused.output.fromFirstOccurrenceOf ("for example: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (command.startsWith ("ffmpeg -i ")) << refused.output;

    // Pasted into a shell as printed, from the folder the renderer was run in.
    ASSERT_EQ (runIn ({ "sh", "-c", "ffmpeg -nostdin -loglevel error" + command.fromFirstOccurrenceOf ("ffmpeg", false, false) }, d, said), 0)
        << command << ": " << said;
    EXPECT_FALSE (d.getChildFile ("INJECTED").exists()) << command;
    EXPECT_FALSE (d.getChildFile ("TICKED").exists()) << command;

    const auto converted = d.getChildFile ("in/" + stem + ".wav");
    ASSERT_TRUE (converted.existsAsFile()) << command;
    const auto audio = readAudio (converted);
    ASSERT_EQ (audio.channels.size(), 1u);
    ASSERT_EQ (audio.channels[0].size(), x.size());
    int lost = 0;

    for (size_t i = 0; i < x.size(); ++i)
        lost += std::abs (audio.channels[0][i] - x[i]) > 1.0e-6f ? 1 : 0;

    EXPECT_EQ (lost, 0) << "samples changed by the conversion, those beyond full scale clipped";

    // And the renderer takes it from there.
    const auto run = dabrelle ({ "process", "in/" + stem + ".wav" }, d);
    EXPECT_EQ (run.code, 0) << run.output;
}
