#pragma once

#include <juce_dsp/juce_dsp.h>

/** Coefficient sets for the second-order sections the processor runs: bilinear
    Butterworth-style low- and high-pass sections with Q = 0.7071, and the matching
    all-pass whose phase follows a pair of the low-pass sections in series.
*/
namespace bandfilters
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;

enum class Response { lowPass, highPass, allPass };

/** Highest frequency, as a fraction of the sample rate, that a section is built for;
    higher requests are lowered to it so that every section stays stable. */
constexpr float kMaxFrequencyRatio = 0.45f;

/** Builds one section for `frequency` at `sampleRate`, all in single precision. */
Coefficients::Ptr make (Response response, float sampleRate, float frequency);
} // namespace bandfilters
