// Opening an input and finding what it really holds: cut WAV, AIFF, FLAC and MP3 files, MP3
// delays, Ogg streams without their end mark, and which channel is which speaker.
#include "app/render/InputFile.h"
#include "app/formats/ContentType.h"
#include "app/formats/FfmpegInput.h"
#include "app/formats/Float64Wav.h"
#include "app/formats/FlacLength.h"
#include "app/formats/Mp3Gapless.h"
#include "app/formats/OggEnd.h"
#include "app/formats/SpeakerLayouts.h"
#if DABRELLE_OPUS
 #include "app/formats/OpusFormat.h"
#endif
#include "app/formats/WavChunks.h"
#include "app/formats/WavFrames.h"
#include "app/formats/Subprocess.h"
#include "app/formats/WavHeader.h"
#include "app/files/Streams.h"

namespace app
{
namespace
{
/** The frames a file really holds, which is fewer than its header promises when the file was
    cut short (a recorder that lost power, a copy that stopped). JUCE's readers take the
    header's word: its WAV and AIFF readers read silence past the end, and its FLAC reader
    stops decoding at the cut and gives silence from there. A WAV or AIFF file's frames lie
    one after another from the start of the data to the end of the file, and reading the
    first one and the first two leaves the stream where the data starts plus one and two
    frames. A FLAC file's last whole frame says where it ends, and so does an MP3 file's
    (`mp3Skip`: where its audio starts in JUCE's decode). Other formats are taken at their
    word. For a WAV or AIFF file of two frames or more, also where its frames start and the
    bytes a frame takes, as measured (left as they were otherwise). */
juce::int64 framesPresent (juce::AudioFormatReader& reader, const juce::File& in, juce::int64 mp3Skip, juce::int64& dataStart,
                           int& frameBytes)
{
    auto* stream = reader.input;
    const auto promised = reader.lengthInSamples;
    const auto format = reader.getFormatName();

    if (format == "FLAC file" || format == "MP3 file")
    {
        std::optional<juce::int64> present;

        if (format == "MP3 file")
        {
            present = mp3SamplesHeld (in, mp3Skip);
        }
        else if (juce::FileInputStream file (in); file.openedOk())
        {
            present = flacSamplesPresent (file);
        }

        return present ? juce::jlimit ((juce::int64) 0, promised, *present) : promised;
    }

    if (stream == nullptr || promised < 2 || (format != "WAV file" && format != "AIFF file"))
        return promised;

    juce::AudioBuffer<float> scratch ((int) reader.numChannels, 2);
    reader.read (&scratch, 0, 1, 0, true, true);
    const auto afterOne = stream->getPosition();
    reader.read (&scratch, 0, 2, 0, true, true);
    const auto bytesPerFrame = stream->getPosition() - afterOne;
    const auto total = stream->getTotalLength();

    if (bytesPerFrame <= 0 || total < 0) // not even two frames there
        return bytesPerFrame <= 0 && total >= 0 ? 0 : promised;

    dataStart = afterOne - bytesPerFrame;
    frameBytes = (int) bytesPerFrame;

    return juce::jlimit ((juce::int64) 0, promised, (total - (afterOne - bytesPerFrame)) / bytesPerFrame);
}

/** A reader of `file` by the format its content says it is, else by the first format its
    name's ending names that takes it, as AudioFormatManager makes one, but through a buffer:
    JUCE's readers take a header a few bytes at a time, and each read of a file stream is a
    call into the system. A WAV file of 64-bit floats, which JUCE's reader refuses, is read by
    a reader of its own. */
std::unique_ptr<juce::AudioFormatReader> createReader (const juce::File& file, const juce::String& byContent)
{
    std::unique_ptr<juce::AudioFormatReader> made;

    for (auto* format : formats())
        if (byContent.isNotEmpty() ? format->getFormatName() == byContent : format->canHandleFile (file))
            if (auto stream = file.createInputStream())
                if (auto* reader = format->createReaderFor (new juce::BufferedInputStream (stream.release(), 16384, true), true))
                {
                    made.reset (reader);
                    break;
                }

    if (byContent != "WAV file")
        return made;

    // JUCE's reader takes a plain 12 or 20-bit file's bits for its container's and reads
    // silence of the wrong length, takes a recorder's data size of 0 at its word, reads a
    // pipe's 0xFFFFFFFF as a length, and reads no file whose RIFF size is 0: such files are
    // read from their header here, with what JUCE's reader found of their metadata.
    if (const auto header = readWavHeader (file);
        header.has_value() && (made == nullptr || header->paddedPcm() || header->lengthWrong() || header->sizeUnknown))
        if (auto own = WavFrames::create (file, *header, made != nullptr ? made->metadataValues : juce::StringPairArray()))
            return own;

    return made != nullptr ? std::move (made) : Float64Wav::create (file);
}

/** The warning for a WAV file whose header's data size is not its length. */
juce::String lengthNote (const WavHeader& h)
{
    const auto seconds = [&h] (juce::int64 frames) { return juce::String ((double) frames / h.rate, 3) + " s"; };
    return "its header says its audio lasts " + seconds (h.promisedFrames()) + " (" + juce::String (h.promisedFrames())
           + " frames), but " + seconds (h.framesHeld()) + " (" + juce::String (h.framesHeld())
           + " whole frames) follow to the end of the file, as a recorder that lost power or was still writing leaves it:"
             " all of them are rendered";
}

/** Whether a file the renderer reads itself is better read by ffmpeg: a WAV of A-law, µ-law
    or ADPCM, an AIFF-C compressed. */
bool compressedPcm (const juce::File& file, const juce::String& byContent)
{
    if (byContent == "WAV file")
        if (const auto header = readWavHeader (file))
            return compressedWavName (header->tag).isNotEmpty();

    return byContent == "AIFF file" && aifcCompression (file).isNotEmpty() && ! aifcCompression (file).startsWithIgnoreCase ("fl64");
}

/** Opens a file of a format ffmpeg decodes, through the ffmpeg program. */
juce::String openDecoded (Input& input)
{
    const auto& in = input.file;
    const auto name = in.getFullPathName();
    const auto probe = probeAudio (in, input.stream);

    if (probe.error.isNotEmpty())
        return "cannot read " + name + ": " + probe.error;

    juce::String error;
    input.reader = ffmpegReader (in, probe, error);

    if (input.reader == nullptr)
        return "cannot read " + name + ": " + error;

    input.decodedMask = probe.mask;
    input.video = probe.video;

    // ADPCM comes in whole blocks, the last one padded: a WAV's fact chunk says how many of
    // its frames are audio, which ffmpeg's decode does not.
    if (const auto header = readWavHeader (in); header.has_value() && compressedWavName (header->tag).isNotEmpty()
                                                && header->factFrames > 0)
        input.reader->lengthInSamples = juce::jmin (input.reader->lengthInSamples, header->factFrames);

    // Raw AAC (ADTS) records no encoder priming, so nothing can take it out.
    if (probe.container == "aac")
        input.notes.add ("raw AAC records no encoder priming: the output lags its source by the encoder's (1024 frames for"
                         " ffmpeg's, 2112 for Apple's); an M4A of the same audio lines up");

    if (probe.streams > 1)
        input.notes.add ("it holds " + juce::String (probe.streams) + " audio streams; stream " + juce::String (probe.stream) + " ("
                         + probe.codec + ", " + juce::String (probe.channels) + (probe.channels == 1 ? " channel" : " channels")
                         + ") is read; --stream N reads another (1 to " + juce::String (probe.streams) + ", as ffprobe lists them)");

    if (probe.narrowedToPcm16)
    {
        const auto words = probe.codec == "pcm_alaw" ? juce::String ("A-law")
                           : probe.codec == "pcm_mulaw" ? juce::String::fromUTF8 ("\xc2\xb5-law")
                           : probe.codec == "adpcm_ima_wav" ? juce::String ("IMA ADPCM")
                           : probe.codec == "adpcm_ms" ? juce::String ("MS ADPCM") : probe.codec;
        input.notes.add ("its " + words + " audio is decoded and written as 16-bit PCM");
    }

    return {};
}
} // namespace

// Ogg Vorbis, MP3 and Opus are only read: outputs are lossless.
juce::AudioFormatManager& formats()
{
    static juce::AudioFormatManager manager;
    static const bool registered = []
    {
        manager.registerFormat (new juce::WavAudioFormat(), true);
        manager.registerFormat (new juce::AiffAudioFormat(), false);
        manager.registerFormat (new juce::FlacAudioFormat(), false);
        manager.registerFormat (new juce::OggVorbisAudioFormat(), false);
        manager.registerFormat (new juce::MP3AudioFormat(), false);
#if DABRELLE_OPUS
        manager.registerFormat (new OpusAudioFormat(), false);
#endif
        return true;
    }();
    juce::ignoreUnused (registered);
    return manager;
}

bool isLossy (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "Ogg-Vorbis file" || reader.getFormatName() == "MP3 file"
           || reader.getFormatName() == "Opus file";
}

std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file, int stream)
{
    const auto byContent = formatByContent (file);

    if (! readsFormat (byContent) || compressedPcm (file, byContent))
    {
        const auto probe = probeAudio (file, stream);
        juce::String error;
        return probe.error.isEmpty() ? ffmpegReader (file, probe, error) : nullptr;
    }

    return createReader (file, byContent);
}

