#include "Render.h"
#include "BackgroundReader.h"
#include "BackgroundWriter.h"
#include "ChannelPlan.h"
#include "FlacLength.h"
#include "MakeWriter.h"
#include "Mp3Gapless.h"
#include "OggEnd.h"
#if DABRELLE_OPUS
 #include "OpusFormat.h"
#endif
#include "Voices.h"
#include "WarmStart.h"
#include "WavChunks.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app
{
namespace
{
/** The formats the renderer reads; shared, read-only once made. Ogg Vorbis and MP3 are only
    read: outputs are lossless. */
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

/** Where an analysis writes its audio: nowhere. The encoder still runs, so that what an
    output at the input's depth would clip is counted the same way. */
struct DiscardingStream : juce::OutputStream
{
    void flush() override {}
    bool setPosition (juce::int64 p) override { position = p; return true; }
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t n) override { position += (juce::int64) n; return true; }

    juce::int64 position = 0;
};

/** A lossy input has no bit depth of its own: its decoded audio is written at 24 bits. */
bool isLossy (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == "Ogg-Vorbis file" || reader.getFormatName() == "MP3 file"
           || reader.getFormatName() == "Opus file";
}

RenderResult failure (const juce::String& message)
{
    RenderResult r;
    r.error = message;
    return r;
}

/** Makes a folder and its parents. Other jobs may be making some of them at the same
    moment, and a step that finds its folder already made fails, so it tries again. */
bool makeFolder (const juce::File& folder)
{
    for (int attempt = 0; attempt < 8 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();

    return folder.isDirectory();
}

void setPlain (PlosiveProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

/** The frames a file really holds, which is fewer than its header promises when the file was
    cut short (a recorder that lost power, a copy that stopped). JUCE's readers take the
    header's word: its WAV and AIFF readers read silence past the end, and its FLAC reader
    stops decoding at the cut and gives silence from there. A WAV or AIFF file's frames lie
    one after another from the start of the data to the end of the file, and reading the
    first one and the first two leaves the stream where the data starts plus one and two
    frames. A FLAC file's last whole frame says where it ends, and so does an MP3 file's
    (`mp3Skip`: where its audio starts in JUCE's decode). Other formats are taken at their
    word. */
juce::int64 framesPresent (juce::AudioFormatReader& reader, const juce::File& in, juce::int64 mp3Skip)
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

    return juce::jlimit ((juce::int64) 0, promised, (total - (afterOne - bytesPerFrame)) / bytesPerFrame);
}

/** How alike a stereo file's two channels are: their normalised correlation over the file. */
struct Correlation
{
    void add (const juce::AudioBuffer<float>& buffer, int n)
    {
        const float* l = buffer.getReadPointer (0);
        const float* r = buffer.getReadPointer (1);
        double lr = 0.0, ll = 0.0, rr = 0.0;

        for (int i = 0; i < n; ++i)
        {
            lr += (double) l[i] * r[i];
            ll += (double) l[i] * l[i];
            rr += (double) r[i] * r[i];
        }

        both += lr;
        left += ll;
        right += rr;
    }

    /** 1 for silence on either side: nothing tells the channels apart. */
    double value() const { return left > 0.0 && right > 0.0 ? both / std::sqrt (left * right) : 1.0; }

    double both = 0.0, left = 0.0, right = 0.0;
};

/** Runs the chunks of a file through its voices in blocks of whole steps and follows them
    a step at a time: the voices' bursts, and the plot's trace. */
struct StepRunner
{
    StepRunner (Voices& v, RenderResult& r, int stepLength, int blockLength, int latencySamples, juce::int64 frames,
                double sampleRate, bool withTrace)
        : voices (v), result (r), step (stepLength), block (blockLength), latency (latencySamples), length (frames),
          rate (sampleRate), trace (withTrace), peaks ((size_t) (blockLength / stepLength))
    {
    }

    /** The first `n` frames of `buffer`, which start `pos` frames into the file. */
    void run (juce::AudioBuffer<float>& buffer, juce::int64 pos, int n)
    {
        for (int start = 0; start < n; start += block)
        {
            const int count = juce::jmin (block, n - start);

            if (trace)
                inputPeaks (buffer, start, count);

            for (auto& v : voices.list)
            {
                juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers() + v.firstChannel, v.numChannels, start, count);
                v.reader.startBlock (v.processor->inBurst);
                v.processor->processBlock (part, midi);
            }

            for (int from = 0; from < count; from += step)
                follow (pos + start + from, from, juce::jmin (step, count - from));
        }
    }

private:
    /** The input's peaks step by step, before the processors change it. */
    void inputPeaks (const juce::AudioBuffer<float>& buffer, int start, int count)
    {
        for (int from = 0, s = 0; from < count; from += step, ++s)
        {
            peaks[(size_t) s] = 0.0f;

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                peaks[(size_t) s] = juce::jmax (peaks[(size_t) s], buffer.getMagnitude (ch, start + from, juce::jmin (step, count - from)));
        }
    }

    /** The step of `len` frames `from` frames into the block, `at` frames into the file. */
    void follow (juce::int64 at, int from, int len)
    {
        float low = 0.0f, cutDb = 0.0f;

        for (auto& v : voices.list)
        {
            if (v.passesThrough)
                continue;

            const auto read = v.reader.step (from, len);
            low = juce::jmax (low, read.envLow);
            cutDb = juce::jmax (cutDb, read.cutDb);

            if (at < length)
                v.tracker.afterStep (read.began, read.cutDb, read.inBurst, (double) at / rate, (double) (at + len) / rate);
        }

        if (! trace)
            return;

        if (at < length)
        {
            const auto index = (size_t) (at / step);
            result.trace.level[index] = peaks[(size_t) (from / step)];
            result.trace.low[index] = low;
        }

        // The cut is applied to audio `latency` frames older than the step.
        if (const auto audioAt = at - latency; audioAt >= 0 && audioAt < length)
        {
            auto& cut = result.trace.cutDb[(size_t) (audioAt / step)];
            cut = juce::jmax (cut, cutDb);
        }
    }

    Voices& voices;
    RenderResult& result;
    const int step, block, latency;
    const juce::int64 length;
    const double rate;
    const bool trace;
    std::vector<float> peaks; // the input's, a step each
    juce::MidiBuffer midi;
};
} // namespace

