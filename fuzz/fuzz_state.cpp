// Any block restored as a saved state: nothing crashes, a refused block changes no
// parameter, an accepted one leaves every parameter inside its range.
#include "Processor.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto* juceInit = new juce::ScopedJuceInitialiser_GUI(); // kept to the end: JUCE's own statics go first
    juce::ignoreUnused (juceInit);
    PlosiveProcessor p;
    p.apvts.getParameter ("sens")->setValueNotifyingHost (0.3f);
    p.apvts.getParameter ("listen")->setValueNotifyingHost (1.0f);

    std::vector<float> before;
    for (auto* param : p.getParameters())
        before.push_back (param->getValue());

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
