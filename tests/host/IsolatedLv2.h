#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** JUCE's LV2 hosting for checking a built bundle, and nothing else.

    When JUCE's LV2 format is made, it loads every bundle in ~/.lv2 and in the system's
    folders (/usr/lib/lv2, /usr/local/lib/lv2, and their lib64 twins), before any folder it is
    later asked to search; and lilv keeps the first bundle it meets for a plug-in's URI
    ("Duplicate plugin"). A user's installed copy of the plug-in would be hosted in place of
    the build, its UI perhaps from the other, and LV2_PATH does not change that. So the format
    is made while HOME names an empty folder, which leaves ~/.lv2 out, and then the build's
    folder is loaded. */
#if JUCE_PLUGINHOST_LV2
std::unique_ptr<juce::LV2PluginFormat> lv2FormatSeeingOnly (const juce::File& bundleFolder);
#endif

/** The bundles in the system's LV2 folders that declare `uri`: copies that the format above
    cannot leave out, since their folders do not depend on HOME. Empty when there are none. */
juce::StringArray systemCopiesOf (const juce::String& uri);
