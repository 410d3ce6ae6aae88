// A Vorbis comment added to a FLAC file as JUCE's writer writes it: the file reads back the
// same audio, in JUCE and in ffmpeg, with the comment where a tag reader finds it.
#include "app/AppFixture.h"
#include "app/formats/FlacComment.h"
#include "app/formats/MakeWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
void writeFlac (const juce::File& f, const std::vector<float>& x, const juce::String& comment)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (f);

    if (comment.isNotEmpty())
        stream = std::make_unique<app::FlacCommentStream> (std::move (stream), comment);

    const auto writer = app::makeWriter (flac, stream, 48000.0, 2, 24);
    ASSERT_NE (writer, nullptr);
    const float* channels[] = { x.data(), x.data() };
    writer->writeFromFloatArrays (channels, 2, (int) x.size());
}
} // namespace

TEST (FlacComment, TheCommentIsReadBackAndTheAudioIsTheSame)
{
    appfixture::TempDir tmp;
    const auto x = testsupport::voiceWithPops (48000.0, 3.0, { 0.5, 2.0 }, 0.4f, 0.05f);
    const auto plain = tmp.dir.getChildFile ("plain.flac"), tagged = tmp.dir.getChildFile ("tagged.flac");
    writeFlac (plain, x, {});
    writeFlac (tagged, x, "ENCODER=Dabrelle 1.0.0 sens 50");

    EXPECT_EQ (app::flacComment (tagged, "encoder").value_or ("none"), "Dabrelle 1.0.0 sens 50");
    EXPECT_FALSE (app::flacComment (plain, "ENCODER").has_value());
    EXPECT_FALSE (app::flacComment (tagged, "TITLE").has_value());

    // Only the comment block grew; the stream info, rewritten at the end, and every frame are
    // the plain file's.
    juce::MemoryBlock a, b;
    ASSERT_TRUE (plain.loadFileAsData (a) && tagged.loadFileAsData (b));
    const auto grown = (size_t) (4 + juce::String ("ENCODER=Dabrelle 1.0.0 sens 50").length());
    ASSERT_EQ (b.getSize(), a.getSize() + grown);
    EXPECT_EQ (std::memcmp (a.getData(), b.getData(), 42), 0) << "the stream info differs";
    const auto tail = a.getSize() - 200;
    EXPECT_EQ (std::memcmp (static_cast<const char*> (a.getData()) + 200, static_cast<const char*> (b.getData()) + 200 + grown, tail), 0);

    EXPECT_TRUE (appfixture::readAudio (tagged).channels == appfixture::readAudio (plain).channels);

    // ffmpeg decodes it whole and finds the tag.
    juce::ChildProcess probe;
    ASSERT_TRUE (probe.start (juce::StringArray { "ffprobe", "-v", "error", "-show_entries", "format_tags=encoder", "-of",
                                                  "default=nw=1:nk=1", tagged.getFullPathName() }))
        << "ffmpeg is installed by scripts/deps.sh";
    EXPECT_EQ (probe.readAllProcessOutput().trim(), "Dabrelle 1.0.0 sens 50");
    juce::ChildProcess decode;
    ASSERT_TRUE (decode.start (juce::StringArray { "ffmpeg", "-v", "error", "-i", tagged.getFullPathName(), "-f", "null", "-" }));
    EXPECT_EQ (decode.readAllProcessOutput().trim(), "");
    decode.waitForProcessToFinish (30000);
    EXPECT_EQ (decode.getExitCode(), 0u);
}