juce::int64 lengthOf (const juce::File& file)
{
    // A FIFO or a device has no length to read ahead of its render, and opening one may wait.
    if (kindOf (file) != PathKind::regular)
        return 0;

    // A file ffmpeg decodes says its length only when decoded: its container's estimate
    // does for a count of the work ahead.
    if (const auto byContent = formatByContent (file); ! readsFormat (byContent) || compressedPcm (file, byContent))
        return probeAudio (file, 0).estimatedFrames;

    const auto reader = readerFor (file);
    return reader != nullptr ? reader->lengthInSamples : 0;
}

juce::String unreadFormat (const juce::File& file)
{
    struct Unread { const char* extensions; const char* name; };
    static constexpr Unread unread[] = {
#if ! DABRELLE_OPUS
        { "opus", "Opus" },
#endif
        { "m4a;aac;mp4", "AAC" }, { "wma", "WMA" }, { "wv", "WavPack" }, { "ape", "Monkey's Audio" }
    };

    for (const auto& u : unread)
        if (file.hasFileExtension (u.extensions))
            return juce::String (u.name) + " is not read";

    return {};
}

bool readsFormat (const juce::String& formatName)
{
    for (auto* format : formats())
        if (format->getFormatName() == formatName)
            return true;

    return false;
}

juce::String conversionCommand (const juce::String& path, bool float64)
{
    // NAME.EXT becomes NAME.wav, in the same folder; a name without an ending gets one.
    const auto slash = path.lastIndexOfChar ('/'), dot = path.lastIndexOfChar ('.');
    const auto stem = dot > slash + 1 ? path.substring (0, dot) : path;
    return "ffmpeg -i " + shellQuoted (path) + " -c:a " + (float64 ? "pcm_f64le" : "pcm_f32le") + " " + shellQuoted (stem + ".wav");
}

