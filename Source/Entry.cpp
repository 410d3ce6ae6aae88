// The plug-in's entry point: every format's wrapper makes its processor here.
#include "Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PlosiveProcessor();
}
