// Ogg Opus reading through libopusfile, in the WAV channel order.
#include "app/formats/OpusFormat.h"

#include <opusfile.h>

namespace app
{
namespace
{
// Lets libopusfile pull bytes from a JUCE stream through three callbacks and serves the decoded
// floats as a JUCE reader. Opening fills in the format fields and a table that sends each decoded
// channel to its WAV position. A read then seeks if it must, decodes into an interleaved buffer
// and spreads that over the caller's channels. The position carries over between reads, so
// consecutive ones go on without a seek.
int readStream (void* stream, unsigned char* dest, int bytes)
{
    return static_cast<juce::InputStream*> (stream)->read (dest, bytes);
}

int seekStream (void* stream, opus_int64 offset, int whence)
{
    auto* in = static_cast<juce::InputStream*> (stream);
    const auto base = whence == SEEK_CUR ? in->getPosition() : whence == SEEK_END ? in->getTotalLength() : 0;

    // JUCE gives -1 as the length of a stream that does not know it, so a seek from the end fails
    // there.
    if (base < 0)
        return -1;

    return in->setPosition (base + offset) ? 0 : -1;
}

opus_int64 tellStream (void* stream)
{
    return static_cast<juce::InputStream*> (stream)->getPosition();
}

/** The speakers of a mapping-family-1 stream, in the order the decoder gives them. */
std::vector<juce::AudioChannelSet::ChannelType> vorbisOrder (int channels)
{
    using S = juce::AudioChannelSet;

    switch (channels)
    {
        case 3: return { S::left, S::centre, S::right };
        case 4: return { S::left, S::right, S::leftSurround, S::rightSurround };
        case 5: return { S::left, S::centre, S::right, S::leftSurround, S::rightSurround };
        case 6: return { S::left, S::centre, S::right, S::leftSurround, S::rightSurround, S::LFE };
        case 7: return { S::left, S::centre, S::right, S::leftSurroundSide, S::rightSurroundSide, S::centreSurround, S::LFE };
        case 8:
            return { S::left, S::centre, S::right, S::leftSurroundSide, S::rightSurroundSide, S::leftSurround, S::rightSurround, S::LFE };
        default: return {};
    }
}

class OpusReader final : public juce::AudioFormatReader
{
public:
    explicit OpusReader (juce::InputStream* source) : juce::AudioFormatReader (source, "Opus file")
    {
        // No close callback: the stream belongs to the base class, which deletes `input` after
        // op_free has run.
        const OpusFileCallbacks callbacks { readStream, seekStream, tellStream, nullptr };
        file = op_open_callbacks (input, &callbacks, nullptr, 0, nullptr);

        if (file == nullptr)
            return;

        const auto* head = op_head (file, -1);
        const auto total = op_pcm_total (file, -1);

        // Returning here leaves numChannels at 0, which opened() reports as a failure. The total
        // is negative when the stream cannot be seeked.
        if (head == nullptr || total < 0 || head->channel_count < 1)
            return;

        numChannels = (unsigned int) head->channel_count;
        sampleRate = 48000.0;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = total;
        // Without a mapping that names them, more than two channels are just channels.
        layout = numChannels <= 2 ? juce::AudioChannelSet::canonicalChannelSet ((int) numChannels)
                                  : juce::AudioChannelSet::discreteChannels ((int) numChannels);
        const auto speakers = head->mapping_family == 1 ? vorbisOrder ((int) numChannels) : decltype (vorbisOrder (0)) {};

        for (int ch = 0; ch < (int) numChannels; ++ch)
            destination.push_back (ch);

        if (! speakers.empty())
        {
            layout = {};

            for (auto s : speakers)
                layout.addChannel (s);

            // The layout sorts its speakers into WAV order whatever order they were added in. With
            // six channels, L C R Ls Rs LFE go to 0, 2, 1, 4, 5, 3.
            for (size_t ch = 0; ch < speakers.size(); ++ch)
                destination[ch] = layout.getChannelIndexForType (speakers[ch]);
        }

        interleaved.resize ((size_t) numChannels * kLongestFrame);
    }

    ~OpusReader() override
    {
        if (file != nullptr)
            op_free (file);
    }

    bool opened() const { return file != nullptr && numChannels > 0; }

    juce::AudioChannelSet getChannelLayout() override { return layout; }

    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int count) override
    {
        // Seeking only on a jump keeps the decoder's state through consecutive reads.
        if (start != position)
        {
            if (op_pcm_seek (file, start) != 0)
                return false;

            position = start;
        }

        const int channels = (int) numChannels;

        while (count > 0)
        {
            // The size passed counts floats over all channels, but `got` counts samples per
            // channel. The request is capped at what `interleaved` holds, so a long read takes
            // several rounds.
            const int got = op_read_float (file, interleaved.data(), juce::jmin (count, kLongestFrame) * channels, nullptr);

            if (got == OP_HOLE)
                continue; // a damaged page: the decoder carries on after it

            if (got < 0)
                return false;

            if (got == 0)
                break;

            // A caller may ask for fewer channels than the file has, or pass null for ones it does
            // not want; those are decoded and dropped.
            for (int ch = 0; ch < channels; ++ch)
                if (const int d = destination[(size_t) ch]; d < numDest && dest[d] != nullptr)
                {
                    // The int buffers carry float bits, as usesFloatingPointData tells the caller.
                    auto* out = reinterpret_cast<float*> (dest[d]) + destOffset;

                    for (int i = 0; i < got; ++i)
                        out[i] = interleaved[(size_t) (i * channels + ch)];
                }

            destOffset += got;
            count -= got;
            position += got;
        }

        // Past the end, or where the stream stops early, the rest is silence.
        for (int d = 0; d < numDest; ++d)
            if (dest[d] != nullptr && count > 0)
                juce::FloatVectorOperations::clear (reinterpret_cast<float*> (dest[d]) + destOffset, count);

        return true;
    }

private:
    static constexpr int kLongestFrame = 5760; // 120 ms at 48 kHz, Opus's longest frame

    OggOpusFile* file = nullptr;
    juce::int64 position = 0;
    juce::AudioChannelSet layout;
    std::vector<int> destination;
    std::vector<float> interleaved;
};
} // namespace

OpusAudioFormat::OpusAudioFormat() : juce::AudioFormat ("Opus file", ".opus") {}

juce::AudioFormatReader* OpusAudioFormat::createReaderFor (juce::InputStream* source, bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<OpusReader> (source);

    if (reader->opened())
        return reader.release();

    // The base destructor deletes `input`, so it is cleared when the caller keeps the stream after
    // a failed opening.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}
} // namespace app