/** Opens `input.file`; the error, if any, names it. */
juce::String openInput (Input& input)
{
    const auto& in = input.file;
    const auto name = in.getFullPathName();
    const auto given = input.asGiven.isNotEmpty() ? input.asGiven : name;

    // Opening a FIFO or a device waits until something writes to it, and reads it only once:
    // only a file is opened here (the command line reads a FIFO named on it as a stream).
    if (const auto kind = kindOf (in); kind != PathKind::regular && kind != PathKind::missing && kind != PathKind::folder)
        return "cannot read " + name + ": it is " + describeKind (kind) + ", not a file";

    if (! in.existsAsFile())
        return "cannot read " + name + ": no such file";

    // A file the user may not read is no damaged file: the system says why.
    if (const juce::FileInputStream readable (in); readable.failedToOpen())
        return "cannot read " + name + ": " + readable.getStatus().getErrorMessage();

    // A name's ending says nothing of what the file is: its content does. What the renderer
    // does not read itself (AAC, ALAC, W64, CAF, MOV, MKV, A-law WAV, ...) ffmpeg decodes.
    const auto byContent = formatByContent (in);

    if (! readsFormat (byContent) || compressedPcm (in, byContent))
    {
        if (auto error = openDecoded (input); error.isNotEmpty())
        {
            const auto named = unreadFormat (in).upToFirstOccurrenceOf (" is not read", false, false);
            if (! error.endsWith ("or the file is damaged"))
                return error;

            return "cannot read " + name + ": "
                   + (named.isEmpty() ? juce::String ("not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file, or the file is damaged;"
                                                      " ffmpeg finds no audio in it either")
                                      : "its name says " + named + ", but it is not audio that ffmpeg decodes, or the file is damaged");
        }
    }
    else
    {
        input.reader = createReader (in, byContent);
        input.nameNote = input.reader != nullptr ? nameDisagreement (in, byContent) : juce::String();

        // A file of a format read here that its reader refuses may still be one ffmpeg reads.
        if (input.reader == nullptr && openDecoded (input).isNotEmpty())
            input.reader.reset();
    }

    auto& reader = input.reader;

    // An MP3 lines up with its source, as every other format does: the encoder's and the
    // decoder's delays and the last frame's padding are left out.
    juce::int64 mp3Skip = 0;

    if (reader != nullptr && reader->getFormatName() == "MP3 file")
    {
        if (const auto span = mp3Span (in); span.has_value() && span->skip < reader->lengthInSamples)
        {
            reader = std::make_unique<juce::AudioSubsectionReader> (reader.release(), span->skip, span->length, true);
            mp3Skip = span->skip;
        }
        else if (const auto held = mp3SamplesHeld (in, 0); ! span.has_value() && held.has_value())
        {
            // Without a tag JUCE guesses the length from the file's size and its first
            // frame, which for a VBR file can be a third of it: the frames say how long it is.
            reader->lengthInSamples = *held;
        }
    }

    if (reader == nullptr)
    {
        // 64-bit floats (fl64) are no compression, but JUCE's AIFF reader reads none: as a
        // WAV they are read whole.
        if (const auto compression = aifcCompression (in); compression.isNotEmpty())
        {
            const bool float64 = compression.startsWithIgnoreCase ("fl64");
            return "cannot read " + name + ": an AIFF-C file " + (float64 ? "of 64-bit floats (" : "compressed as ") + compression
                   + (float64 ? ")" : "") + ", which is not read; convert it first, for example: " + conversionCommand (given, float64);
        }

        return "cannot read " + name + ": not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file, or the file is damaged;"
                                       " ffmpeg finds no audio in it either";
    }

    input.channels = (int) reader->numChannels;
    input.rate = reader->sampleRate;
    juce::int64 dataStart = -1;
    int frameBytes = 0;
    input.length = framesPresent (*reader, in, mp3Skip, dataStart, frameBytes);

    if (input.channels < 1 || input.channels > maxChannels)
        return name + " has " + juce::String (input.channels) + " channels: 1 to " + juce::String (maxChannels) + " are supported";

    if (input.rate < 8000.0 || input.rate > 768000.0)
        return name + " has a sample rate of " + juce::String (input.rate) + " Hz: 8 to 768 kHz are supported";

    if (input.length <= 0)
        return name + " holds no audio";

    if (reader->getFormatName() == "WAV file")
    {
        input.frames = WavFrames::create (in, *reader, dataStart, frameBytes);

        if (const auto header = readWavHeader (in); header.has_value() && header->lengthWrong() && header->framesHeld() > 0)
            input.lengthWarning = lengthNote (*header);
    }

    // Vorbis orders its channels otherwise than WAV and FLAC (the centre second, the LFE last):
    // they are read in a WAV file's order, which the output's header can say.
    if (const auto order = vorbisToWavOrder (input.channels); reader->getFormatName() == "Ogg-Vorbis file" && ! order.empty())
        reader = std::make_unique<ReorderedReader> (std::move (reader), order);

    return {};
}

