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

// A video with float audio beyond full scale, in a folder below the one the command is typed
// in, named with what a shell would expand or split: the command the renderer suggests for
// putting the processed audio back under the picture, pasted as printed, runs nothing else and
// writes a video whose audio is the processed audio, every sample, those beyond full scale too.
TEST (CliAdvice, TheSuggestedCommandRunsAsPrintedAndKeepsEverySample)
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
    ASSERT_EQ (runIn ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=black:s=32x32:d=0.5:r=10", "-i",
                        "float.wav", "-c:v", "mjpeg", "-c:a", "pcm_f32le", "-shortest", "in/" + stem + ".mov" },
                      d, said),
               0)
        << "ffmpeg is installed by scripts/deps.sh: " << said;

    const auto processed = dabrelle ({ "process", "in/" + stem + ".mov" }, d);
    EXPECT_EQ (processed.code, 0) << processed.output;
    const auto command = processed.output.fromFirstOccurrenceOf ("back under it: ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (command.startsWith ("ffmpeg -i ")) << processed.output;

    // Pasted into a shell as printed, from the folder the renderer was run in.
    ASSERT_EQ (runIn ({ "sh", "-c", "ffmpeg -nostdin -loglevel error" + command.fromFirstOccurrenceOf ("ffmpeg", false, false) }, d, said), 0)
        << command << ": " << said;
    EXPECT_FALSE (d.getChildFile ("INJECTED").exists()) << command;
    EXPECT_FALSE (d.getChildFile ("TICKED").exists()) << command;

    const auto remuxed = d.getChildFile ("in/" + stem + "_deplosived.mov");
    ASSERT_TRUE (remuxed.existsAsFile()) << command;
    ASSERT_EQ (runIn ({ "ffmpeg", "-nostdin", "-loglevel", "error", "-i", remuxed.getFullPathName(), "-map", "0:a", "-c:a", "pcm_f32le",
                        "back.wav" },
                      d, said),
               0)
        << said;

    const auto wanted = readAudio (d.getChildFile ("in/" + stem + "_deplosived.wav")).channels;
    const auto got = readAudio (d.getChildFile ("back.wav")).channels;
    ASSERT_EQ (got.size(), 1u);
    ASSERT_EQ (got[0].size(), wanted[0].size());
    int lost = 0;
    float loudest = 0.0f;

    for (size_t i = 0; i < got[0].size(); ++i)
    {
        lost += got[0][i] < wanted[0][i] || got[0][i] > wanted[0][i] ? 1 : 0;
        loudest = std::max (loudest, std::abs (wanted[0][i]));
    }

    EXPECT_GT (loudest, 1.0f) << "the processed audio goes beyond full scale";
    EXPECT_EQ (lost, 0) << "samples changed by putting the audio back, those beyond full scale clipped";
}
