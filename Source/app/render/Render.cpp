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
#include "WriteThrough.h"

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
    return juce::Decibels::gainToDecibels (peak, -std::numeric_limits<float>::infinity());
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

namespace
{
/** An input file opened for reading, with what it really holds. */
struct Input
{
    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    int channels = 0;
    double rate = 0.0;
    juce::int64 length = 0; // the frames present, fewer than the header says in a cut file
};

/** Opens `input.file`; the error, if any, names it. */
juce::String openInput (Input& input)
{
    const auto& in = input.file;
    const auto name = in.getFullPathName();

    if (! in.existsAsFile())
        return "cannot read " + name + ": no such file";

    if (const auto reason = unreadFormat (in); reason.isNotEmpty())
        return "cannot read " + name + ": " + reason + "; convert it first, for example: ffmpeg -i \"" + in.getFileName()
               + "\" -c:a pcm_s24le \"" + in.getFileNameWithoutExtension() + ".wav\"";

    auto& reader = input.reader;
    reader.reset (formats().createReaderFor (in));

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
        return "cannot read " + name + ": not a WAV, AIFF, FLAC, Ogg Vorbis, Opus or MP3 file, or the file is damaged";

    input.channels = (int) reader->numChannels;
    input.rate = reader->sampleRate;
    input.length = framesPresent (*reader, in, mp3Skip);

    if (input.channels < 1 || input.channels > maxChannels)
        return name + " has " + juce::String (input.channels) + " channels: 1 to " + juce::String (maxChannels) + " are supported";

    if (input.rate < 8000.0 || input.rate > 768000.0)
        return name + " has a sample rate of " + juce::String (input.rate) + " Hz: 8 to 768 kHz are supported";

    if (input.length <= 0)
        return name + " holds no audio";

    return {};
}

/** What the output will be. */
struct OutputSpec
{
    juce::File file;
    juce::AudioFormat* format = nullptr;
    int bits = 0;
    juce::AudioChannelSet layout; // empty: the channel count alone
    juce::StringPairArray metadata;

    bool isWav() const { return format->getFormatName() == "WAV file"; }
};

/** The output's format from its name (an analysis's is a WAV that nothing is written to),
    its depth, its speaker layout and the metadata carried into it. */
juce::String chooseOutput (const Input& input, const RenderOptions& options, OutputSpec& spec)
{
    const auto& out = spec.file;
    spec.format = options.analyzeOnly ? formats().findFormatForFileExtension ("wav")
                  : out.hasFileExtension ("wav;aif;aiff;flac") ? formats().findFormatForFileExtension (out.getFileExtension())
                                                               : nullptr;

    if (spec.format == nullptr)
        return "cannot write " + out.getFullPathName() + ": use .wav, .aiff or .flac";

    const auto& reader = *input.reader;
    spec.bits = options.bits > 0 ? options.bits : isLossy (reader) ? 24 : (int) reader.bitsPerSample;
    // A WAV output keeps the input's speaker layout (or its discrete channels); the other
    // formats know only the channel count.
    spec.layout = spec.isWav() ? input.reader->getChannelLayout() : juce::AudioChannelSet();
    // JUCE's WAV and AIFF writers take each other's metadata (an AIFF's comments become a
    // WAV's notes) once it is marked as meant for them.
    spec.metadata = reader.metadataValues;

    if (spec.metadata.containsKey ("MetaDataSource"))
        spec.metadata.set ("MetaDataSource", spec.format->getFormatName().upToFirstOccurrenceOf (" ", false, false));

    return {};
}

/** Which channel is which speaker. Only a WAV file's own speaker mask, one speaker a
    channel, and an Opus file's channel mapping say so: for other files JUCE guesses a layout
    from the channel count, which would take the fourth of six channels for an LFE. */
juce::AudioChannelSet speakersOf (Input& input)
{
    auto& reader = *input.reader;
    const auto mask = wavChannelMask (input.file);
    const bool named = (mask != 0 && juce::BigInteger ((juce::int64) mask).countNumberOfSetBits() == input.channels)
                       || (reader.getFormatName() == "Opus file" && ! reader.getChannelLayout().isDiscreteLayout());
    return named ? reader.getChannelLayout() : juce::AudioChannelSet::discreteChannels (input.channels);
}

/** The render's steps of about 1 ms, which the report and the plot follow, read from the
    processors' sample logs; the processors run in blocks of whole steps, about 512 samples,
    over chunks read and written in the background. */
struct Steps
{
    explicit Steps (double rate) : step (juce::jmax (1, (int) (rate / 1000.0))), block (step * juce::jmax (1, 512 / step)) {}

