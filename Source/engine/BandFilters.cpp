// The coefficient sets of the detector's and the split's second-order sections.
#include "engine/BandFilters.h"

namespace bandfilters
{
// `frequency` must be above 0, since the low-pass and the all-pass divide by its tangent.
Coefficients::Ptr make (Response response, float sampleRate, float frequency)
{
    constexpr float pi = 3.1415927f;
    constexpr float q = 0.7071f;
    const float iq = 1.0f / q;

    // At 48 kHz a request for 30 kHz becomes 21.6 kHz; the tangent below grows without bound
    // towards half the sample rate.
    const float f = juce::jmin (frequency, sampleRate * kMaxFrequencyRatio);
    const float t = std::tan (pi * f / sampleRate);
    const float n = response == Response::highPass ? t : 1.0f / t;
    const float nn = n * n;
    const float c1 = 1.0f / (1.0f + iq * n + nn);
    const float a2 = c1 * (1.0f - iq * n + nn);

    switch (response)
    {
        case Response::highPass:
            return new Coefficients (c1, -2.0f * c1, c1, 1.0f, 2.0f * c1 * (nn - 1.0f), a2);
        case Response::allPass:
        {
            const float a1 = 2.0f * c1 * (1.0f - nn);
            // The numerator is the denominator reversed, which holds the gain at 1 for every
            // frequency and leaves only the phase shift.
            return new Coefficients (a2, a1, 1.0f, 1.0f, a1, a2);
        }
        case Response::lowPass:
        default:
            return new Coefficients (c1, 2.0f * c1, c1, 1.0f, 2.0f * c1 * (1.0f - nn), a2);
    }
}
} // namespace bandfilters
