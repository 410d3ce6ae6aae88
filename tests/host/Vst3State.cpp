// The built VST3 through JUCE's hosting, and its component state.
#include "host/Vst3State.h"

// Creates the plug-in through JUCE's hosting, and reads or replaces the base64 IComponent text
// inside the XML state that this hosting keeps.
std::unique_ptr<juce::AudioPluginInstance> loadVst3 (double rate)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, DABRELLE_VST3_PATH);

    // Anything but exactly one type in the file gives null, so callers must check the result
    // before using it.
    if (types.size() != 1)
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], rate, 512, error);

    if (instance != nullptr)
        instance->prepareToPlay (rate, 512);

    return instance;
}

juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& vst3)
{
    juce::MemoryBlock hosted, component;
    vst3.getStateInformation (hosted);

    // When the XML cannot be read or has no IComponent child, the returned block stays empty.
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hosted.getData(), (int) hosted.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

void setComponentState (juce::AudioPluginInstance& vst3, const juce::MemoryBlock& component)
{
    // The child has to be named IComponent, the name componentStateOf looks for.
    juce::XmlElement xml ("VST3PluginState");
    xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock hosted;
    juce::AudioProcessor::copyXmlToBinary (xml, hosted);
    vst3.setStateInformation (hosted.getData(), (int) hosted.getSize());
}
