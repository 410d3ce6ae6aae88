#pragma once

#include "RenderResult.h"
#include "Voices.h"

// After the audio: the voices' bursts collected into the result, and a WAV output's chunks.
namespace app
{
/** The voices' bursts in one list in time order (at the same moment, by channel), and the
    largest cut among them. */
void collectBursts (Voices& voices, RenderResult& result);

/** A WAV output's chunks as they should be: the input's iXML carried over, no chunk the
    input lacked, a float format chunk with its extension. */
bool finishWavChunks (const juce::File& in, const juce::File& wav, int bits);
} // namespace app
