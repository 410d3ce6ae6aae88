/*
 * Pins down the geometry and the components that a panel derives from its list of description
 * strings. Some tests build a whole panel through makePanel and read its controls, while one calls
 * vx::layoutPanel directly and needs no parameters. Cell positions count from the grid's origin,
 * whereas component bounds count from the panel's corner, which lies 190 px further left and 48 px
 * further up. The expected numbers depend on each other, so a change to one spacing shifts many of
 * them.
 */
#include "PanelFixture.h"
#include "house/PanelLayout.h"
#include "Processor.h"

#include <gtest/gtest.h>

namespace
{
using panelfixture::makePanel;

// The width is the same for every control and so is not stored in it; the height varies, 122 for a
// knob and 206 for a fader.
juce::Rectangle<int> cell (const vx::Editor::Control& c)
{
    return { c.x, c.y, vx::Editor::kCellWidth, c.height };
}
} // namespace

// Runs on the plug-in's own processor, not the fixture's, so its parameter ids and names are
// checked too. "!bypass" becomes the header's power button and takes no cell, which leaves five
// controls for six entries.
TEST (PanelLayout, ThePlugInsOwnDescription)
{
    PlosiveProcessor p;
    const auto panel = makePanel (p, p.apvts, { "!bypass", "sens", "amount", "freq", "listen", "out" });

    EXPECT_EQ (panel->getWidth(), 676);
    EXPECT_EQ (panel->getHeight(), 308);
    EXPECT_EQ (panel->columns, 4);
    // The loop below indexes five controls, so a different count has to end the test here.
    ASSERT_EQ (panel->controls.size(), 5);

    const juce::Point<int> cells[] = { { 0, 0 }, { 104, 0 }, { 208, 0 }, { 312, 0 }, { 0, 126 } };
    const char* ids[] = { "sens", "amount", "freq", "listen", "out" };

    for (int i = 0; i < 5; ++i)
    {
        const auto& c = *panel->controls[i];
        EXPECT_EQ (juce::Point<int> (c.x, c.y), cells[i]) << ids[i];
        EXPECT_EQ (c.paramId, ids[i]);
        // Only "listen", at index 3, is a button; the other four are sliders.
        EXPECT_EQ (c.slider != nullptr, i != 3) << ids[i];
        EXPECT_EQ (c.button != nullptr, i == 3) << ids[i];
    }

    ASSERT_NE (panel->powerButton, nullptr);
    EXPECT_EQ (panel->powerButton->getBounds(), juce::Rectangle<int> (500, 11, 98, 24));
    EXPECT_EQ (panel->powerButton->getButtonText(), "BYPASS");
    // The meter starts level with the knobs at y 66 and ends at x 652, 24 px short of the panel's
    // right edge.
    EXPECT_EQ (panel->meterBounds, juce::Rectangle<int> (630, 66, 22, 216));

    // A knob: caption on top, knob below it; the listen toggle sits mid-cell with its caption above.
    EXPECT_EQ (panel->controls[0]->label.getBounds(), juce::Rectangle<int> (190, 48, 104, 18));
    // The knob starts below the 18 px caption, at 48 + 18 = 66, and its 104 px fill the rest of
    // the 122 px cell.
    EXPECT_EQ (panel->controls[0]->slider->getBounds(), juce::Rectangle<int> (190, 66, 104, 104));
    EXPECT_EQ (panel->controls[0]->label.getText(), "Sensitivity");
    // The button is centred on the area a knob would fill: x is 190 + 312 + (104 - 92) / 2 = 508
    // and y is 66 + (104 - 28) / 2 = 104.
    EXPECT_EQ (panel->controls[3]->button->getBounds(), juce::Rectangle<int> (508, 104, 92, 28));
    EXPECT_EQ (panel->controls[3]->label.getBounds(), juce::Rectangle<int> (502, 82, 104, 18));
    EXPECT_EQ (panel->controls[0]->slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (panel->controls[0]->slider->getTextBoxWidth(), 76);
}

TEST (PanelLayout, DescriptionsAndTheirGrids)
{
    struct Case
    {
        const char* what;
        juce::StringArray ids;
        int width, height, columns;
        // Cells are listed for real controls only, so a spacer shows up as a gap between two
        // positions.
        std::vector<juce::Rectangle<int>> cells;
        std::vector<int> sectionTops;
        // Each pair holds the first and last control index of a group, both inclusive.
        std::vector<std::pair<int, int>> groups;
    };

    // Width is 260 + 104 per column, so two columns give 468. Height is the grid plus 56, plus 7
    // if there is a group, and at least 220: two knob rows give 2 * 126 + 56 = 308, while one row
    // would give 182 and is raised to 220. Columns follow the number of cells in the whole
    // description, up to four, and spacers count but skipped entries do not.
    const std::vector<Case> cases = {
        { "five controls start a second row that counts in the height", { "sens", "amount", "gain", "level", "mix" }, 676, 308, 4,
          { { 0, 0, 104, 122 }, { 104, 0, 104, 122 }, { 208, 0, 104, 122 }, { 312, 0, 104, 122 }, { 0, 126, 104, 122 } }, {}, {} },
        { "a heading first sits at the top", { "#Main", "sens", "amount" }, 468, 220, 2,
          { { 0, 30, 104, 122 }, { 104, 30, 104, 122 } }, { 0 }, {} },
        { "a heading after a partial row closes it", { "sens", "#More", "amount" }, 468, 348, 2,
          { { 0, 0, 104, 122 }, { 0, 166, 104, 122 } }, { 136 }, {} },
        { "a fader makes its row 210 high", { "|gain", "sens" }, 468, 266, 2,
          { { 0, 0, 104, 206 }, { 104, 0, 104, 122 } }, {}, {} },
        { "brackets frame a group and add 7 px", { "[sens", "amount]", "gain", "level", "mix" }, 676, 315, 4,
          { { 0, 0, 104, 122 }, { 104, 0, 104, 122 }, { 208, 0, 104, 122 }, { 312, 0, 104, 122 }, { 0, 126, 104, 122 } }, {}, { { 0, 1 } } },
        { "spacers take a cell", { "sens", "_", "amount" }, 572, 220, 3,
          { { 0, 0, 104, 122 }, { 208, 0, 104, 122 } }, {}, {} },
        { "entries naming no parameter are skipped", { "sens", "nope", "gain>missing", "!nothing", "amount" }, 468, 220, 2,
          { { 0, 0, 104, 122 }, { 104, 0, 104, 122 } }, {}, {} },
        { "an open group runs to the end", { "sens", "[amount", "gain" }, 572, 220, 3,
          { { 0, 0, 104, 122 }, { 104, 0, 104, 122 }, { 208, 0, 104, 122 } }, {}, { { 1, 2 } } },
        { "an empty description", {}, 364, 220, 1, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        panelfixture::Processor p;
        const auto panel = makePanel (p, p.apvts, c.ids);

        EXPECT_EQ (panel->getWidth(), c.width);
        EXPECT_EQ (panel->getHeight(), c.height);
        EXPECT_EQ (panel->columns, c.columns);
        // The count is asserted because the loop indexes by it. A failure ends the whole test, so
        // later cases do not run.
        ASSERT_EQ ((size_t) panel->controls.size(), c.cells.size());

        for (size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ (cell (*panel->controls[(int) i]), c.cells[i]) << i;

        std::vector<int> tops;
        for (const auto& s : panel->sections)
            tops.push_back (s.y);

        EXPECT_EQ (tops, c.sectionTops);
        EXPECT_EQ (panel->groups, c.groups);
    }
}

// Entries such as "a" name no parameter and still get a cell here; dropping unknown names is
// something the panel does, not the layout.
TEST (PanelLayout, TheLayoutAloneGivesTheGrid)
{
    // The pure layout, without a parameter or a component: cells in entry order (a power
    // button in the header has none), headings, groups and the grid's height.
    struct Case
    {
        const char* what;
        juce::StringArray entries;
        // The grid height includes the 4 px gap below the last row, so a single knob row counts as
        // 126, not 122.
        int maxColumns, columns, gridHeight;
        std::vector<juce::Point<int>> cells;
        std::vector<int> headingTops;
        std::vector<std::pair<int, int>> groups;
    };

    // In the headings case, "#One" takes 30 px and its row ends at 30 + 126 = 156. The next
    // heading follows 10 px lower at 166, its cells start at 196, and the grid ends at 322. In the
    // fader case the row is 210 high, which puts "c" at y 210 and the end at 336. The group case
    // stays at 126, so the 7 px for brackets are added by the panel and not by the layout.
    const std::vector<Case> cases = {
        { "a row and a half", { "a", "b", "c", "d", "e" }, 4, 4, 252, { { 0, 0 }, { 104, 0 }, { 208, 0 }, { 312, 0 }, { 0, 126 } }, {}, {} },
        { "headings close rows and keep 10 px from what is above", { "#One", "a", "#Two", "b", "c" }, 2, 2, 322,
          { { 0, 30 }, { 0, 196 }, { 104, 196 } }, { 0, 166 }, {} },
        { "a fader's row is taller, a spacer skips a cell", { "|a", "_", "b", "c" }, 3, 3, 336, { { 0, 0 }, { 208, 0 }, { 0, 210 } }, {}, {} },
        { "the power button and an action button", { "!power", "a", "*reset" }, 4, 2, 126, { { 0, 0 }, { 104, 0 } }, {}, {} },
        { "a group, counted among the cells", { "*reset", "[a", "b]", "c" }, 4, 4, 126, { { 0, 0 }, { 104, 0 }, { 208, 0 }, { 312, 0 } }, {},
          { { 1, 2 } } },
        { "nothing", {}, 4, 1, 0, {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto layout = vx::layoutPanel (c.entries, c.maxColumns);
        EXPECT_EQ (layout.columns, c.columns);
        EXPECT_EQ (layout.gridHeight, c.gridHeight);

        std::vector<juce::Point<int>> cells;
        // A power entry is still among the items, but its position is no grid cell and would upset
        // the comparison.
        for (const auto& item : layout.items)
            if (item.entry.kind != vx::PanelEntry::Kind::power)
                cells.push_back ({ item.x, item.y });

        EXPECT_EQ (cells, c.cells);

        std::vector<int> tops;
        for (const auto& h : layout.headings)
            tops.push_back (h.y);

        EXPECT_EQ (tops, c.headingTops);
        EXPECT_EQ (layout.groups, c.groups);
    }
}

TEST (PanelLayout, EmptyDescriptionHasNoChildren)
{
    panelfixture::Processor p;
    const auto panel = makePanel (p, p.apvts, {});

    // The main meter is drawn on every panel: its item for screen readers, which draws
    // nothing, is the only child.
    ASSERT_EQ (panel->getNumChildComponents(), 1);
    EXPECT_EQ (panel->getChildComponent (0), &panel->meterItem);
    EXPECT_TRUE (panel->sections.empty());
    EXPECT_EQ (panel->powerButton, nullptr);
}

TEST (PanelLayout, ComponentsFollowTheParameterKindAndPrefix)
{
    panelfixture::Processor p;
    // Controls keep the order of these entries, so the indices below match the positions in this
    // list.
    const auto panel = makePanel (p, p.apvts, { "=flag", "flag", "~mode", "mode", "many", "|gain", "?sens", "amount>link" });
    ASSERT_EQ (panel->controls.size(), 8);
    const auto& c = panel->controls;

    ASSERT_NE (c[0]->combo, nullptr); // "=": a choice box whatever the count
    EXPECT_EQ (c[0]->combo->getNumItems(), 2);
    EXPECT_EQ (c[0]->combo->getItemText (0), "Off");
    // Item ids are the choice index plus one, because a juce::ComboBox reserves id 0 for no
    // selection.
    EXPECT_EQ (c[0]->combo->getItemId (0), 1);
    EXPECT_EQ (c[0]->combo->getItemText (1), "On");
    EXPECT_EQ (c[0]->combo->getItemId (1), 2);
    EXPECT_NE (c[0]->comboAttachment, nullptr);

    EXPECT_TRUE (c[1]->button != nullptr && c[1]->combo == nullptr); // two choices: a toggle
    EXPECT_TRUE (c[2]->button != nullptr && c[2]->combo == nullptr); // three with "~": cycling
    EXPECT_TRUE (c[3]->combo != nullptr && c[3]->button == nullptr); // three without "~": a box
    EXPECT_TRUE (c[4]->combo != nullptr);                            // five: a box

    ASSERT_NE (c[5]->slider, nullptr);
    EXPECT_EQ (c[5]->slider->getSliderStyle(), juce::Slider::LinearVertical);
    // A fader row is 210 high, and 4 px of that is the gap to the next row.
    EXPECT_EQ (c[5]->height, 206);
    EXPECT_EQ (c[5]->slider->findColour (juce::Slider::trackColourId), vx::kCyan);

    EXPECT_TRUE (c[6]->dormant);
    // JUCE stores a component's alpha in 8 bits, so 0.55 reads back as 140 / 255, about 0.549. The
    // tolerance covers that rounding.
    EXPECT_NEAR (c[6]->slider->getAlpha(), 0.38f, 0.003f);
    EXPECT_NEAR (c[6]->label.getAlpha(), 0.55f, 0.003f);
    EXPECT_EQ (c[6]->slider->getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);

    // "amount>link" makes a single control with both a knob and a button for the second parameter.
    // The knob gives up its text box, and the button is as wide as the text box of a plain knob,
    // 76 px.
    EXPECT_TRUE (c[7]->hasLink);
    EXPECT_EQ (c[7]->linkParam, p.apvts.getParameter ("link"));
    EXPECT_EQ (c[7]->slider->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (c[7]->button->getWidth(), 76);
    EXPECT_EQ (c[7]->button->getHeight(), 20);
    EXPECT_NE (c[7]->sliderAttachment, nullptr);
}

TEST (PanelLayout, ChoiceBoxAndButtonPositionsInTheirCells)
{
    panelfixture::Processor p;
    // "[flag]" opens and closes a group around one control, and repeating "flag" still yields a
    // separate control for each entry.
    const auto panel = makePanel (p, p.apvts, { "=flag", "[flag]", "*Reset:sens" });
    const auto& c = panel->controls;

    // A box is 26 px high, so centring it on the knob area gives y = 66 + (104 - 26) / 2 = 105,
    // one lower than a button.
    EXPECT_EQ (c[0]->combo->getBounds(), juce::Rectangle<int> (196, 105, 92, 26));
    EXPECT_EQ (c[0]->label.getBounds(), juce::Rectangle<int> (190, 82, 104, 18));
    // Inside a group the button shrinks from 92 to 84 px and stays centred: 190 + 104 + (104 - 84)
    // / 2 = 304.
    EXPECT_EQ (c[1]->button->getBounds(), juce::Rectangle<int> (304, 104, 84, 28)); // inside a group
    EXPECT_EQ (c[2]->button->getBounds(), juce::Rectangle<int> (404, 104, 92, 28));
    // An action button shows the text between "*" and ":". It is bound to no parameter id, and its
    // caption is not added to the panel.
    EXPECT_EQ (c[2]->button->getButtonText(), "Reset");
    EXPECT_EQ (c[2]->paramId, "");
    EXPECT_EQ (c[2]->label.getParentComponent(), nullptr);
}