juce::int64 lengthOf (const juce::File& file)
{
    const std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));
    return reader != nullptr ? reader->lengthInSamples : 0;
}

juce::String applySettings (PlosiveProcessor& p, const Settings& s)
{
    if (s.state != juce::File())
    {
        juce::MemoryBlock block;

        if (! s.state.existsAsFile() || ! s.state.loadFileAsData (block))
            return "cannot read the state file " + s.state.getFullPathName();

        if (! p.restoreState (block.getData(), (int) block.getSize()))
            return s.state.getFullPathName() + " is not a saved Dabrelle state";
    }

    const std::pair<const char*, const std::optional<float>*> values[] = { { "sens", &s.sens }, { "amount", &s.amount },
                                                                           { "freq", &s.freq }, { "out", &s.out } };
    for (const auto& [id, value] : values)
        if (value->has_value())
            setPlain (p, id, **value);

    if (s.listen)
        setPlain (p, "listen", 1.0f);

    if (s.bypass)
        setPlain (p, "bypass", 1.0f);

    return {};
}

float RenderResult::peakDbfs() const
{
    return peak > 0.0f ? 20.0f * std::log10 (peak) : -std::numeric_limits<float>::infinity();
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

RenderResult renderFile (PlosiveProcessor& p, const juce::File& in, const juce::File& out, std::atomic<juce::int64>& framesDone,
                         const std::atomic<bool>* cancel, RenderOptions options)
{
    const auto name = in.getFullPathName();

    if (! in.existsAsFile())
        return failure ("cannot read " + name + ": no such file");

    if (const auto reason = unreadFormat (in); reason.isNotEmpty())
        return failure ("cannot read " + name + ": " + reason + "; convert it first, for example: ffmpeg -i \"" + in.getFileName()
                        + "\" -c:a pcm_s24le \"" + in.getFileNameWithoutExtension() + ".wav\"");

    std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (in));

    // An MP3 lines up with its source, as every other format does: the encoder's and the
    // decoder's delays and the last frame's padding are left out.
    juce::int64 mp3Skip = 0;

    if (reader != nullptr && reader->getFormatName() == "MP3 file")
        if (const auto span = mp3Span (in); span.has_value() && span->skip < reader->lengthInSamples)
        {
            reader = std::make_unique<juce::AudioSubsectionReader> (reader.release(), span->skip, span->length, true);
            mp3Skip = span->skip;
        }

    if (reader == nullptr)
        return failure ("cannot read " + name + ": not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file, or the file is damaged");

    const int channels = (int) reader->numChannels;
    const double rate = reader->sampleRate;
    const auto length = framesPresent (*reader, in, mp3Skip);

    if (channels < 1 || channels > maxChannels)
        return failure (name + " has " + juce::String (channels) + " channels: 1 to " + juce::String (maxChannels) + " are supported");

    if (rate < 8000.0 || rate > 768000.0)
        return failure (name + " has a sample rate of " + juce::String (rate) + " Hz: 8 to 768 kHz are supported");

    if (length <= 0)
        return failure (name + " holds no audio");

    auto* outFormat = options.analyzeOnly ? formats().findFormatForFileExtension ("wav")
                      : out.hasFileExtension ("wav;aif;aiff;flac") ? formats().findFormatForFileExtension (out.getFileExtension())
                                                                   : nullptr;

    if (outFormat == nullptr)
        return failure ("cannot write " + out.getFullPathName() + ": use .wav, .aiff or .flac");

    std::unique_ptr<juce::TemporaryFile> temp;
    std::unique_ptr<juce::OutputStream> stream;

    if (options.analyzeOnly)
    {
        stream = std::make_unique<DiscardingStream>();
    }
    else
    {
        if (! makeFolder (out.getParentDirectory()))
            return failure ("cannot write " + out.getFullPathName() + ": cannot create its folder");

        temp = std::make_unique<juce::TemporaryFile> (out);
        auto file = std::make_unique<juce::FileOutputStream> (temp->getFile());

        if (! file->openedOk())
            return failure ("cannot write " + out.getFullPathName() + ": " + file->getStatus().getErrorMessage());

        stream = std::move (file);
    }

    const int outBits = options.bits > 0 ? options.bits : isLossy (*reader) ? 24 : (int) reader->bitsPerSample;
    // A WAV output keeps the input's speaker layout (or its discrete channels); the other
    // formats know only the channel count.
    const auto wavLayout = outFormat->getFormatName() == "WAV file" ? reader->getChannelLayout() : juce::AudioChannelSet();
    // JUCE's WAV and AIFF writers take each other's metadata (an AIFF's comments become a
    // WAV's notes) once it is marked as meant for them.
    auto metadata = reader->metadataValues;

    if (metadata.containsKey ("MetaDataSource"))
        metadata.set ("MetaDataSource", outFormat->getFormatName().upToFirstOccurrenceOf (" ", false, false));

    auto writer = makeWriter (*outFormat, stream, rate, channels, outBits, metadata, wavLayout);

    if (writer == nullptr)
        return failure ("cannot write " + out.getFullPathName() + ": " + outFormat->getFormatName() + " cannot hold "
                        + juce::String (outBits) + "-bit audio at " + juce::String (rate) + " Hz in " + juce::String (channels)
                        + (channels == 1 ? " channel" : " channels")
                        + (outBits > 24 ? juce::String ("; use --bits 24, or a .wav output for 32-bit float") : juce::String()));

    // Only a float output keeps samples beyond full scale; an integer one clips them.
    const bool clips = ! writer->isFloatingPoint();

    // The report and the plot follow the processor a step of about 1 ms at a time, read from
    // its sample log; it runs in blocks of whole steps, about 512 samples.
    const int step = juce::jmax (1, (int) (rate / 1000.0));
    const int stepsPerBlock = juce::jmax (1, 512 / step);
    const int block = step * stepsPerBlock;
    constexpr int chunk = 32768;
    // Only a WAV file's own speaker mask, one speaker a channel, and an Opus file's channel
    // mapping say which channel is what: for other files JUCE guesses a layout from the
    // channel count, which would take the fourth of six channels for an LFE.
    const auto mask = wavChannelMask (in);
    const bool named = (mask != 0 && juce::BigInteger ((juce::int64) mask).countNumberOfSetBits() == channels)
                       || (reader->getFormatName() == "Opus file" && ! reader->getChannelLayout().isDiscreteLayout());
    const auto speakers = named ? reader->getChannelLayout() : juce::AudioChannelSet::discreteChannels (channels);
    const auto planned = planChannels (speakers, channels, options.channels, options.split);

    if (const auto* error = std::get_if<juce::String> (&planned))
        return failure (name + ": " + *error);

    const auto& plan = std::get<ChannelPlan> (planned);
    Voices voices (p, plan);
    voices.prepare (rate, block);

    if (! options.coldStart)
    {
        juce::AudioBuffer<float> opening (channels, (int) juce::jmin (length, (juce::int64) (kWarmStartSeconds * rate)));
        reader->read (&opening, 0, opening.getNumSamples(), 0, true, true);
        warmStart (voices, opening, rate);
    }

    const int latency = voices.list.front().processor->lookahead;

    RenderResult result;
    result.outputBits = outBits;
    result.sampleRate = rate;
    result.channels = channels;
    result.seconds = (double) length / rate;
    result.promisedSeconds = (double) reader->lengthInSamples / rate;
    result.endUnmarked = (reader->getFormatName() == "Ogg-Vorbis file" || reader->getFormatName() == "Opus file") && oggCutShort (in);
    result.trace.stepSeconds = step / rate;
    result.processedList = plan.processedChannels;
    result.linkedPair = channels == 2 && plan.isOneVoice();

    if (plan.passedText.isNotEmpty() || (options.split && channels == 2))
    {
        result.processedChannels = plan.processedText;
        result.passedChannels = plan.passedText;
    }

    // The trace is for a plot; a render without one leaves it empty.
    const auto traceSteps = options.trace ? (size_t) ((length + step - 1) / step) : 0;
    result.trace.level.assign (traceSteps, 0.0f);
    result.trace.low.assign (traceSteps, 0.0f);
    result.trace.cutDb.assign (traceSteps, 0.0f);

    juce::AudioBuffer<float> buffer (channels, chunk);
    const juce::ScopedNoDenormals noDenormals; // for the whole render, not block by block
    SerialWorker worker; // reads ahead and writes behind; outlives the two below
    BackgroundWriter output (*writer, channels, chunk, worker);
    BackgroundReader input (*reader, channels, chunk, length, worker);
    StepRunner steps { voices, result, step, block, latency, length, rate, options.trace };
    const auto total = length + latency; // the tail brings the last samples out of the look-ahead
    Correlation likeness;

    for (juce::int64 pos = 0; pos < total; pos += chunk)
    {
        if (cancel != nullptr && cancel->load())
            return failure ("interrupted: " + out.getFullPathName() + " was not written");

        const int n = (int) juce::jmin ((juce::int64) chunk, total - pos);

        if (! input.next (buffer))
            return failure ("cannot read " + name + ": the file is damaged");

        if (result.linkedPair && pos < length)
            likeness.add (buffer, (int) juce::jmin ((juce::int64) n, length - pos));

        steps.run (buffer, pos, n);

        // Drop the look-ahead's worth of head: output sample i is input sample i.
        const auto firstKept = juce::jmax ((juce::int64) 0, latency - pos);

        if (firstKept < n)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const float magnitude = buffer.getMagnitude (ch, (int) firstKept, n - (int) firstKept);
                result.peak = juce::jmax (result.peak, magnitude);

                // Counted sample by sample only in the rare chunk that goes beyond full scale.
                if (clips && magnitude > 1.0f)
                {
                    const float* x = buffer.getReadPointer (ch);
                    result.clippedSamples += std::count_if (x + firstKept, x + n, [] (float v) { return std::abs (v) > 1.0f; });
                }
            }

            output.write (buffer, (int) firstKept, n - (int) firstKept);
        }

        framesDone += juce::jmin ((juce::int64) n, juce::jmax ((juce::int64) 0, length - pos));
    }

    result.correlation = likeness.value();

    for (auto& v : voices.list)
    {
        v.tracker.close (result.seconds);
        result.bursts.insert (result.bursts.end(), v.tracker.bursts.begin(), v.tracker.bursts.end());
    }

    // One list in time order; at the same moment, by channel.
    std::stable_sort (result.bursts.begin(), result.bursts.end(),
                      [] (const Burst& a, const Burst& b) { return a.start < b.start; });

    if (! output.finish())
        return failure ("cannot write " + out.getFullPathName() + ": the disk may be full");

    writer.reset(); // flushes and closes the temporary file

    if (temp != nullptr && outFormat->getFormatName() == "WAV file"
        && ! (carryIxml (in, temp->getFile()) && dropInventedChunks (in, temp->getFile())))
        return failure ("cannot write " + out.getFullPathName());

    if (temp != nullptr && outFormat->getFormatName() == "WAV file" && outBits == 32
        && ! completeFloatFormatChunk (temp->getFile()))
        return failure ("cannot write " + out.getFullPathName());

    if (temp != nullptr && ! temp->overwriteTargetFileWithTemporary())
        return failure ("cannot write " + out.getFullPathName());

    for (const auto& b : result.bursts)
        result.largestCutDb = juce::jmax (result.largestCutDb, b.maxCutDb);

    return result;
}
} // namespace app
