// Audio decoded by the ffmpeg program, read through a pipe.
#include "app/formats/FfmpegInput.h"
#include "app/formats/Subprocess.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

namespace app
{
namespace
{
/** The file as ffmpeg's file protocol names it: a name such as "pipe:0" or "concat:a|b" is
    a file here, never another of ffmpeg's protocols. */
juce::String fileUrl (const juce::File& file)
{
    return "file:" + file.getFullPathName();
}

juce::String missing (const char* program)
{
    return juce::String (program) + " is not installed; it comes with Debian's ffmpeg package (apt install ffmpeg)";
}

/** A WAV mask from FFmpeg's name of a layout: its standard names, or its speakers joined by '+'. */
juce::uint32 maskOfLayout (const juce::String& name)
{
    struct Named { const char* name; juce::uint32 mask; };
    static constexpr Named named[] = {
        { "mono", 0x4 }, { "stereo", 0x3 }, { "2.1", 0xb }, { "3.0", 0x7 }, { "3.0(back)", 0x103 }, { "4.0", 0x107 },
        { "quad", 0x33 }, { "quad(side)", 0x603 }, { "2.2", 0x603 }, { "3.1", 0xf }, { "4.1", 0x10f },
        { "5.0", 0x37 }, { "5.0(side)", 0x607 }, { "5.1", 0x3f }, { "5.1(side)", 0x60f }, { "6.0", 0x707 },
        { "6.0(front)", 0x6c3 }, { "hexagonal", 0x137 }, { "6.1", 0x70f }, { "6.1(back)", 0x13f }, { "6.1(front)", 0x6cb },
        { "7.0", 0x637 }, { "7.0(front)", 0x6c7 }, { "7.1", 0x63f }, { "7.1(wide)", 0x6cf }, { "7.1(wide-side)", 0xff },
        { "octagonal", 0x737 }
    };

    for (const auto& n : named)
        if (name == n.name)
            return n.mask;

    static constexpr const char* speakers[] = { "FL", "FR", "FC", "LFE", "BL", "BR", "FLC", "FRC", "BC",
                                                "SL", "SR", "TC", "TFL", "TFC", "TFR", "TBL", "TBC", "TBR" };
    juce::uint32 mask = 0;
    int last = -1;

    for (const auto& part : juce::StringArray::fromTokens (name, "+", ""))
    {
        int bit = -1;

        for (int i = 0; i < (int) std::size (speakers); ++i)
            if (part == speakers[i])
                bit = i;

        if (bit <= last) // a speaker unknown, twice, or out of a WAV file's order: no mask says it
            return 0;

        mask |= 1u << bit;
        last = bit;
    }

    return mask;
}

bool isLossless (const juce::String& codec)
{
    static const juce::StringArray lossless { "flac", "alac", "wavpack", "ape", "tta", "truehd", "mlp", "shorten",
                                              "mp4als", "tak", "s302m", "wmalossless" };
    return (codec.startsWith ("pcm_") && codec != "pcm_alaw" && codec != "pcm_mulaw") || lossless.contains (codec);
}

int wholeDepth (int bits)
{
    return bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
}

juce::String text (const juce::var& v)
{
    return v.isVoid() ? juce::String() : v.toString();
}

/** The tags, wherever ffprobe puts them (the container's, else the stream's, as for Ogg),
    as WAV INFO entries. */
void readTags (const juce::var& format, const juce::var& stream, juce::StringPairArray& info)
{
    struct Tag { const char* key; const char* id; };
    static constexpr Tag tags[] = { { "title", "INAM" }, { "artist", "IART" }, { "album", "IPRD" },
                                    { "comment", "ICMT" }, { "date", "ICRD" }, { "encoder", "ISFT" } };

    for (const auto* where : { &format, &stream })
        if (auto* object = (*where)["tags"].getDynamicObject())
            for (const auto& property : object->getProperties())
                for (const auto& t : tags)
                    if (property.name.toString().equalsIgnoreCase (t.key) && ! info.containsKey (t.id))
                        info.set (t.id, property.value.toString());
}

/** The decoder: ffmpeg writing the stream's samples, interleaved, to its standard output. */
juce::StringArray decodeCommand (const juce::File& file, const ProbedAudio& p)
{
    return { "ffmpeg", "-nostdin", "-v", "error", "-i", fileUrl (file), "-map", "0:a:" + juce::String (p.stream - 1),
             "-vn", "-sn", "-dn", "-f", p.floats ? "f32le" : "s32le", "-" };
}

class FfmpegReader final : public juce::AudioFormatReader
{
public:
    FfmpegReader (const juce::File& f, const ProbedAudio& p) : juce::AudioFormatReader (nullptr, kFfmpegFormat), file (f), probe (p)
    {
        sampleRate = p.rate;
        numChannels = (unsigned int) p.channels;
        bitsPerSample = (unsigned int) p.bits;
        usesFloatingPointData = p.floats;
        metadataValues = p.tags;
    }