    const int step, block;
    static constexpr int chunk = 32768;
};

/** The result's description of the file and the channel plan, before any audio. */
RenderResult describe (Input& input, const OutputSpec& spec, const ChannelPlan& plan, const RenderOptions& options, const Steps& steps)
{
    const auto& reader = *input.reader;
    RenderResult result;
    result.outputBits = spec.bits;
    result.sampleRate = input.rate;
    result.channels = input.channels;
    result.seconds = (double) input.length / input.rate;
    result.promisedSeconds = (double) reader.lengthInSamples / input.rate;
    result.endUnmarked = (reader.getFormatName() == "Ogg-Vorbis file" || reader.getFormatName() == "Opus file") && oggCutShort (input.file);
    result.trace.stepSeconds = steps.step / input.rate;
    result.processedList = plan.processedChannels;
    result.linkedPair = input.channels == 2 && plan.isOneVoice();

    if (plan.passedText.isNotEmpty() || (options.split && input.channels == 2))
    {
        result.processedChannels = plan.processedText;
        result.passedChannels = plan.passedText;
    }

    // The trace is for a plot; a render without one leaves it empty.
    const auto traceSteps = options.trace ? (size_t) ((input.length + steps.step - 1) / steps.step) : 0;
    result.trace.level.assign (traceSteps, 0.0f);
    result.trace.low.assign (traceSteps, 0.0f);
    result.trace.cutDb.assign (traceSteps, 0.0f);
    return result;
}

/** Everything a render needs besides its audio. */
struct Job
{
    Input& input;
    const OutputSpec& output;
    const RenderOptions& options;
    std::atomic<juce::int64>& framesDone;
    const std::atomic<bool>* cancel;
};

/** The audio through the voices into the writer, a chunk at a time, with the peak, the
    clipped samples and the stereo correlation measured on the way. */
juce::String pumpAudio (const Job& job, Voices& voices, juce::AudioFormatWriter& writer, const Steps& steps, RenderResult& result)
{
    const int channels = job.input.channels;
    const auto length = job.input.length;
    const int latency = voices.list.front().processor->lookahead;
    constexpr int chunk = Steps::chunk;
    // Only a float output keeps samples beyond full scale; an integer one clips them.
    const bool clips = ! writer.isFloatingPoint();

    juce::AudioBuffer<float> buffer (channels, chunk);
    const juce::ScopedNoDenormals noDenormals; // for the whole render, not block by block
    SerialWorker worker; // reads ahead and writes behind; outlives the two below
    BackgroundWriter output (writer, channels, chunk, worker);
    BackgroundReader input (*job.input.reader, channels, chunk, length, worker);
    StepRunner runner { voices, result, steps.step, steps.block, latency, length, job.input.rate, job.options.trace };
    const auto total = length + latency; // the tail brings the last samples out of the look-ahead
    Correlation likeness;

    for (juce::int64 pos = 0; pos < total; pos += chunk)
    {
        if (job.cancel != nullptr && job.cancel->load())
            return "interrupted: " + job.output.file.getFullPathName() + " was not written";

        const int n = (int) juce::jmin ((juce::int64) chunk, total - pos);

        if (! input.next (buffer))
            return "cannot read " + job.input.file.getFullPathName() + ": the file is damaged";

        if (result.linkedPair && pos < length)
            likeness.add (buffer, (int) juce::jmin ((juce::int64) n, length - pos));

        runner.run (buffer, pos, n);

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

        job.framesDone += juce::jmin ((juce::int64) n, juce::jmax ((juce::int64) 0, length - pos));
    }

    result.correlation = likeness.value();

    if (! output.finish())
        return "cannot write " + job.output.file.getFullPathName() + ": the disk may be full";

    return {};
}

/** The voices' bursts in one list in time order (at the same moment, by channel), and the
    largest cut among them. */
void collectBursts (Voices& voices, RenderResult& result)
{
    for (auto& v : voices.list)
    {
        v.tracker.close (result.seconds);
        result.bursts.insert (result.bursts.end(), v.tracker.bursts.begin(), v.tracker.bursts.end());
    }

    std::stable_sort (result.bursts.begin(), result.bursts.end(), [] (const Burst& a, const Burst& b) { return a.start < b.start; });

    for (const auto& b : result.bursts)
        result.largestCutDb = juce::jmax (result.largestCutDb, b.maxCutDb);
}

/** The whole render of the job's input into `stream`: the writer, the voices of the channel
    plan, started warm, and the audio. The writer is closed when it returns. */
juce::String render (PlosiveProcessor& p, const Job& job, std::unique_ptr<juce::OutputStream> stream, RenderResult& result)
{
    const auto& input = job.input;
    const auto& spec = job.output;
    const auto writer = makeWriter (*spec.format, stream, input.rate, input.channels, spec.bits, spec.metadata, spec.layout);

    if (writer == nullptr)
        return "cannot write " + spec.file.getFullPathName() + ": " + spec.format->getFormatName() + " cannot hold "
               + juce::String (spec.bits) + "-bit audio at " + juce::String (input.rate) + " Hz in " + juce::String (input.channels)
               + (input.channels == 1 ? " channel" : " channels")
               + (spec.bits > 24 ? juce::String ("; use --bits 24, or a .wav output for 32-bit float") : juce::String());

    const auto planned = planChannels (speakersOf (job.input), input.channels, job.options.channels, job.options.split);

    if (const auto* error = std::get_if<juce::String> (&planned))
        return input.file.getFullPathName() + ": " + *error;

    const auto& plan = std::get<ChannelPlan> (planned);
    const Steps steps (input.rate);
    Voices voices (p, plan);
    voices.prepare (input.rate, steps.block);

    if (! job.options.coldStart)
    {
        juce::AudioBuffer<float> opening (input.channels, (int) juce::jmin (input.length, (juce::int64) (kWarmStartSeconds * input.rate)));
        input.reader->read (&opening, 0, opening.getNumSamples(), 0, true, true);
        warmStart (voices, opening, input.rate);
    }

    result = describe (job.input, spec, plan, job.options, steps);

    if (const auto error = pumpAudio (job, voices, *writer, steps, result); error.isNotEmpty())
        return error;

    collectBursts (voices, result);
    return {};
}

/** A WAV output's chunks as they should be: the input's iXML carried over, no chunk the
    input lacked, a float format chunk with its extension. */
bool finishWavChunks (const juce::File& in, const juce::File& wav, int bits)
{
    return carryIxml (in, wav) && dropInventedChunks (in, wav) && (bits != 32 || completeFloatFormatChunk (wav));
}
} // namespace

