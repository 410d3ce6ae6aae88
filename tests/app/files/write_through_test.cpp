// Files written whole or not at all, and the temporary files a killed run leaves behind.
#include "app/AppFixture.h"
#include "app/files/WriteThrough.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST (WriteThrough, AKilledRunsTemporaryFileIsKnownAndARecordingIsNot)
{
    struct Case
    {
        const char* name;
        bool unfinished;
    };

    const Case cases[] = {
        { ".take_deplosived_temp5e1f0a2b.wav", true }, // as this version names them
        { ".r_temp1f.json", true },
        { "take_deplosived_temp5e1f0a2b.wav", true },  // as earlier versions did
        { "take_deplosived_tempffa0c31.flac", true },
        { "take_temp20241117.wav", false },           // a recording named with a date
        { "take_temp1.wav", false },
        { "take_temp.wav", false },
        { "temperature.wav", false },
        { "take_deplosived.wav", false },
        { ".take_tempxyz.wav", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (app::isUnfinishedOutput (juce::File ("/tmp").getChildFile (c.name)), c.unfinished) << c.name;
}

TEST (WriteThrough, TheTemporaryFileIsHiddenAndGoneWhenTheWriteFails)
{
    appfixture::TempDir tmp;
    const auto target = tmp.dir.getChildFile ("r.csv");
    juce::File seen;

    EXPECT_FALSE (app::writeThroughTemporary (target, [&] (const juce::File& temp)
    {
        seen = temp;
        EXPECT_TRUE (temp.getFileName().startsWith (".r_temp")) << temp.getFileName();
        EXPECT_TRUE (app::isUnfinishedOutput (temp));
        return temp.replaceWithText ("half") && false;
    }));

    EXPECT_FALSE (seen.exists());
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (app::writeWholeFile (target, "the report", [] (juce::OutputStream& out) { return out.writeText ("a,b\n", false, false, nullptr); }), "");
    EXPECT_EQ (target.loadFileAsString(), "a,b\n");
}

// Another run may put the target in place while this one writes: a write that keeps what is
// there never moves over it, and leaves no temporary file; one that replaces keeps the mode of
// what it replaced.
TEST (WriteThrough, AKeptTargetThatAppearsMeanwhileIsNeverReplaced)
{
    appfixture::TempDir tmp;
    const auto target = tmp.dir.getChildFile ("take.wav");
    juce::String whyNot;

    EXPECT_FALSE (app::writeThroughTemporary (target, [&] (const juce::File& temp)
    {
        return target.replaceWithText ("the other run's") && temp.replaceWithText ("this run's");
    }, app::Existing::keep, &whyNot));

    EXPECT_EQ (whyNot, app::kAlreadyThere);
    EXPECT_EQ (target.loadFileAsString(), "the other run's");
    EXPECT_EQ (tmp.dir.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_TRUE (tmp.dir.findChildFiles (juce::File::findFiles, false, ".*").isEmpty());

    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0440), 0);
    EXPECT_TRUE (app::writeThroughTemporary (target, [] (const juce::File& temp) { return temp.replaceWithText ("replaced"); }));
    EXPECT_EQ (target.loadFileAsString(), "replaced");
    struct stat s {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &s), 0);
    EXPECT_EQ (s.st_mode & 07777, 0440u);
}
