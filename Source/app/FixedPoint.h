#pragma once

namespace app
{
/** Floats to the 32-bit integers AudioFormatWriter::write takes, as JUCE's writers convert
    them: full scale to INT_MAX, rounded to the nearest (ties to even), clipped below -1 and
    above 1, and not-a-number to 0. Four at a time with SSE2. */
void floatsToInts (const float* source, int* destination, int count) noexcept;
} // namespace app
