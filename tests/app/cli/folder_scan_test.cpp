// A folder named on the command line: each real file and folder once, whatever links there are.
#include "app/AppFixture.h"
#include "app/cli/FolderScan.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
void link (const juce::String& target, const juce::File& at)
{
    ASSERT_EQ (::symlink (target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

void link (const juce::File& target, const juce::File& at)
{
    link (target.getFullPathName(), at);
}

/** The files' paths from `root`, one line each. */
juce::String relative (const std::vector<juce::File>& files, const juce::File& root)
{
    juce::StringArray names;

    for (const auto& f : files)
        names.add (f.getRelativePathFrom (root));

    return names.joinIntoString ("\n");
}
} // namespace

TEST (FolderScan, TakesEachRealFolderAndFileOnce)
{
    appfixture::TempDir tmp;
    const auto root = tmp.dir.getChildFile ("L");
    const auto elsewhere = tmp.dir.getChildFile ("elsewhere");
    ASSERT_TRUE (root.getChildFile ("sub/deeper").createDirectory() && elsewhere.createDirectory());

    for (const auto* name : { "L/a.wav", "L/sub/b.wav", "L/sub/deeper/c.wav", "elsewhere/d.wav" })
        ASSERT_TRUE (tmp.dir.getChildFile (name).replaceWithText ("x"));

    link (juce::String (".."), root.getChildFile ("sub/up"));                // a loop back to L
    link (root, root.getChildFile ("sub/deeper/top"));                    // and one by its full path
    link (root.getChildFile ("sub"), root.getChildFile ("a-sub"));        // a second way into sub, sorted before it
    link (root.getChildFile ("a.wav"), root.getChildFile ("0-a.wav"));    // a file by a link, sorted before it
    link (elsewhere, root.getChildFile ("more"));                         // a folder outside, reached once
    link (root.getChildFile ("gone.wav"), root.getChildFile ("broken.wav")); // a link to nothing

    const auto scan = app::scanFolder (root);

    EXPECT_EQ (relative (scan.files, root), "a.wav\nmore/d.wav\nsub/b.wav\nsub/deeper/c.wav");
    EXPECT_EQ (relative (scan.loops, root), "a-sub\nsub/deeper/top\nsub/up");
    EXPECT_EQ (relative (scan.repeats, root), "0-a.wav");
    EXPECT_EQ (relative (scan.broken, root), "broken.wav");
}

TEST (FolderScan, TakesAFolderOutsideOnceThoughTwoLinksLeadToIt)
{
    appfixture::TempDir tmp;
    const auto root = tmp.dir.getChildFile ("L");
    const auto outside = tmp.dir.getChildFile ("outside");
    ASSERT_TRUE (root.createDirectory() && outside.createDirectory());

    for (const auto* name : { "L/a.wav", "outside/x.wav" })
        ASSERT_TRUE (tmp.dir.getChildFile (name).replaceWithText ("x"));

    link (outside, root.getChildFile ("one"));
    link (outside, root.getChildFile ("two"));
    link (juce::String ("."), outside.getChildFile ("self")); // the outside folder again, from inside it

    const auto scan = app::scanFolder (root);

    EXPECT_EQ (relative (scan.files, root), "a.wav\none/x.wav");
    EXPECT_EQ (relative (scan.loops, root), "one/self\ntwo");
    EXPECT_TRUE (scan.repeats.empty()) << relative (scan.repeats, root);
}

TEST (FolderScan, TellsAFolderInsideAnotherThroughLinks)
{
    appfixture::TempDir tmp;
    const auto outer = tmp.dir.getChildFile ("outer");
    ASSERT_TRUE (outer.getChildFile ("in/deep").createDirectory());
    link (outer.getChildFile ("in"), tmp.dir.getChildFile ("alias"));

    EXPECT_TRUE (app::isSameOrInside (outer.getChildFile ("in/deep"), outer));
    EXPECT_TRUE (app::isSameOrInside (tmp.dir.getChildFile ("alias/deep"), outer.getChildFile ("in")));
    EXPECT_TRUE (app::isSameOrInside (tmp.dir.getChildFile ("alias"), outer.getChildFile ("in")));
    EXPECT_FALSE (app::isSameOrInside (outer, outer.getChildFile ("in")));
    EXPECT_FALSE (app::isSameOrInside (tmp.dir.getChildFile ("outerx"), outer));
}
