// Any content of the window-size file reads as one of the three scales.
#include "house/WindowSizeFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("dabrelle-fuzz-window-size-" + juce::String (juce::Time::currentTimeMillis()) + ".txt");
    file.replaceWithData (data, size);
    const float scale = vx::readUiScale (file);

    if (scale != 1.0f && scale != 0.85f && scale != 0.75f)
        std::abort();

    return 0;
}
