// Any bytes, as a FLAC file cut or damaged anywhere: the frame scan stays inside them and
// never finds a negative length.
#include "app/formats/FlacLength.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream stream (data, size, false);
    const auto present = app::flacSamplesPresent (stream);

    if (present && *present < 0)
        std::abort();

    return 0;
}