RenderResult renderFile (PlosiveProcessor& p, const juce::File& in, const juce::File& out, std::atomic<juce::int64>& framesDone,
                         const std::atomic<bool>* cancel, RenderOptions options)
{
    Input input;
    input.file = in;
    OutputSpec spec;
    spec.file = out;

    if (auto error = openInput (input); error.isNotEmpty())
        return failure (error);

    if (auto error = chooseOutput (input, options, spec); error.isNotEmpty())
        return failure (error);

    const Job job { input, spec, options, framesDone, cancel };
    RenderResult result;

    if (options.analyzeOnly)
    {
        const auto error = render (p, job, std::make_unique<DiscardingStream>(), result);
        return error.isEmpty() ? result : failure (error);
    }

    const auto name = out.getFullPathName();

    if (! makeFolder (out.getParentDirectory()))
        return failure ("cannot write " + name + ": cannot create its folder");

    juce::String error;
    const bool written = writeThroughTemporary (out, [&] (const juce::File& temp)
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp);

        if (! stream->openedOk())
            error = "cannot write " + name + ": " + stream->getStatus().getErrorMessage();
        else if (error = render (p, job, std::move (stream), result); error.isEmpty() && spec.isWav()
                 && ! finishWavChunks (in, temp, spec.bits))
            error = "cannot write " + name;

        return error.isEmpty();
    });

    if (! written)
        return failure (error.isNotEmpty() ? error : "cannot write " + name);

    return result;
}
} // namespace app
