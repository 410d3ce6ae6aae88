#include "Processor.h"
#include "state/StateFormat.h"

// Saving and restoring the processor's state (message thread): the block's format is checked
// by StateFormat before JUCE parses it.

namespace
{
/** The child a parameter's value lives in: JUCE binds a parameter to the last child with its
    id, and only PARAM children count here. */
juce::ValueTree parameterChild (const juce::ValueTree& state, const juce::String& id)
{
    for (int i = state.getNumChildren(); --i >= 0;)
        if (const auto child = state.getChild (i); child.hasType ("PARAM") && child.getProperty ("id").toString() == id)
            return child;

    return {};
}

/** The XML document of a saved-state block, or null when the block is not one. Only text in
    the language the writer produces ever reaches JUCE's parser. */
std::unique_ptr<juce::XmlElement> stateXml (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return {};

    const auto text = stateformat::stateText (data, (size_t) sizeInBytes);

    if (! text.has_value())
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text->data(), (int) text->size()));
}
} // namespace

void PlosiveProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // JUCE flushes only the values it has marked changed; a restored text such as "500" for a
    // parameter already at its limit would be written back as it was read. Every parameter's
    // child gets the value the parameter holds.
    auto state = apvts.copyState();

    for (auto* p : getParameters())
    {
        const auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (param == nullptr)
            continue;

        auto child = parameterChild (state, param->paramID);

        if (! child.isValid())
        {
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", param->paramID, nullptr);
            state.appendChild (child, nullptr);
        }

        child.setProperty ("value", apvts.getRawParameterValue (param->paramID)->load(), nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PlosiveProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes);
}

bool PlosiveProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto xml = stateXml (data, sizeInBytes);
    const auto type = apvts.state.getType();

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type.toString()))
        return false;

    // Saved under the canonical tag whatever the case it was read with.
    xml->setTagName (type);
    auto tree = juce::ValueTree::fromXml (*xml);

    // A parameter missing from the block returns to its default rather than keeping
    // whatever value it had before the restore.
    juce::StringArray ids;

    for (auto* p : getParameters())
    {
        const auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (param == nullptr)
            continue;

        ids.add (param->paramID);

        if (parameterChild (tree, param->paramID).isValid())
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", param->paramID, nullptr);
        child.setProperty ("value", param->convertFrom0to1 (param->getDefaultValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    // JUCE binds a parameter to any child carrying its id, whatever the child's tag. Children
    // of other tags are carried along, so they are taken out while the tree is swapped in and
    // put back where they were afterwards (JUCE only binds added children that are PARAMs).
    std::vector<std::pair<int, juce::ValueTree>> others;

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        const auto child = tree.getChild (i);

        if (! child.hasType ("PARAM") && ids.contains (child.getProperty ("id").toString()))
            others.emplace_back (i, child);
    }

    for (auto it = others.rbegin(); it != others.rend(); ++it)
        tree.removeChild (it->first, nullptr);

    apvts.replaceState (tree);

    for (const auto& [index, child] : others)
        apvts.state.addChild (child, index, nullptr);

    return true;
}
