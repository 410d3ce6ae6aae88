// After the audio: the voices' bursts in one list, and a WAV output's chunks put right.
#include "Finishing.h"
#include "WavChunks.h"

#include <algorithm>

namespace app
{
/** The voices' bursts in one list in time order (at the same moment, by channel), and the
    largest cut among them. */
void collectBursts (Voices& voices, RenderResult& result)
{
    for (auto& v : voices.list)
    {
        v.tracker.close (result.seconds);
        result.bursts.insert (result.bursts.end(), v.tracker.bursts.begin(), v.tracker.bursts.end());
    }

    std::stable_sort (result.bursts.begin(), result.bursts.end(), [] (const Burst& a, const Burst& b) { return a.start < b.start; });

    for (const auto& b : result.bursts)
        result.largestCutDb = juce::jmax (result.largestCutDb, b.maxCutDb);
}

/** A WAV output's chunks as they should be: the input's iXML carried over, no chunk the
    input lacked, a float format chunk with its extension. */
bool finishWavChunks (const juce::File& in, const juce::File& wav, int bits)
{
    return carryIxml (in, wav) && dropInventedChunks (in, wav) && (bits != 32 || completeFloatFormatChunk (wav));
}
} // namespace app
