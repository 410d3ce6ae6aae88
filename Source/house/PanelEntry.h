#pragma once

#include <juce_core/juce_core.h>

namespace vx
{
/** One entry of a panel description, taken apart. */
struct PanelEntry
{
    enum class Kind { heading, power, spacer, action, control };

    Kind kind = Kind::control;
    juce::String paramId;      // a control's or power button's parameter; a heading's text; an action's "Caption:ids"
    juce::String linkId;       // parameter after ">", for a knob's link button
    juce::juce_wchar prefix = 0; // one of '=', '~', '|', '?', or 0
    bool opensGroup = false;
    bool closesGroup = false;

    static PanelEntry parse (const juce::String& text);
};
} // namespace vx
