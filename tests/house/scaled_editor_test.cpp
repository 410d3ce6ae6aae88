/*
 * Tests a window that puts an unscaled strip, 26 pixels high and holding a scale button, above an
 * inner editor drawn at 100, 85 or 75 percent. The saved choice is read from a small text file
 * when the window opens, and a click on the button writes the next one. The fixture removes that
 * file's folder before and after each test, so a test starts with no saved scale unless it writes
 * one. Expected sizes follow from the inner editor's 676 by 508: both sides are multiplied by the
 * scale and rounded, then 26 is added to the height.
 */
#include "PanelFixture.h"
#include "house/ScaledEditor.h"

#include <gtest/gtest.h>

namespace
{
/** An editor of the plug-in's natural size that counts the presses it receives. */
struct FixedEditor : juce::AudioProcessorEditor
{
    explicit FixedEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (676, 508); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

class ScaledEditorTest : public ::testing::Test
{
protected:
    // Also deletes a plain file standing in the folder's place, which the failed-write test leaves
    // behind.
    void SetUp() override { vx::uiScaleFile().getParentDirectory().deleteRecursively(); }
    void TearDown() override { vx::uiScaleFile().getParentDirectory().deleteRecursively(); }

    static void writeFile (const juce::String& text)
    {
        // The folder is missing after SetUp, and the write needs it.
        vx::uiScaleFile().getParentDirectory().createDirectory();
        vx::uiScaleFile().replaceWithText (text);
    }

    std::unique_ptr<vx::ScaledEditor> open()
    {
        // The window takes ownership of the inner editor, so nothing here deletes it.
        auto* inner = new FixedEditor (processor);
        auto editor = std::make_unique<vx::ScaledEditor> (processor, inner);
        // JUCE finds no component at a point inside an invisible one, so the press test needs the
        // window visible.
        editor->setVisible (true);
        return editor;
    }

    static void clickScale (vx::ScaledEditor& e)
    {
        // triggerClick only posts the click; the message loop has to run before its effect can be
        // checked.
        e.scaleButton.triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    // A member of the fixture, so it outlives the editors, which are locals of the tests and refer
    // to it.
    panelfixture::Processor processor;
};
} // namespace

TEST_F (ScaledEditorTest, FileLivesInTheUsersApplicationSupportFolder)
{
    const auto file = vx::uiScaleFile();
    EXPECT_EQ (file.getFileName(), "window-size.txt");
    EXPECT_EQ (file.getParentDirectory().getFileName(), "Velmora");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory().getFileName(), "Application Support");
    EXPECT_TRUE (file.isAChildOf (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)));
    EXPECT_FALSE (file.getParentDirectory().exists()); // building the path creates nothing
}

// Surrounding white space, a percent sign, a plus sign and leading zeros are accepted, but the
// number must then be one of the offered scales. 80 and 90 are not moved to the nearest one; like
// garbage, a negative number or an empty file, they give full size. The huge number ends in 85 and
// must not pass for 85 when it is too long for an integer.
TEST_F (ScaledEditorTest, ReadingRule)
{
    struct Case { const char* what; const char* content; float scale; };
    const Case cases[] = {
        { "85", "85", 0.85f },           { "spaces and a line break", " 85\n", 0.85f }, { "percent sign", "85%", 0.85f },
        { "leading zero", "085", 0.85f }, { "75", "75", 0.75f },                          { "80", "80", 1.0f },
        { "90", "90", 1.0f },            { "50", "50", 1.0f },                            { "100", "100", 1.0f },
        { "empty", "", 1.0f },           { "garbage", "big please", 1.0f },               { "negative", "-85", 1.0f },
        { "huge number", "99999999999999999999985", 1.0f }, { "plus sign", "+75", 0.75f },
        { "a tab before", "\t85", 0.85f }, { "a line break before", "\r\n85", 0.85f }, { "tabs after", "75\t\t", 0.75f },
    };

    for (const auto& c : cases)
    {
        writeFile (c.content);
        EXPECT_EQ (vx::readUiScale (vx::uiScaleFile()), c.scale) << c.what;
    }

    vx::uiScaleFile().deleteFile();
    EXPECT_EQ (vx::readUiScale (vx::uiScaleFile()), 1.0f) << "missing";
}

TEST_F (ScaledEditorTest, OpensAtFullSizeWithoutAFileAndWritesNothing)
{
    const auto editor = open();
    EXPECT_EQ (editor->getWidth(), 676);
    EXPECT_EQ (editor->getHeight(), 534);
    EXPECT_EQ (editor->scaleButton.getButtonText(), "100%");
    // The button ends 6 pixels from the right edge (626 + 44 = 670) and is centred in the strip,
    // with 4 pixels above and below its 18.
    EXPECT_EQ (editor->scaleButton.getBounds(), juce::Rectangle<int> (626, 4, 44, 18));
    EXPECT_FALSE (vx::uiScaleFile().getParentDirectory().exists());
}

// At 85 percent 676 becomes 574.6, so 575, and 508 becomes 431.8, so 432 plus 26 is 458. At 75
// percent the sizes are 507 and 381 + 26 = 407. The third click returns to 100 and writes that
// too, instead of deleting the file.
TEST_F (ScaledEditorTest, ThreeClicksCycleTheScaleAndWriteEachChoice)
{
    const auto editor = open();
    struct Step { const char* text; int width, height; };
    const Step steps[] = { { "85", 575, 458 }, { "75", 507, 407 }, { "100", 676, 534 } };

    for (const auto& s : steps)
    {
        clickScale (*editor);
        EXPECT_EQ (vx::uiScaleFile().loadFileAsString(), s.text);
        EXPECT_EQ (editor->scaleButton.getButtonText(), juce::String (s.text) + "%");
        EXPECT_EQ (editor->getWidth(), s.width) << s.text;
        EXPECT_EQ (editor->getHeight(), s.height) << s.text;
    }
}