    /** Decodes the whole stream once to count its frames. */
    juce::String count()
    {
        Subprocess counter;

        if (const int failed = counter.start (decodeCommand (file, probe)); failed != 0)
            return failed == ENOENT ? missing ("ffmpeg") : juce::String ("cannot run ffmpeg: ") + juce::String (std::strerror (failed));

        std::vector<char> piece (1 << 20);
        juce::int64 bytes = 0;

        for (size_t n; (n = counter.read (piece.data(), piece.size())) > 0;)
            bytes += (juce::int64) n;

        if (counter.finish (false) != 0)
            return "ffmpeg could not decode it: the file is damaged";

        lengthInSamples = bytes / frameBytes();
        return {};
    }

    bool readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destSamples, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples,
                                           lengthInSamples);

        if (numSamples <= 0)
            return true;

        // A pipe reads forwards only: a read behind the decoder starts it again, one ahead
        // passes over what lies between.
        if (! running || startSampleInFile < position)
        {
            running = decoder.start (decodeCommand (file, probe)) == 0;
            position = 0;
        }

        const auto bytesPerFrame = (size_t) frameBytes();

        while (running && position < startSampleInFile)
        {
            const auto frames = (size_t) juce::jmin ((juce::int64) 65536, startSampleInFile - position);
            raw.resize (frames * bytesPerFrame);
            const auto got = decoder.read (raw.data(), raw.size());
            position += (juce::int64) (got / bytesPerFrame);
            running = got == raw.size();
        }

        raw.assign ((size_t) numSamples * bytesPerFrame, 0);
        const auto got = running ? decoder.read (raw.data(), raw.size()) : 0;
        position += (juce::int64) (got / bytesPerFrame);
        running = running && got == raw.size();

        // The decode counted before the render gave every frame up to the length: one that ends
        // sooner now (the file changed, ffmpeg was stopped) is no audio to pad with silence.
        const auto wanted = juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, lengthInSamples - startSampleInFile);
        const bool whole = (juce::int64) (got / bytesPerFrame) >= wanted;

        const int channels = (int) numChannels;

        for (int ch = 0; ch < numDestChannels; ++ch)
        {
            if (destSamples[ch] == nullptr)
                continue;

            int* to = destSamples[ch] + startOffsetInDestBuffer;

            for (int i = 0; i < numSamples; ++i)
            {
                juce::int32 v = 0;

                if (ch < channels)
                    std::memcpy (&v, raw.data() + ((size_t) i * (size_t) channels + (size_t) ch) * 4, 4);

                to[i] = juce::ByteOrder::swapIfBigEndian (v); // little-endian samples, floats as their bits
            }
        }

        return whole;
    }

private:
    juce::int64 frameBytes() const { return 4 * (juce::int64) numChannels; }

    const juce::File file;
    const ProbedAudio probe;
    Subprocess decoder;
    bool running = false;
    juce::int64 position = 0; // the next frame the decoder gives
    std::vector<char> raw;
};
} // namespace

