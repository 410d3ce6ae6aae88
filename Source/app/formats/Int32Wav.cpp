// A 32-bit integer WAV output made from the float one JUCE writes, with an integer input's
// own samples kept where the render left them as they were.
#include "app/formats/Int32Wav.h"
#include "app/formats/FixedPoint.h"
#include "app/formats/WavChunks.h"

#include <cstring>
#include <vector>

namespace app
{
bool floatsToInt32 (juce::AudioFormatReader* reader, const juce::File& wav, int channels, juce::int64 frames)
{
    const auto data = wavData (wav);

    if (! data || data->second < frames * channels * 4)
        return false;

    const bool restore = reader != nullptr && ! reader->usesFloatingPointData && (int) reader->numChannels == channels;
    constexpr int chunk = 16384;
    std::vector<char> bytes ((size_t) chunk * (size_t) channels * 4);
    std::vector<float> written ((size_t) chunk * (size_t) channels);
    std::vector<int> converted (written.size());
    juce::AudioBuffer<float> asRead (channels, chunk);
    juce::HeapBlock<int> ints ((size_t) chunk * (size_t) channels);
    std::vector<int*> intChannels ((size_t) channels);

    for (int ch = 0; ch < channels; ++ch)
        intChannels[(size_t) ch] = ints.get() + (size_t) ch * chunk;

    juce::FileInputStream in (wav);
    juce::FileOutputStream out (wav, 0); // in place (it does not truncate the file), unbuffered: its status tells each write

    if (! in.openedOk() || ! out.openedOk())
        return false;

    for (juce::int64 pos = 0; pos < frames; pos += chunk)
    {
        const int n = (int) juce::jmin ((juce::int64) chunk, frames - pos);
        const auto at = data->first + pos * channels * 4;
        const auto size = (size_t) n * (size_t) channels * 4;

        if (! in.setPosition (at) || in.read (bytes.data(), (int) size) != (int) size)
            return false;

        for (size_t i = 0; i < (size_t) n * (size_t) channels; ++i)
        {
            const auto word = juce::ByteOrder::littleEndianInt (bytes.data() + 4 * i);
            std::memcpy (&written[i], &word, 4);
        }

        floatsToInts (written.data(), converted.data(), n * channels);

        // Where the output is the input as read, the input's integer is the sample.
        if (restore && reader->read (intChannels.data(), channels, pos, n, false)
            && reader->read (&asRead, 0, n, pos, true, true))
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const auto k = (size_t) i * (size_t) channels + (size_t) ch;

                    if (std::memcmp (&written[k], asRead.getReadPointer (ch) + i, 4) == 0)
                        converted[k] = intChannels[(size_t) ch][i];
                }
        }

        for (size_t i = 0; i < (size_t) n * (size_t) channels; ++i)
        {
            const auto word = juce::ByteOrder::swapIfBigEndian ((juce::uint32) converted[i]);
            std::memcpy (bytes.data() + 4 * i, &word, 4);
        }

        if (! out.setPosition (at) || ! out.write (bytes.data(), size))
            return false;
    }

    return out.getStatus().wasOk();
}
} // namespace app
