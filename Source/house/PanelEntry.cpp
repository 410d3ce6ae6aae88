// One entry of a panel description taken apart: its kind, parameter, prefix and link.
#include "house/PanelEntry.h"

namespace vx
{
// The heading, power, spacer and action forms return early, so brackets, prefixes and '>' inside
// them stay plain text: "!a>b" gives the paramId "a>b" and no link.
PanelEntry PanelEntry::parse (const juce::String& text)
{
    PanelEntry e;

    if (text.startsWithChar ('#'))
    {
        e.kind = Kind::heading;
        e.paramId = text.substring (1);
        return e;
    }

    if (text.startsWithChar ('!'))
    {
        e.kind = Kind::power;
        e.paramId = text.substring (1);
        return e;
    }

    if (text == "_")
    {
        e.kind = Kind::spacer;
        return e;
    }

    if (text.startsWithChar ('*'))
    {
        e.kind = Kind::action;
        e.paramId = text.substring (1);
        return e;
    }

    // Control syntax is peeled from the outside in, so the order of the steps matters: "[~a>b]"
    // opens and closes a group, then yields prefix '~', linkId "b" and paramId "a".
    auto rest = text;
    e.closesGroup = rest.endsWithChar (']');

    if (rest.startsWithChar ('['))
    {
        e.opensGroup = true;
        rest = rest.substring (1);
    }

    if (e.closesGroup && rest.endsWithChar (']'))
        rest = rest.dropLastCharacters (1);

    if (rest.isNotEmpty() && juce::String ("=~|?").containsChar (rest[0]))
    {
        e.prefix = rest[0];
        rest = rest.substring (1);
    }

    if (rest.containsChar ('>'))
    {
        e.linkId = rest.fromFirstOccurrenceOf (">", false, false);
        rest = rest.upToFirstOccurrenceOf (">", false, false);
    }

    e.paramId = rest;
    return e;
}
} // namespace vx
