// After the audio: the voices' bursts in one list, and a WAV output's chunks put right.
#include "app/render/Finishing.h"
#include "app/formats/Int32Wav.h"
#include "app/formats/WavCarry.h"
#include "app/formats/WavChunks.h"

#include <algorithm>

namespace app
{
/** The voices' bursts in one list in time order (at the same moment, by channel), and the
    largest cut among them. */
void collectBursts (Engines& engines, RenderResult& result)
{
    for (auto& v : engines.list)
    {
        v.tracker.close (result.seconds);
        result.bursts.insert (result.bursts.end(), v.tracker.bursts.begin(), v.tracker.bursts.end());
    }

    std::stable_sort (result.bursts.begin(), result.bursts.end(), [] (const Burst& a, const Burst& b) { return a.start < b.start; });

    for (const auto& b : result.bursts)
        result.largestCutDb = juce::jmax (result.largestCutDb, b.maxCutDb);
}

/** A WAV output's chunks as they should be: a WAV input's own around the audio, else the
    input's iXML carried over, no chunk the input lacked, the format chunk of the input's form
    and the output's depth; and 32-bit integers where asked. */
bool finishWav (const Input& input, const juce::File& wav, const OutputSpec& spec)
{
    if (spec.carried)
    {
        if (! writeCarriedChunks (input.file, wav, *spec.carried))
            return false;
    }
    else if (! carryIxml (input.file, wav) || ! dropInventedChunks (input.file, wav)
             || ! finishFormatChunk (wav, extensibleMask (input.file), spec.bits < 32 || spec.integer32))
    {
        return false;
    }

    if (! spec.integer32)
        return true;

    // The integers are read through a reader of its own: the render's may be a wrapper that
    // reads the file's true length, and has been read to its end.
    const auto reader = readerFor (input.file);
    return floatsToInt32 (reader.get(), wav, input.channels, input.length);
}
} // namespace app