TEST_F (ScaledEditorTest, OpensAtTheSavedScale)
{
    writeFile ("75");
    const auto editor = open();
    EXPECT_EQ (editor->getWidth(), 507);
    EXPECT_EQ (editor->getHeight(), 407);
    EXPECT_EQ (editor->scaleButton.getButtonText(), "75%");
}

// The window follows its inner editor: 700 by 600 at 85 percent gives 595 by 510, plus 26 for the
// strip.
TEST_F (ScaledEditorTest, AnInnerEditorThatGrowsGrowsTheWindowWithoutWriting)
{
    writeFile ("85");
    const auto editor = open();
    const auto written = vx::uiScaleFile().getLastModificationTime();
    editor->inner->setSize (700, 600);

    EXPECT_EQ (editor->getWidth(), 595);
    EXPECT_EQ (editor->getHeight(), 536);
    EXPECT_EQ (editor->inner->getPosition(), juce::Point<int> (0, 0));
    EXPECT_EQ (vx::uiScaleFile().loadFileAsString(), "85");
    // The text alone would not reveal a rewrite with the same content; the time does.
    EXPECT_EQ (vx::uiScaleFile().getLastModificationTime(), written);
}

TEST_F (ScaledEditorTest, PressesInTheStripNeverReachTheInnerEditor)
{
    writeFile ("85");
    const auto editor = open();
    auto& inner = dynamic_cast<FixedEditor&> (*editor->inner);
    // The points below are chosen for this width: x = 574 is the last column.
    ASSERT_EQ (editor->getWidth(), 575);

    // Each press goes, as the toolkit routes it, to the component under the pointer.
    const auto pressAt = [&editor] (juce::Point<int> p)
    {
        auto* target = editor->getComponentAt (p);

        // The target expects the position in its own coordinates, so the window's point is
        // converted first, including the scale.
        if (target != nullptr)
            target->mouseDown (panelfixture::mouseEvent (*target, target->getLocalPoint (editor.get(), p)));

        return target;
    };

    // Across the whole strip: its left end, middle, just left of the button, on the button,
    // and the strip's last row at the window's right edge.
    for (const auto p : { juce::Point<int> (10, 5), juce::Point<int> (300, 20), juce::Point<int> (520, 12),
                          juce::Point<int> (560, 12), juce::Point<int> (574, 25) })
    {
        // A point outside the window would hit nothing and pass the next check without testing
        // anything.
        EXPECT_TRUE (editor->getLocalBounds().contains (p)) << p.toString();
        EXPECT_NE (pressAt (p), &inner) << p.toString();
    }

    EXPECT_EQ (inner.presses, 0);

    // Below the strip the inner editor gets the press at its own, unscaled coordinates.
    const juce::Point<int> atPanelTop (85, 26 + juce::roundToInt (200 * 0.85f));
    EXPECT_EQ (pressAt (atPanelTop), &inner);
    EXPECT_EQ (inner.presses, 1);
    EXPECT_EQ (inner.getLocalPoint (editor.get(), atPanelTop), juce::Point<int> (100, 200));
}

TEST_F (ScaledEditorTest, TheInnerEditorKeepsTheTransformTheHostGaveIt)
{
    // JUCE's editors take their own transform to be the host's scale (a debug build asserts
    // on every resize otherwise): the user scale lives around the inner editor, not on it.
    const auto editor = open();

    // Four passes see 100, 85, 75 and 100 percent again, since the click comes after the checks.
    for (int click = 0; click < 4; ++click)
    {
        EXPECT_TRUE (editor->inner->getTransform().isIdentity()) << click;
        EXPECT_TRUE (editor->getTransform().isIdentity()) << click;
        // The inner editor's bottom right corner in window coordinates, as a float so that no
        // rounding hides an error: 574.6 and 457.8 at 85 percent.
        const auto corner = editor->getLocalPoint (editor->inner.get(), juce::Point<float> (676.0f, 508.0f));
        EXPECT_FLOAT_EQ (corner.x, 676.0f * editor->scale) << click;
        EXPECT_FLOAT_EQ (corner.y, 508.0f * editor->scale + 26.0f) << click;
        clickScale (*editor);
    }

    // A host's display scale still goes on the window as a whole.
    editor->setScaleFactor (1.5f);
    EXPECT_EQ (editor->getTransform(), juce::AffineTransform::scale (1.5f));
    EXPECT_TRUE (editor->inner->getTransform().isIdentity());
}

TEST_F (ScaledEditorTest, AFailedWriteIsSilentAndTheScaleStillApplies)
{
    // A plain file where the folder should be makes the write fail.
    vx::uiScaleFile().getParentDirectory().getParentDirectory().createDirectory();
    vx::uiScaleFile().getParentDirectory().replaceWithText ("in the way");

    const auto editor = open();
    clickScale (*editor);
    EXPECT_EQ (editor->scaleButton.getButtonText(), "85%");
    EXPECT_EQ (editor->getWidth(), 575);
    EXPECT_FALSE (vx::uiScaleFile().existsAsFile());
}