ProbedAudio probeAudio (const juce::File& file, int stream)
{
    ProbedAudio p;
    Subprocess ffprobe;

    if (const int failed = ffprobe.start ({ "ffprobe", "-v", "error", "-of", "json", "-show_format", "-show_streams", fileUrl (file) });
        failed != 0)
    {
        p.error = failed == ENOENT ? missing ("ffprobe") : juce::String ("cannot run ffprobe: ") + juce::String (std::strerror (failed));
        return p;
    }

    int status = 0;
    const auto out = ffprobe.readAll (status);
    const auto json = juce::JSON::parse (out.toString());

    if (status != 0 || ! json.isObject())
    {
        p.error = "not audio that ffmpeg decodes, or the file is damaged";
        return p;
    }

    const auto format = json["format"];
    p.container = text (format["format_name"]);
    juce::var chosen;

    if (const auto* streams = json["streams"].getArray())
    {
        for (const auto& s : *streams)
        {
            const auto type = text (s["codec_type"]);

            if (type == "video" && ! (bool) s["disposition"]["attached_pic"])
                p.video = true;

            if (type == "audio" && ++p.streams == juce::jmax (1, stream))
                chosen = s;
        }
    }

    // ffmpeg takes any text for a "tty" picture: that is no video.
    if (p.streams == 0)
    {
        p.error = p.video && p.container != "tty" ? "it holds a picture but no audio stream"
                                                  : "not audio that ffmpeg decodes, or the file is damaged";
        return p;
    }

    if (chosen.isVoid())
    {
        p.error = "it has no audio stream " + juce::String (stream) + ": it holds " + juce::String (p.streams)
                  + (p.streams == 1 ? " (--stream 1)" : " (--stream 1 to " + juce::String (p.streams) + ")");
        return p;
    }

    p.stream = juce::jmax (1, stream);
    p.codec = text (chosen["codec_name"]);
    p.channels = (int) chosen["channels"];
    p.rate = text (chosen["sample_rate"]).getDoubleValue();
    p.mask = maskOfLayout (text (chosen["channel_layout"]));

    if (p.mask != 0 && juce::countNumberOfBits (p.mask) != p.channels)
        p.mask = 0;

    // ffmpeg guesses a format from the name of a file it cannot tell by its content, and
    // finds a stream of no channels at no rate.
    if (p.channels < 1 || p.rate <= 0.0)
    {
        p.error = "not audio that ffmpeg decodes, or the file is damaged";
        return p;
    }

    const auto sampleFormat = text (chosen["sample_fmt"]);
    const int rawBits = text (chosen["bits_per_raw_sample"]).getIntValue();
    const int codedBits = (int) chosen["bits_per_sample"];
    p.lossy = ! isLossless (p.codec);
    p.narrowedToPcm16 = p.codec == "pcm_alaw" || p.codec == "pcm_mulaw" || p.codec.startsWith ("adpcm_");

    if (p.narrowedToPcm16)
    {
        p.lossy = false;
        p.bits = 16;
    }
    else if (p.lossy)
    {
        p.bits = 24;
    }
    else if (sampleFormat.startsWith ("flt") || sampleFormat.startsWith ("dbl"))
    {
        p.floats = true;
        p.bits = sampleFormat.startsWith ("dbl") ? 64 : 32; // 64-bit floats are written as 32, with a note
    }
    else
    {
        const int bits = rawBits > 0 ? rawBits : codedBits > 0 ? codedBits
                         : sampleFormat.startsWith ("s16") || sampleFormat.startsWith ("u8") ? 16 : 32;
        p.bits = wholeDepth (bits);
    }

    const auto duration = text (chosen["duration"]).isNotEmpty() ? text (chosen["duration"]) : text (format["duration"]);
    // A hostile file may say any length: an estimate of at most a year's frames.
    const double frames = duration.getDoubleValue() * p.rate;
    p.estimatedFrames = std::isfinite (frames) ? (juce::int64) juce::jlimit (0.0, 365.0 * 86400.0 * p.rate, frames) : 0;

    // An MP4's edit list gives the stream's length in frames (its time base is the rate):
    // ffmpeg's decode leaves out the priming it records, but gives the last frame's padding.
    if (text (chosen["time_base"]) == "1/" + juce::String ((juce::int64) p.rate) && text (chosen["duration_ts"]).getLargeIntValue() > 0)
        p.recordedFrames = text (chosen["duration_ts"]).getLargeIntValue();
    readTags (format, chosen, p.tags);
    return p;
}

std::unique_ptr<juce::AudioFormatReader> ffmpegReader (const juce::File& file, const ProbedAudio& probe, juce::String& error)
{
    auto reader = std::make_unique<FfmpegReader> (file, probe);

    if (error = reader->count(); error.isNotEmpty())
        return {};

    if (probe.recordedFrames > 0)
        reader->lengthInSamples = juce::jmin (reader->lengthInSamples, probe.recordedFrames);

    return reader;
}

juce::String remuxCommand (const juce::File& video, const juce::File& audio, bool floatAudio)
{
    // Where the container holds PCM, the audio goes in as it is: float audio as float, so that
    // nothing beyond full scale is clipped.
    const auto ext = video.getFileExtension().toLowerCase();
    const juce::String pcm = floatAudio ? "pcm_f32le" : "pcm_s24le";
    const juce::String codec = ext == ".webm" ? "libopus -b:a 192k" : ext == ".mov" || ext == ".mkv" ? pcm : "aac -b:a 256k";
    const auto result = audio.getSiblingFile (audio.getFileNameWithoutExtension() + ext);
    return "ffmpeg -i " + shellQuoted (video.getFullPathName()) + " -i " + shellQuoted (audio.getFullPathName())
           + " -map 0:v -map 1:a -c:v copy -c:a " + codec + " " + shellQuoted (result.getFullPathName());
}
} // namespace app
