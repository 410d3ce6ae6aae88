#pragma once

namespace app
{
/** Floats to the 32-bit integers AudioFormatWriter::write takes: 1.0 to 2^31, as JUCE's readers
    scale integer samples, so an integer file read and written again is unchanged; rounded to
    the nearest (ties to even), clipped to the range of int, and not-a-number to 0. Four at a
    time with SSE2. */
void floatsToInts (const float* source, int* destination, int count) noexcept;
} // namespace app
