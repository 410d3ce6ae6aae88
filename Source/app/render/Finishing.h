#pragma once

#include "app/render/OutputSpec.h"
#include "app/render/RenderResult.h"
#include "app/render/Engines.h"

// After the audio: the voices' bursts collected into the result, and a WAV output's chunks.
namespace app
{
/** The voices' bursts in one list in time order (at the same moment, by channel), and the
    largest cut among them. */
void collectBursts (Engines& engines, RenderResult& result);

/** A WAV output's chunks as they should be: the input's iXML carried over, no chunk the
    input lacked, the format chunk of the input's form (extensible or not, its mask) and the
    output's depth, and 32-bit integers where asked, with an integer input's own samples where
    the render left them as they were. */
bool finishWav (const Input& input, const juce::File& wav, const OutputSpec& spec);
} // namespace app
