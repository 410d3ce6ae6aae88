#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace app
{
/** Makes a finished WAV output of 32-bit floats (JUCE writes 32 bits only as float) one of
    32-bit integers, in place: full scale is 2^31, rounded to the nearest, clipped. A float
    holds 24 of an integer's 32 bits, so a sample the render left as it read it from an
    integer input (bypassed, or on a channel that passes through) gets the input's own integer
    back, bit for bit: the input is read again for that, through `reader` (null: no input to
    take integers from). False when the output could not be read or written. */
bool floatsToInt32 (juce::AudioFormatReader* reader, const juce::File& wav, int channels, juce::int64 frames);
} // namespace app
