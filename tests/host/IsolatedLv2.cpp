/*
 * Makes an LV2 format that hosts the built bundle rather than a copy in the user's home, and lists
 * the system-wide copies this cannot hide. HOME belongs to the whole process, so it is changed
 * only while the format is made.
 */
#include "IsolatedLv2.h"

#include <cstdlib>
#include <optional>
#include <string>

#if JUCE_PLUGINHOST_LV2
std::unique_ptr<juce::LV2PluginFormat> lv2FormatSeeingOnly (const juce::File& bundleFolder)
{
    const auto emptyHome = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("empty-home", {});
    emptyHome.createDirectory();

    const char* home = std::getenv ("HOME");
    // Copied, since setenv may invalidate the pointer from getenv; nullopt tells an unset HOME
    // from an empty one.
    const std::optional<std::string> savedHome = home != nullptr ? std::optional<std::string> (home) : std::nullopt;
    setenv ("HOME", emptyHome.getFullPathName().toRawUTF8(), 1);
    auto format = std::make_unique<juce::LV2PluginFormat>();

    if (savedHome)
        setenv ("HOME", savedHome->c_str(), 1);
    else
        unsetenv ("HOME");

    emptyHome.deleteRecursively();
    format->searchPathsForPlugins (juce::FileSearchPath (bundleFolder.getFullPathName()), false, true);
    return format;
}
#endif

juce::StringArray systemCopiesOf (const juce::String& uri)
{
    juce::StringArray copies;

    // The angle brackets keep a longer URI that merely starts with `uri` from matching.
    for (const auto* folder : { "/usr/lib/lv2", "/usr/local/lib/lv2", "/usr/lib64/lv2", "/usr/local/lib64/lv2" })
        for (const auto& bundle : juce::File (folder).findChildFiles (juce::File::findDirectories, false, "*.lv2"))
            if (bundle.getChildFile ("manifest.ttl").loadFileAsString().contains ("<" + uri + ">"))
                copies.add (bundle.getFullPathName());

    return copies;
}
