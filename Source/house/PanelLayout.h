#pragma once

#include "house/PanelEntry.h"

#include <utility>
#include <vector>

namespace vx
{
/** Where a panel's entries go, worked out from the entries alone, without a component: the
    grid's columns, each control's cell, the section headings, the groups and the grid's
    height. A control fills the next cell of its row, a spacer skips one, a heading closes
    its row and takes a 30-pixel band (10 more above all but the first thing on the panel),
    and a row holding a fader is taller. */
struct PanelLayout
{
    /** An entry that becomes components, in the panel's order: a control or an action
        button in its cell, or a power button in the header (which has no cell). */
    struct Item
    {
        PanelEntry entry;
        int x = 0, y = 0;
        bool fader = false;   // a '|' control: a tall cell
        bool inGroup = false;
    };

    struct Heading
    {
        juce::String title;
        int y = 0;
    };

    int columns = 1;
    std::vector<Item> items;
    std::vector<Heading> headings;
    std::vector<std::pair<int, int>> groups; // the first and last control of each group, counted among the cells
    bool groupLeftOpen = false;              // a group whose last control never came
    int gridHeight = 0;                      // the rows and headings, from the grid's top
};

/** The layout of the usable `entries` in at most `maxColumns` columns. */
PanelLayout layoutPanel (const juce::StringArray& entries, int maxColumns);
} // namespace vx
