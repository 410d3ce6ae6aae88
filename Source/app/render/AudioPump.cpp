// The audio pumped through a file's voices into the writer, a slice at a time, with the
// peak, clipping and the stereo correlation measured on the way.
#include "app/render/AudioPump.h"
#include "app/render/BackgroundReader.h"
#include "app/render/BackgroundWriter.h"
#include "app/render/DcOffset.h"
#include "app/render/SerialWorker.h"
#include "app/render/WarmStart.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace app
{
namespace
{
/** How alike a stereo file's two channels are: their normalised correlation over the file. */
struct Correlation
{
    void add (const juce::AudioBuffer<float>& buffer, int n)
    {
        const float* l = buffer.getReadPointer (0);
        const float* r = buffer.getReadPointer (1);

        // Eight float sums of each product side by side, which the compiler runs in vector
        // lanes, added into the doubles every 1024 frames.
        for (int from = 0; from < n; from += 1024)
        {
            const int to = std::min (n, from + 1024);
            float lr[8] {}, ll[8] {}, rr[8] {};
            int i = from;

            for (; i + 8 <= to; i += 8)
                for (int k = 0; k < 8; ++k)
                {
                    lr[k] += l[i + k] * r[i + k];
                    ll[k] += l[i + k] * l[i + k];
                    rr[k] += r[i + k] * r[i + k];
                }

            for (; i < to; ++i)
            {
                lr[0] += l[i] * r[i];
                ll[0] += l[i] * l[i];
                rr[0] += r[i] * r[i];
            }

            for (int k = 0; k < 8; ++k)
            {
                both += (double) lr[k];
                left += (double) ll[k];
                right += (double) rr[k];
            }
        }
    }

    /** 1 when either side is silent, or so far below the other that it holds no voice (dither,
        a dead input: 50 dB down): nothing tells two voices apart. */
    double value() const
    {
        constexpr double kNoVoiceBelow = 1.0e-5; // an energy ratio: 50 dB
        return left > right * kNoVoiceBelow && right > left * kNoVoiceBelow ? both / std::sqrt (left * right) : 1.0;
    }

    double both = 0.0, left = 0.0, right = 0.0;
};

/** The file's first slices, read to start its voices warm, and given back one by one. */
struct HeldOpening
{
    /** Reads the first slice here, at once: there is nothing to do until it is read. */
    bool readFirst (juce::AudioFormatReader& reader, int channels, juce::int64 length)
    {
        return BackgroundReader::read (reader, slices.emplace_back (channels, Steps::slice), 0, length);
    }

    /** Hears the slices that hold the opening, the others read through `input` (which reads
        the next while one is heard), and starts the engines warm. False when the file cannot
        be read. */
    bool startWarm (BackgroundReader& input, Engines& engines, double rate)
    {
        constexpr int slice = Steps::slice;
        WarmStart warm (engines, rate);
        const bool removing = ! engines.removedOffsets.empty();
        juce::AudioBuffer<float> scratch;

        for (int got = 0; got < warm.frames(); got += slice)
        {
            if (got > 0 && ! input.next (slices.emplace_back (slices.front().getNumChannels(), slice)))
                return false;

            const int n = juce::jmin (slice, warm.frames() - got);

            if (removing)
            {
                scratch.makeCopyOf (slices.back(), true);
                removeOffsets (scratch, n, engines.removedOffsets);
            }

            warm.hear (removing ? scratch : slices.back(), n);
        }

        warm.prime();
        return true;
    }

    /** The next held slice, swapped into `buffer`; false when none is left. */
    bool next (juce::AudioBuffer<float>& buffer)
    {
        if (slices.empty())
            return false;

        std::swap (buffer, slices.front());
        slices.pop_front();
        return true;
    }

    std::deque<juce::AudioBuffer<float>> slices;
};

/** Runs the slices of a file through its voices in blocks of whole steps and follows them
    a step at a time: the engines' bursts, and the plot's trace. */
struct StepRunner
{
    StepRunner (Engines& v, RenderResult& r, int stepLength, int blockLength, int latencySamples, juce::int64 frames,
                double sampleRate, bool withTrace)
        : engines (v), result (r), step (stepLength), block (blockLength), latency (latencySamples), length (frames),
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

            for (auto& v : engines.list)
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

        for (auto& v : engines.list)
        {
            if (v.passesThrough)
                continue;

            const auto read = v.reader.step (from, len);
            low = juce::jmax (low, read.envLow);
            cutDb = juce::jmax (cutDb, read.cutDb);

            if (at < length)
                v.tracker.afterStep (read.began, read.cutDb, read.inBurst, (double) at / rate, (double) (at + len) / rate, read.envLow,
                                     read.envVoice);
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

    Engines& engines;
    RenderResult& result;
    const int step, block, latency;
    const juce::int64 length;
    const double rate;
    const bool trace;
    std::vector<float> peaks; // the input's, a step each
    juce::MidiBuffer midi;
};
} // namespace

/** The audio through the voices into the writer, a slice at a time, with the peak, the
    clipped samples and the stereo correlation measured on the way. */
juce::String pumpAudio (const Job& job, Engines& engines, juce::AudioFormatWriter& writer, const Steps& steps, RenderResult& result)
{
    const int channels = job.input.channels;
    const auto length = job.input.length;
    const int latency = engines.list.front().processor->lookahead;
    constexpr int slice = Steps::slice;
    // Only a float output keeps samples beyond full scale; an integer one clips them (a 32-bit
    // integer output is written as float first, and clipped when it is made integer).
    const bool clips = ! writer.isFloatingPoint() || job.output.integer32;

    juce::AudioBuffer<float> buffer (channels, slice);
    auto& worker = SerialWorker::ofThisThread(); // reads ahead and writes behind
    BackgroundWriter output (writer, channels, slice, worker);
    auto& reader = job.input.audio();
    const auto damaged = [&job] { return "cannot read " + job.input.file.getFullPathName() + ": the file is damaged"; };

    // The voices start warm from the file's first slices, read once: held here and then
    // processed as the others. The first is decoded as the worker decodes the others, with
    // denormals as they are: a lossy decoder's arithmetic may meet some.
    HeldOpening opening;
    const bool warm = ! job.options.coldStart && WarmStart::needed (length, job.input.rate);

    if (warm && ! opening.readFirst (reader, channels, length))
        return damaged();

    const juce::ScopedNoDenormals noDenormals; // for the whole render, not block by block
    BackgroundReader input (reader, channels, slice, length, worker, warm ? slice : 0);

    if (warm && ! opening.startWarm (input, engines, job.input.rate))
        return damaged();

    StepRunner runner { engines, result, steps.step, steps.block, latency, length, job.input.rate, job.options.trace };
    const auto total = length + latency; // the tail brings the last samples out of the look-ahead
    Correlation likeness;

    ChannelSums sums (channels); // the input's, for its DC offset

    for (juce::int64 pos = 0; pos < total; pos += slice)
    {
        if (job.cancel != nullptr && job.cancel->load())
            return "interrupted: " + job.output.file.getFullPathName() + " was not written";

        const int n = (int) juce::jmin ((juce::int64) slice, total - pos);

        if (! opening.next (buffer) && ! input.next (buffer))
            return damaged();

        // The file's own frames: the tail beyond it is silence that flushes the look-ahead.
        const int present = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, length - pos);

        sums.add (buffer, present);
        removeOffsets (buffer, present, engines.removedOffsets);

        // Measured as the engine hears the pair: an offset both sides share, once taken out,
        // no longer makes two voices look alike.
        if (result.linkedPair)
            likeness.add (buffer, present);

        runner.run (buffer, pos, n);

        // Drop the look-ahead's worth of head: output sample i is input sample i.
        const auto firstKept = juce::jmax ((juce::int64) 0, latency - pos);

        if (firstKept < n)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const float magnitude = buffer.getMagnitude (ch, (int) firstKept, n - (int) firstKept);
                result.peak = juce::jmax (result.peak, magnitude);

                // Counted sample by sample only in the rare slice that goes beyond full scale.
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
    result.inputPeak = sums.peak;
    describeOffset (sums.means (length), engines, result);

    if (! output.finish())
        return "cannot write " + job.output.file.getFullPathName() + ": the disk may be full";

    return {};
}

} // namespace app