void describeInput (const Input& input, RenderResult& result)
{
    const auto& reader = *input.reader;
    // Every note on how the input was read, in one line after its name.
    auto notes = input.notes;
    notes.insert (0, input.nameNote);
    notes.removeEmptyStrings();
    result.nameNote = notes.joinIntoString ("; ");
    result.lengthWarning = input.lengthWarning;
    result.sampleRate = input.rate;
    result.channels = input.channels;
    result.seconds = (double) input.length / input.rate;
    result.promisedSeconds = (double) reader.lengthInSamples / input.rate;
    result.endUnmarked = (reader.getFormatName() == "Ogg-Vorbis file" || reader.getFormatName() == "Opus file") && oggCutShort (input.file);
}

/** Which channel is which speaker, as the file's format defines it: a WAV file's own speaker
    mask, one speaker a channel; a FLAC file's mask tag, else FLAC's layout for its channel
    count; Vorbis's layout for its count (its channels read in a WAV file's order); an Opus
    file's channel mapping. Any other file names none: its channels are discrete (JUCE would
    guess a layout from the count, and take the fourth of six channels for an LFE). */
juce::AudioChannelSet speakersOf (const Input& input)
{
    auto& reader = *input.reader;
    const auto format = reader.getFormatName();
    juce::AudioChannelSet layout;

    if (format == "WAV file")
        layout = layoutFromMask (wavChannelMask (input.file), input.channels);
    else if (format == "FLAC file")
    {
        // A mask tag that names another number of speakers than the file has channels is no
        // layout of this file: FLAC's own applies, as without a tag.
        const auto tag = flacMaskTag (input.file);
        const bool fits = tag.has_value() && juce::countNumberOfBits (*tag) == input.channels;
        layout = layoutFromMask (fits ? *tag : flacDefaultMask (input.channels), input.channels);
    }
    else if (format == "Ogg-Vorbis file")
        layout = layoutFromMask (vorbisMask (input.channels), input.channels);
    else if (format == kFfmpegFormat)
        layout = layoutFromMask (input.decodedMask, input.channels);
    else if (format == "Opus file" && ! reader.getChannelLayout().isDiscreteLayout())
        layout = reader.getChannelLayout();

    return layout.size() == input.channels ? layout : juce::AudioChannelSet::discreteChannels (input.channels);
}

} // namespace app
