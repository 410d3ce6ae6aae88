// dabrelle-lv2-turtle BUNDLE_FOLDER BINARY_NAME
// Writes the LV2 bundle's description from the processor, at build time.
#include "lv2/Lv2Turtle.h"

#include <iostream>

// Makes the plug-in's processor, fills in the plug-in's details from build-time macros and the
// binary's name from the command line, and has the bundle written. It exits with 2 for wrong
// arguments and 1 when a file cannot be written.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: dabrelle-lv2-turtle BUNDLE_FOLDER BINARY_NAME\n";
        return 2;
    }

    // Declared before the processor, so that JUCE is still running when the processor is
    // destroyed.
    const juce::ScopedJuceInitialiser_GUI juceInitialised;
    const std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());

    lv2turtle::Plugin plugin;
    plugin.uri = DABRELLE_LV2_URI;
    plugin.name = JucePlugin_Name;
    plugin.description = JucePlugin_Desc;
    plugin.version = JucePlugin_VersionString;
    plugin.maker = JucePlugin_Manufacturer;
    plugin.website = JucePlugin_ManufacturerWebsite;
    plugin.email = JucePlugin_ManufacturerEmail;
    // Escaped for its place inside a URI: a space becomes %20.
    plugin.binary = juce::URL::addEscapeChars (juce::CharPointer_UTF8 (argv[2]), false);

    const auto result = lv2turtle::writeBundle (plugin, *processor, juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[1])));

    if (result.failed())
    {
        std::cerr << "dabrelle-lv2-turtle: " << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
