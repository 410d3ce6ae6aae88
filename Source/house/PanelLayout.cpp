// The panel's layout worked out from its entries alone: cells, headings, groups, height.
#include "house/PanelLayout.h"
#include "house/PanelGrid.h"

namespace vx
{
PanelLayout layoutPanel (const juce::StringArray& entries, int maxColumns)
{
    PanelLayout layout;
    int cells = 0;

    // Spacers count as cells, since they take up a column; headings and power buttons do not.
    for (const auto& e : entries)
        cells += (e.startsWithChar ('#') || e.startsWithChar ('!')) ? 0 : 1;

    // Three cells with a maximum of five give three columns; an empty panel still gets one.
    const int columns = layout.columns = juce::jlimit (1, juce::jmax (1, maxColumns), cells);
    int col = 0, rowY = 0, rowAdvance = grid::kRowAdvance, placed = 0;
    bool groupOpen = false;

    const auto closeRow = [&]
    {
        rowY += rowAdvance;
        col = 0;
        rowAdvance = grid::kRowAdvance;
    };

    // A full row closes at once, leaving col at 0, so neither a following heading nor the end of
    // the panel adds that row's height twice.
    const auto advanceCell = [&]
    {
        if (++col == columns)
            closeRow();
    };

    for (const auto& text : entries)
    {
        PanelLayout::Item item;
        item.entry = PanelEntry::parse (text);
        const auto& entry = item.entry;

        switch (entry.kind)
        {
            case PanelEntry::Kind::heading:
                if (col > 0)
                    closeRow();

                // A first heading sits at 0 and its row at 30; after that one normal row, the next
                // heading lands at 30 + 126 + 10 = 166.
                if (rowY != 0 || ! layout.headings.empty())
                    rowY += 10;

                layout.headings.push_back ({ entry.paramId, rowY });
                rowY += 30;
                break;

            case PanelEntry::Kind::power:
                layout.items.push_back (item);
                break;

            case PanelEntry::Kind::spacer:
                advanceCell();
                break;

            case PanelEntry::Kind::action:
            case PanelEntry::Kind::control:
            {
                const bool control = entry.kind == PanelEntry::Kind::control;

                if (control && entry.opensGroup)
                {
                    groupOpen = true;
                    layout.groups.emplace_back (placed, placed);
                }

                item.x = col * grid::kCellWidth;
                item.y = rowY;

                // The group opens before this test and closes after it, so a control written "[a]"
                // belongs to its own group, with first and last equal.
                if (control && groupOpen)
                {
                    item.inGroup = true;
                    layout.groups.back().second = placed;
                }

                if (control && entry.closesGroup)
                    groupOpen = false;

                if (control && entry.prefix == '|')
                {
                    item.fader = true;
                    // This must precede advanceCell(), or a fader in the last column would
                    // lengthen the following row instead of its own.
                    rowAdvance = grid::kFaderRowAdvance;
                }

                advanceCell();
                layout.items.push_back (item);
                ++placed;
                break;
            }
        }
    }

    // Only a partly filled last row is still owed its height here.
    if (col > 0)
        rowY += rowAdvance;

    layout.gridHeight = rowY;
    layout.groupLeftOpen = groupOpen;
    return layout;
}
} // namespace vx
