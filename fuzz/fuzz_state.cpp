// Any block restored as a saved state: nothing crashes, a refused block changes no
// parameter, an accepted one leaves every parameter inside its range, and every text the
// format's checker lets through is XML that JUCE reads within the format's depth, without text.
// The same bytes read as a host's state text decode to no more bytes than the text holds.
#include "Processor.h"
#include "state/StateFormat.h"
#include "state/StateText.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto* juceInit = new juce::ScopedJuceInitialiser_GUI(); // kept to the end: JUCE's own statics go first
    juce::ignoreUnused (juceInit);
    PlosiveProcessor p;
    p.apvts.getParameter ("sens")->setValueNotifyingHost (0.3f);
    p.apvts.getParameter ("listen")->setValueNotifyingHost (1.0f);

    if (const auto block = statetext::decode (reinterpret_cast<const char*> (data), size))
        if (block->getSize() > size)
            std::abort(); // a block larger than its text

    std::vector<float> before;
    for (auto* param : p.getParameters())
        before.push_back (param->getValue());

    if (const auto text = stateformat::stateText (data, size))
    {
        const auto xml = juce::parseXML (juce::String::fromUTF8 (text->data(), (int) text->size()));

        if (xml == nullptr)
            std::abort(); // the checker let through text that is not XML

        // Elements no deeper than the limit, and no text: walked without recursion.
        std::vector<std::pair<const juce::XmlElement*, int>> pending { { xml.get(), 1 } };

        while (! pending.empty())
        {
            const auto [element, depth] = pending.back();
            pending.pop_back();

            if (depth > stateformat::kMaxDepth || element->isTextElement())
                std::abort(); // deeper than the format allows, or text

            for (const auto* child : element->getChildIterator())
                pending.emplace_back (child, depth + 1);
        }
    }

    const bool acceptable = p.restoreState (data, (int) size);

    const auto& params = p.getParameters();

    for (int i = 0; i < params.size(); ++i)
    {
        const float v = params[i]->getValue();

        if (! acceptable && v != before[(size_t) i])
            std::abort(); // a refused block changed a parameter

        if (! (v >= 0.0f && v <= 1.0f))
            std::abort(); // out of range after a restore
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved); // and what was restored saves again
    return 0;
}
