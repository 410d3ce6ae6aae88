/*
 * Tests the offline rendering of audio files: app::renderFile takes a PlosiveProcessor, an input
 * and an output file, and its result and the written file are checked against audio computed here.
 * Most tests follow one path: synthesise or damage an input in a TempDir, render it, read both
 * files back and compare samples, lengths, bursts or chunks. The reference is either the bare
 * all-pass (allPassed) or the engine driven block by block (engineOutput), so a difference points
 * at the renderer and not at the detector. Settings have to be on the processor before renderFile
 * is called, through applySettings or setPlain. Some tests start sox, lame, ffmpeg or oggenc and
 * fail where the tool is not installed.
 */
#include "app/AppFixture.h"
#include "engine/BandFilters.h"
#include "app/formats/MakeWriter.h"
#include "app/formats/Mp3Gapless.h"
#include "app/render/Render.h"
#include "TestSupport.h"
#include "app/formats/WavChunks.h"

#include <gtest/gtest.h>

namespace
{
using namespace appfixture;

// What the renderer should give when nothing is cut: the input through one all-pass at the split
// frequency, because splitting into bands and adding them up again still turns the phase. The
// filter starts from zero state, so the result lines up with a render from the file's first
// sample.
std::vector<float> allPassed (const std::vector<float>& x, double rate, float freq)
{
    // make takes the rate as a float, while the callers hold it as a double.
    juce::dsp::IIR::Filter<float> ap (bandfilters::make (bandfilters::Response::allPass, (float) rate, freq));
    ap.reset();
    std::vector<float> y (x.size());

    for (size_t i = 0; i < x.size(); ++i)
        y[i] = ap.processSample (x[i]);

    return y;
}

// The audio below `freq`, through the same low-pass twice, which doubles the attenuation in dB at
// every frequency. That keeps the voice above the split from leaking into the energy measured on
// the low band.
std::vector<float> lowBand (const std::vector<float>& x, double rate, float freq)
{
    const auto coefficients = bandfilters::make (bandfilters::Response::lowPass, (float) rate, freq);
    // Both filters share one set of coefficients, but each keeps a state of its own; one filter
    // run for both stages would mix the two.
    juce::dsp::IIR::Filter<float> a (coefficients), b (coefficients);
    a.reset();
    b.reset();
    std::vector<float> y (x.size());

    for (size_t i = 0; i < x.size(); ++i)
        y[i] = b.processSample (a.processSample (x[i]));

    return y;
}

// Sum of squares over [from, to). `to` is held to the vector's end, so a range that runs past the
// audio is shortened, and one that starts beyond it gives 0.
double energy (const std::vector<float>& x, size_t from, size_t to)
{
    // Summed in double: tens of thousands of small squares added up in a float would lose their
    // low digits.
    double sum = 0.0;

    for (size_t i = from; i < std::min (to, x.size()); ++i)
        sum += (double) x[i] * x[i];

    return sum;
}

// A labelled pop of the demo recording, in seconds from its start.
struct Label
{
    double start, end;
};

// Reads the label file, a pop to a line with tabs between the fields. The start is the text before
// the first tab, and the end is the number that begins after it, so further fields are ignored:
// "1.50<tab>1.58<tab>p" gives 1.5 and 1.58. A file that can't be read gives an empty list, which
// the calling test has to rule out.
std::vector<Label> demoLabels()
{
    std::vector<Label> labels;
    juce::StringArray lines;
    lines.addLines (juce::File (DABRELLE_DEMO_DIR).getChildFile ("demo_labels.txt").loadFileAsString());

    for (const auto& line : lines)
        if (line.isNotEmpty())
            labels.push_back ({ line.upToFirstOccurrenceOf ("\t", false, false).getDoubleValue(),
                                line.fromFirstOccurrenceOf ("\t", false, false).getDoubleValue() });

    return labels;
}
} // namespace

TEST (Renderer, RoundTripKeepsFormatLengthAndAlignment)
{
    // `lsb` is one quantisation step of the format, 2^-15 for 16 bits and 2^-23 for 24. The 32-bit
    // file holds floats and has no fixed step, so a figure near float precision stands in its
    // place.
    struct Case { const char* name; double rate; int channels; int bits; double lsb; };
    const Case cases[] = { { "clip.wav", 44100.0, 2, 16, 1.0 / 32768.0 },
                           { "clip.flac", 48000.0, 1, 24, 1.0 / 8388608.0 },
                           { "clip.aiff", 96000.0, 2, 24, 1.0 / 8388608.0 },
                           { "clip32.wav", 48000.0, 1, 32, 1.0e-7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempDir tmp;
        const auto in = tmp.dir.getChildFile (c.name);
        const auto out = tmp.dir.getChildFile (juce::String ("out_") + c.name);
        const auto x = testsupport::voiceWithPops (c.rate, 0.7, { 0.2, 0.45 }, 0.4f, 0.05f);
        // The same voice goes into each channel, so the burst count below stays 2 only if pops at
        // the same moment in two channels are reported once.
        writeAudio (in, std::vector<std::vector<float>> ((size_t) c.channels, x), c.rate, c.bits);

        PlosiveProcessor p;
        app::Settings settings;
        // With no amount nothing is cut, and the split's all-pass is the one change left.
        // Detection still runs, which is why two bursts are expected further down.
        settings["amount"] = 0.0f;
        ASSERT_EQ (app::applySettings (p, settings), "");
        std::atomic<juce::int64> frames { 0 };
        const auto result = app::renderFile (p, in, out, frames);
        ASSERT_EQ (result.error, "");
        // The progress counter has to end on the file's own length, without the extra frames that
        // flush the look-ahead.
        EXPECT_EQ (frames.load(), (juce::int64) x.size());
        EXPECT_EQ (result.bursts.size(), 2u);

        const auto input = readAudio (in);
        const auto output = readAudio (out);
        EXPECT_EQ (output.format, input.format);
        EXPECT_EQ (output.sampleRate, c.rate);
        EXPECT_EQ (output.bits, c.bits);
        ASSERT_EQ (output.channels.size(), (size_t) c.channels);

        for (size_t ch = 0; ch < output.channels.size(); ++ch)
        {
            // Has to stop the test on a mismatch, as the loop below indexes the output by the
            // source's length.
            ASSERT_EQ (output.channels[ch].size(), x.size());
            // Computed from the input as read back, not from x, so the rounding done when the
            // input was written does not count as an error. The 150 Hz is the split frequency in
            // force when the settings leave it alone.
            const auto expected = allPassed (input.channels[ch], c.rate, 150.0f);

            // Two steps of the format and a little for float arithmetic: at 16 bits 2/32768 +
            // 0.000001, about 0.000062. An output shifted by a single sample would go well beyond
            // that.
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_NEAR (output.channels[ch][i], expected[i], 2.0 * c.lsb + 1.0e-6) << "sample " << i;
        }

        // A finished render leaves no temporary file beside its output.
        EXPECT_FALSE (tmp.dir.findChildFiles (juce::File::findFiles, false, "*.tmp").size() > 0);
    }
}

TEST (Renderer, DemoPopsAreFoundAndCut)
{
    TempDir tmp;
    const auto in = juce::File (DABRELLE_DEMO_DIR).getChildFile ("demo.wav");
    const auto out = tmp.dir.getChildFile ("demo_out.wav");

    PlosiveProcessor p;
    ASSERT_EQ (app::applySettings (p, {}), "");
    std::atomic<juce::int64> frames { 0 };
    const auto result = app::renderFile (p, in, out, frames);
    ASSERT_EQ (result.error, "");

    const auto labels = demoLabels();
    // Without this, a label file that is missing or empty would let the loop below pass with
    // nothing checked.
    ASSERT_GE (labels.size(), 5u);

    for (const auto& label : labels)
    {
        // Two intervals overlap when each starts before the other ends; the label is widened by 10
        // ms on both sides. For a label of 1.00 to 1.08 s, a burst from 1.085 to 1.12 s still
        // counts, as 1.085 < 1.09 and 1.12 > 0.99.
        const bool found = std::any_of (result.bursts.begin(), result.bursts.end(), [&] (const app::Burst& b)
                                        { return b.start < label.end + 0.01 && b.end > label.start - 0.01; });
        EXPECT_TRUE (found) << "pop at " << label.start << " s";
    }

    // A few detections beyond the labels are tolerated, up to three; more would mean the detector
    // cuts into ordinary speech.
    EXPECT_LE (result.bursts.size(), labels.size() + 3);

    // Below the split frequency, inside each found pop, the output holds much less energy.
    const auto input = readAudio (in).channels[0];
    const auto output = readAudio (out).channels[0];
    // The rate is written out here and in the index arithmetic below, so the demo recording has to
    // stay at 48 kHz.
    const auto lowIn = lowBand (input, 48000.0, 150.0f), lowOut = lowBand (output, 48000.0, 150.0f);
    double sumDrop = 0.0;

    for (const auto& b : result.bursts)
    {
        // Seconds to sample indices: a burst that starts at 1.5 s begins at sample 72,000.
        const auto from = (size_t) (b.start * 48000.0), to = (size_t) (b.end * 48000.0);
        // Positive when the output holds less. A drop of 6 dB leaves about a quarter of the low
        // band's energy, and 12 dB about a sixteenth.
        const double drop = 10.0 * std::log10 (energy (lowIn, from, to) / energy (lowOut, from, to));
        EXPECT_GE (drop, 6.0) << "pop at " << b.start << " s";
        sumDrop += drop;
    }

    // The mean is taken over the drops in dB, so one very deep cut can raise it; the floor of 6 dB
    // on each burst above guards against that.
    EXPECT_GE (sumDrop / (double) result.bursts.size(), 12.0);
}

TEST (Renderer, StateFileSettingsApply)
{
    TempDir tmp;
    PlosiveProcessor source;
    testsupport::setPlain (source, "amount", 0.0f);
    // Away from the 150 Hz that applies when the frequency is not set, so reading 230 back proves
    // that the state was loaded.
    testsupport::setPlain (source, "freq", 230.0f);
    juce::MemoryBlock block;
    source.getStateInformation (block);
    const auto stateFile = tmp.dir.getChildFile ("setting.vxstate");
    stateFile.replaceWithData (block.getData(), block.getSize());

    PlosiveProcessor p;
    app::Settings settings;
    // The state and the single values travel in one Settings object. "amount" and "freq" come from
    // the file, and "sens" from the value set on the next line.
    settings.state = stateFile;
    settings["sens"] = 80.0f; // explicit values win over the state's
    ASSERT_EQ (app::applySettings (p, settings), "");
    EXPECT_EQ (testsupport::plain (p, "amount"), 0.0f);
    EXPECT_EQ (testsupport::plain (p, "freq"), 230.0f);
    EXPECT_EQ (testsupport::plain (p, "sens"), 80.0f);

    stateFile.replaceWithText ("not a state");
    // A fresh processor, so nothing that the valid state left in p can play a part in the refusal.
    PlosiveProcessor q;
    EXPECT_TRUE (app::applySettings (q, settings).contains ("is not a saved Dabrelle state"));
}

namespace
{
/** The engine's own float output for a file, as the renderer must produce it: the audio read
    back, processed in the renderer's 1 ms blocks, and moved back by the look-ahead. */
/** A WAV file's speaker mask, 0 when it names no speakers (or is no WAV file). */
juce::uint32 channelMaskOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* begin = static_cast<const char*> (bytes.getData());
    // The format chunk stands near the front of the file, so 200 bytes are enough, and a chance
    // match in the audio further on is left out.
    const auto* end = begin + std::min ((size_t) 200, bytes.getSize());
    const auto* fmt = std::search (begin, end, "fmt ", &"fmt "[4]);

    // A tag that was not found leaves fmt at the end, so the bounds test fails first and the size
    // is not read. The 32 bytes are the tag and size (8) and the body up to the end of the mask
    // (24). A body shorter than 40 bytes is not the extensible form, which is the one with a mask.
    if (fmt + 8 + 24 > end || juce::ByteOrder::littleEndianInt (fmt + 4) < 40)
        return 0;

    // In the extensible body the mask follows 16 bytes of plain format fields, the extension's
    // size (2) and the valid bits (2), hence offset 20.
    return juce::ByteOrder::littleEndianInt (fmt + 8 + 20);
}

// The reference for the renderer's tests: a fresh processor fed directly, with no file writing or
// rounding in between. Its output has the input's length and can go beyond full scale. Settings
// that are refused give an empty result, and `in` needs at least one channel.
std::vector<std::vector<float>> engineOutput (const Audio& in, const app::Settings& settings = {})
{
    PlosiveProcessor p;

    if (app::applySettings (p, settings).isNotEmpty())
        return {};

    // One millisecond in whole samples, rounded down: 48 at 48 kHz, 44 at 44.1 kHz.
    const int step = (int) (in.sampleRate / 1000.0);
    p.setPlayConfigDetails ((int) in.channels.size(), (int) in.channels.size(), in.sampleRate, step);
    p.prepareToPlay (in.sampleRate, step);
    const auto length = in.channels[0].size();
    auto padded = in.channels;

    // The engine answers `lookahead` samples late. Without zeros after the audio its last samples
    // would still be inside the engine when the input ends.
    for (auto& ch : padded)
        ch.resize (length + (size_t) p.lookahead, 0.0f);

    auto out = testsupport::process (p, padded, step);

    // Drops the delay from the front. With N samples in, N + lookahead went through the engine,
    // and N are left, each at its source's position.
    for (auto& ch : out)
        ch.erase (ch.begin(), ch.begin() + p.lookahead);

    return out;
}
} // namespace

TEST (Renderer, ABypassedRenderOfAnIntegerFileEqualsItsInput)
{
    // Files as sox writes them: a tone near full scale, and a square at full scale both ways.
    struct Case { const char* name; int bits; const char* synth; };
    // The squares sit on both ends of the integer range, for 16 bits -32768 and 32767. A scaling
    // between integers and floats that differs by one step on the way in and out shows there
    // first.
    const Case cases[] = {
        { "tone16.wav", 16, "sine 440 vol 0.97" },  { "tone24.wav", 24, "sine 440 vol 0.97" },
        { "square16.aiff", 16, "square 60" },      { "square24.flac", 24, "square 60" },
        { "tone24.aiff", 24, "sine 97 vol 0.99" },  { "square16.flac", 16, "square 60" },
    };

    TempDir tmp;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = tmp.dir.getChildFile (c.name);
        juce::StringArray command { "sox", "-q", "-n", "-r", "48000", "-c", "2", "-b", juce::String (c.bits), in.getFullPathName(), "synth", "0.5" };
        // Splits the synth text at its spaces, so "sine 440 vol 0.97" reaches sox as four
        // arguments and not as one.
        command.addTokens (c.synth, false);
        juce::ChildProcess sox;
        ASSERT_TRUE (sox.start (command)) << "sox is installed by scripts/deps.sh";
        sox.waitForProcessToFinish (60000);
        ASSERT_EQ (sox.getExitCode(), 0u);

        const auto input = readAudio (in);
        // Makes sure that sox wrote the depth asked for; at another depth the comparison would
        // test a different case.
        ASSERT_EQ (input.bits, c.bits);

        for (const bool bypass : { true, false })
        {
            PlosiveProcessor p;
            // Set directly on the processor; the render then takes it from there, with no Settings
            // object involved.
            testsupport::setPlain (p, "bypass", bypass ? 1.0f : 0.0f);
            std::atomic<juce::int64> frames { 0 };
            const auto out = tmp.dir.getChildFile (juce::String (bypass ? "bypassed-" : "active-") + c.name);
            ASSERT_EQ (app::renderFile (p, in, out, frames).error, "");

            const auto output = readAudio (out);
            ASSERT_EQ (output.bits, c.bits);
            ASSERT_EQ (output.channels.size(), input.channels.size());
            size_t differing = 0;
            float peak = 0.0f;

            for (size_t ch = 0; ch < input.channels.size(); ++ch)
            {
                ASSERT_EQ (output.channels[ch].size(), input.channels[ch].size());

                for (size_t i = 0; i < input.channels[ch].size(); ++i)
                {
                    // An exact comparison with no tolerance: one sample that is off by one step
                    // already counts.
                    differing += std::equal_to<float>() (output.channels[ch][i], input.channels[ch][i]) ? 0u : 1u;
                    peak = std::max (peak, std::abs (input.channels[ch][i]));
                }
            }

            // Bypassed, a null test; processing (whose all-pass moves the samples) must differ,
            // or the bypassed case would prove nothing.
            if (bypass)
                EXPECT_EQ (differing, 0u) << "peak " << peak;
            else
                EXPECT_GT (differing, 0u);
        }
    }
}

TEST (Renderer, ClippingIsCountedExactlyAndFloatKeepsEverything)
{
    // Speech normalised to -0.01 dBFS: the split's all-pass raises its peaks to +1.7 dBFS.
    TempDir tmp;
    const auto demo = readAudio (juce::File (DABRELLE_TEST_DATA_DIR).getChildFile ("speech/german.flac"));
    auto speech = demo.channels[0];
    // max_element compares magnitudes but returns the sample with its sign, so abs is needed once
    // more on the result.
    const float peakIn = std::abs (*std::max_element (speech.begin(), speech.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));

    for (auto& v : speech)
        v *= 0.99885f / peakIn; // -0.01 dBFS

    // `asked` is the output depth requested, with 0 to keep the file's own. Clipping depends on
    // the output's depth alone: a 16-bit file written as 32-bit float keeps its peaks, and a float
    // file written at 24 bits loses them.
    struct Case { int fileBits, asked; bool clips; };
    const Case cases[] = { { 16, 0, true }, { 24, 0, true }, { 32, 0, false }, { 16, 32, false }, { 32, 24, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileBits) + "-bit file, --bits " + juce::String (c.asked));
        const auto in = tmp.dir.getChildFile ("speech" + juce::String (c.fileBits) + ".wav");
        writeAudio (in, { speech }, demo.sampleRate, c.fileBits);

        // Expected, from the engine itself on the audio as the file holds it.
        const auto expected = engineOutput (readAudio (in));
        float peak = 0.0f;
        // Counts samples strictly beyond full scale, over every channel; a sample of exactly 1.0
        // fits and is not counted.
        juce::int64 beyond = 0;

        for (const auto& ch : expected)
            for (const float v : ch)
            {
                peak = std::max (peak, std::abs (v));
                beyond += std::abs (v) > 1.0f ? 1 : 0;
            }

        ASSERT_GT (peak, 1.0f); // the case is real: the processed speech goes beyond full scale
        ASSERT_GT (beyond, 0);

        PlosiveProcessor p;
        std::atomic<juce::int64> frames { 0 };
        const auto out = tmp.dir.getChildFile ("out.wav");
        const auto result = app::renderFile (p, in, out, frames, nullptr, { c.asked, false, true, {}, false, false });
        ASSERT_EQ (result.error, "");

        // The reported peak is that of the processed audio before it is limited to the output's
        // range, so it is above 1 even where the file written clips. Exact equality holds because
        // the renderer and engineOutput do the same float arithmetic.
        EXPECT_EQ (result.peak, peak);
        // A float output reports 0 although samples beyond full scale exist, as none of them is
        // lost.
        EXPECT_EQ (result.clippedSamples, c.clips ? beyond : 0);
        EXPECT_EQ (result.outputBits, c.asked > 0 ? c.asked : c.fileBits);

        const auto written = readAudio (out);
        EXPECT_EQ (written.bits, result.outputBits);
        // The speech was written as a single channel, so channel 0 is the whole output.
        const float writtenPeak = std::abs (*std::max_element (written.channels[0].begin(), written.channels[0].end(),
                                                               [] (float a, float b) { return std::abs (a) < std::abs (b); }));

        if (c.clips)
            EXPECT_LE (writtenPeak, 1.0f);
        else
            EXPECT_EQ (writtenPeak, peak); // a float output keeps the peak as it is
    }
}

// The input's peak is its largest magnitude, whichever the loudest sample's sign and wherever
// it falls in a read (its last frames are not a whole number of eights).
TEST (Renderer, TheInputPeakIsTheLargestMagnitudeOfAnyChannel)
{
    TempDir tmp;
    // 6000 groups of eight and three frames over, so the last frame, 48002, falls outside the
    // groups.
    constexpr size_t kFrames = 48003;

    struct Case
    {
        const char* name;
        size_t channel, at;
        float value;
    };

    // Channel 1 is otherwise the quieter one, so a peak taken from channel 0 alone would come out
    // near 0.3. The negative cases fail if the largest value is taken in place of the largest
    // magnitude.
    const Case cases[] = { { "negative, mid-file", 1, 20000, -0.8f },
                           { "negative, in the last frames", 0, kFrames - 1, -0.8f },
                           { "positive", 1, 20000, 0.8f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<std::vector<float>> audio (2, std::vector<float> (kFrames));

        for (size_t i = 0; i < kFrames; ++i)
        {
            // The background stays within 0.3 in channel 0 and 0.15 in channel 1, so the single
            // sample placed below is the loudest by far.
            audio[0][i] = 0.3f * std::sin (0.01f * (float) i);
            audio[1][i] = -0.5f * audio[0][i];
        }

        audio[c.channel][c.at] = c.value;
        const auto in = tmp.dir.getChildFile ("peak.wav");
        // A 32-bit float file holds 0.8f exactly, which allows the comparison for equality at the
        // end; 16 or 24 bits would round it.
        writeAudio (in, audio, 48000.0, 32);

        PlosiveProcessor p;
        std::atomic<juce::int64> frames { 0 };
        const auto result = app::renderFile (p, in, tmp.dir.getChildFile ("peak_out.wav"), frames);
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (result.inputPeak, 0.8f);
    }
}

TEST (Renderer, AFileCutShortIsRenderedToWhatItHolds)
{
    // JUCE's WAV and AIFF readers take the header's length and read silence past the end of a
    // cut file; the renderer renders the frames that are there, and says so.
    TempDir tmp;
    // `dataOffset` is the distance from the chunk's tag to its first sample. In a WAV that is the
    // tag and the size, 8 bytes; in an AIFF the sound chunk has two more 4-byte fields, its offset
    // and block size, which makes 16.
    struct Case { const char* name; int channels, bits; const char* dataTag; int dataOffset; };
    const Case cases[] = { { "cut16.wav", 1, 16, "data", 8 }, { "cut24.wav", 2, 24, "data", 8 }, { "cut32.wav", 2, 32, "data", 8 },
                           { "cut16.aiff", 2, 16, "SSND", 16 }, { "cut24.aiff", 1, 24, "SSND", 16 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto whole = tmp.dir.getChildFile (juce::String ("whole_") + c.name);
        // The first pop lies inside the part that is kept, and the second is cut off with the
        // rest.
        const auto x = testsupport::voiceWithPops (48000.0, 2.0, { 0.05, 1.5 }, 0.5f, 0.05f);
        writeAudio (whole, std::vector<std::vector<float>> ((size_t) c.channels, x), 48000.0, c.bits);

        // Cut to its first 30,000 bytes, as a copy that stopped.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        const auto cut = tmp.dir.getChildFile (c.name);
        ASSERT_TRUE (cut.replaceWithData (bytes.getData(), 30000));
        const auto* begin = static_cast<const char*> (bytes.getData());
        const auto tag = std::search (begin, begin + 200, c.dataTag, c.dataTag + 4);
        const auto dataStart = (int) (tag - begin) + c.dataOffset;
        ASSERT_GT (dataStart, c.dataOffset);
        // Whole frames only, as the division drops a frame that was cut in two. If the samples of
        // a stereo 24-bit file started at byte 44, 29,956 bytes would be left, which is 4992
        // frames of 6 bytes and 4 bytes over.
        const auto frames = (30000 - dataStart) / (c.channels * c.bits / 8);

        PlosiveProcessor p;
        std::atomic<juce::int64> done { 0 };
        const auto out = tmp.dir.getChildFile (juce::String ("out_") + c.name);
        const auto result = app::renderFile (p, cut, out, done);
        ASSERT_EQ (result.error, "");
        EXPECT_TRUE (result.cutShort());
        // promisedSeconds is the length in the header, and seconds is what was found and rendered.
        EXPECT_DOUBLE_EQ (result.promisedSeconds, 2.0);
        EXPECT_DOUBLE_EQ (result.seconds, frames / 48000.0);

        const auto written = readAudio (out);
        ASSERT_EQ (written.channels.size(), (size_t) c.channels);
        EXPECT_EQ ((long) written.channels[0].size(), (long) frames);

        // The whole file is taken at its word.
        const auto full = app::renderFile (p, whole, tmp.dir.getChildFile (juce::String ("full_") + c.name), done);
        EXPECT_FALSE (full.cutShort());
        EXPECT_DOUBLE_EQ (full.seconds, 2.0);
    }
}

TEST (Renderer, LossyInputsAreReadAndWrittenAs24BitWav)
{
    TempDir tmp;
    // One signal feeds both encoders, and its two pops have to survive lossy coding to be counted
    // below.
    const auto x = testsupport::voiceWithPops (44100.0, 1.5, { 0.3, 0.9 }, 0.5f, 0.05f);
    const auto source = tmp.dir.getChildFile ("source.wav");
    writeAudio (source, { x, x }, 44100.0, 16);

    // Ogg Vorbis from JUCE's encoder, MP3 from LAME's.
    writeAudio (tmp.dir.getChildFile ("interview.ogg"), { x, x }, 44100.0, 16);
    juce::ChildProcess lame;
    ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", "-b", "192", source.getFullPathName(),
                                                 tmp.dir.getChildFile ("interview.mp3").getFullPathName() }))
        << "lame is installed by scripts/deps.sh";
    lame.waitForProcessToFinish (60000);
    ASSERT_EQ (lame.getExitCode(), 0u);

    struct Case { const char* name; const char* format; };
    for (const auto& c : { Case { "interview.ogg", "Ogg-Vorbis file" }, Case { "interview.mp3", "MP3 file" } })
    {
        SCOPED_TRACE (c.name);
        const auto in = tmp.dir.getChildFile (c.name);
        auto decoded = readAudio (in);
        ASSERT_EQ (decoded.format, c.format);
        // At least as long, not equal: an MP3 decoded whole also holds the delays and the padding,
        // which are taken off next.
        ASSERT_GE (decoded.channels[0].size(), x.size());

        // JUCE's decode of an MP3 without the encoder's and decoder's delays and the padding,
        // as the renderer reads it.
        if (const auto span = app::mp3Span (in))
        {
            // Keeps the frames from skip up to skip + length. A file for which mp3Span gives
            // nothing is compared as it was decoded.
            for (auto& ch : decoded.channels)
                ch = std::vector<float> (ch.begin() + span->skip, ch.begin() + span->skip + span->length);

            EXPECT_EQ (decoded.channels[0].size(), x.size());
        }

        PlosiveProcessor p;
        std::atomic<juce::int64> frames { 0 };
        const auto out = tmp.dir.getChildFile ("interview.wav");
        const auto result = app::renderFile (p, in, out, frames);
        ASSERT_EQ (result.error, "");
        EXPECT_EQ (result.bursts.size(), 2u);
        EXPECT_FALSE (result.cutShort());

        const auto written = readAudio (out);
        EXPECT_EQ (written.format, "WAV file");
        // The decoded audio has no integer depth to keep, so a fixed one is used.
        EXPECT_EQ (written.bits, 24);
        ASSERT_EQ (written.channels.size(), 2u);
        ASSERT_EQ (written.channels[0].size(), decoded.channels[0].size());

        // The engine's output on the decoded audio, to 24-bit precision.
        const auto expected = engineOutput (decoded);
        float worst = 0.0f;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < expected[ch].size(); ++i)
                worst = std::max (worst, std::abs (written.channels[ch][i] - expected[ch][i]));

        // About eight steps of a 24-bit file (one is 0.00000012), which leaves room for rounding
        // but not for audio that is shifted or processed differently.
        EXPECT_LE (worst, 1.0e-6f);

        // Nothing lossy is written.
        const auto refused = app::renderFile (p, in, tmp.dir.getChildFile ("again" + in.getFileExtension()), frames);
        EXPECT_TRUE (refused.error.contains ("use .wav, .aiff, .aifc or .flac")) << refused.error;
    }
}

TEST (Renderer, EachChannelOfAPolyFileIsAVoiceOfItsOwn)
{
    // A production recording: channels with their pops at different moments, some quiet.
    // (An 8-channel FLAC file without a mask tag is 7.1, as FLAC defines it; AIFF names no speakers.)
    struct Case { const char* name; int channels, bits; };
    const Case cases[] = { { "poly4.wav", 4, 24 }, { "poly8.aiff", 8, 16 }, { "poly32.wav", 32, 24 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempDir tmp;
        std::vector<std::vector<float>> channels;

        // Pops move 30 ms later with each channel: channel 0 has its pop at 0.15 s and channel 31
        // at 1.08 s, still inside the 1.2 s. Every third channel has a pop level of 0 and must
        // report no burst, so a detection that leaks from a neighbour shows up.
        for (int ch = 0; ch < c.channels; ++ch)
            channels.push_back (testsupport::voiceWithPops (48000.0, 1.2, { 0.15 + 0.03 * ch }, ch % 3 == 2 ? 0.0f : 0.5f,
                                                            0.02f + 0.01f * (float) (ch % 5)));

        const auto in = tmp.dir.getChildFile (c.name);
        writeAudio (in, channels, 48000.0, c.bits);
        const auto input = readAudio (in);
        ASSERT_EQ (input.channels.size(), (size_t) c.channels);

        // A recorder's poly WAV names no speakers: its channel mask is 0 (JUCE wrote quad).
        if (channelMaskOf (in) != 0)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (in.loadFileAsData (bytes));
            auto* begin = static_cast<char*> (bytes.getData());
            auto* mask = std::search (begin, begin + 100, "fmt ", &"fmt "[4]) + 8 + 20;
            // Clears the 4 bytes that channelMaskOf reads. The samples stay as they were, so
            // `input`, read before this change, remains valid.
            std::fill (mask, mask + 4, 0);
            ASSERT_TRUE (in.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        PlosiveProcessor p;
        app::Settings settings;
        settings["sens"] = 70.0f;
        ASSERT_EQ (app::applySettings (p, settings), "");
        std::atomic<juce::int64> frames { 0 };
        const auto out = tmp.dir.getChildFile (juce::String ("out_") + c.name);
        // Cold, as the plug-in starts: each channel must be the plug-in's engine on it alone.
        const app::RenderOptions cold { 0, false, true, {}, false, true };
        const auto result = app::renderFile (p, in, out, frames, nullptr, cold);
        ASSERT_EQ (result.error, "");
        const auto output = readAudio (out);
        ASSERT_EQ (output.channels.size(), (size_t) c.channels);
        EXPECT_EQ (output.bits, c.bits);
        // The speaker mask has to pass through unchanged. A file without one, like the AIFF, gives
        // 0 on both sides.
        EXPECT_EQ (channelMaskOf (out), channelMaskOf (in));

        std::vector<app::Burst> expected;

        for (int ch = 0; ch < c.channels; ++ch)
        {
            SCOPED_TRACE (ch);
            // The engine alone on this channel, with the same settings.
            Audio mono { { input.channels[(size_t) ch] }, 48000.0, c.bits, {} };
            // engineOutput builds a new processor on each call, so nothing carries over from one
            // channel to the next, which matches the cold start asked of the renderer.
            const auto engine = engineOutput (mono, settings);
            ASSERT_EQ (output.channels[(size_t) ch].size(), engine[0].size());
            float worst = 0.0f;

            for (size_t i = 0; i < engine[0].size(); ++i)
                worst = std::max (worst, std::abs (output.channels[(size_t) ch][i] - engine[0][i]));

            // One step of the output's depth: 1/32768 at 16 bits, 1/8388608 at 24.
            EXPECT_LE (worst, 1.0f / (float) (1 << (c.bits - 1)));

            // What a mono file of this channel alone reports, tagged with the channel.
            const auto alone = tmp.dir.getChildFile ("alone.wav");
            // 24 bits hold the samples of both the 16-bit and the 24-bit cases without loss, so
            // the mono render hears what the channel held.
            writeAudio (alone, mono.channels, 48000.0, 24);
            PlosiveProcessor q;
            ASSERT_EQ (app::applySettings (q, settings), "");
            const auto single = app::renderFile (q, alone, tmp.dir.getChildFile ("alone_out.wav"), frames, nullptr, cold);
            ASSERT_EQ (single.error, "");
            EXPECT_EQ (single.bursts.size(), ch % 3 == 2 ? 0u : 1u);

            for (auto b : single.bursts)
            {
                EXPECT_EQ (b.channel, 0);
                // A mono file's bursts carry channel 0; in a file of several channels they are
                // numbered from 1. The mono result is renumbered so that the two lists can be
                // compared.
                b.channel = ch + 1;
                expected.push_back (b);
            }
        }

        ASSERT_EQ (result.bursts.size(), expected.size());
        // The renderer lists bursts by start time. `expected` was filled channel by channel, and
        // the stable sort keeps that order for bursts that start at the same moment.
        std::stable_sort (expected.begin(), expected.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (result.bursts[i].channel, expected[i].channel) << i;
            // Times and cuts are compared for equality: a channel in a poly file has to give the
            // same numbers as the same audio on its own, not merely close ones.
            EXPECT_EQ (result.bursts[i].start, expected[i].start) << i;
            EXPECT_EQ (result.bursts[i].end, expected[i].end) << i;
            EXPECT_EQ (result.bursts[i].maxCutDb, expected[i].maxCutDb) << i;
        }
    }
}

TEST (Renderer, ACutFlacFileIsRenderedToItsLastWholeFrame)
{
    // JUCE's FLAC reader takes the header's length, and once the decoder stops at the cut it
    // gives silence. The renderer renders what was decoded before that, and says so.
    TempDir tmp;
    const auto whole = tmp.dir.getChildFile ("whole.flac");
    const auto x = testsupport::voiceWithPops (48000.0, 3.0, { 0.1, 2.5 }, 0.5f, 0.05f);
    writeAudio (whole, { x, x }, 48000.0, 16);
    const auto all = readAudio (whole);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));

    PlosiveProcessor p;
    std::atomic<juce::int64> done { 0 };
    const auto full = app::renderFile (p, whole, tmp.dir.getChildFile ("full.flac"), done);
    ASSERT_EQ (full.error, "");
    EXPECT_FALSE (full.cutShort());

    // From a cut early in the file to one that loses just its last bytes, where the missing part
    // is easiest to overlook.
    for (const double fraction : { 0.2, 0.5, 0.77, 0.999 })
    {
        SCOPED_TRACE (fraction);
        const auto cut = tmp.dir.getChildFile ("cut.flac");
        ASSERT_TRUE (cut.replaceWithData (bytes.getData(), (size_t) ((double) bytes.getSize() * fraction)));
        const auto result = app::renderFile (p, cut, tmp.dir.getChildFile ("out.flac"), done);
        ASSERT_EQ (result.error, "");
        EXPECT_TRUE (result.cutShort());
        EXPECT_DOUBLE_EQ (result.promisedSeconds, 3.0);

        // What JUCE decodes is the whole file's audio up to the cut and silence after it.
        const auto present = (size_t) std::llround (result.seconds * 48000.0);
        const auto decoded = readAudio (cut);
        ASSERT_LT (present, x.size());
        // The frames that the renderer counted as present must equal the whole file's decode; the
        // check after it shows that nothing but silence follows. Together they pin the cut to
        // where the decoder really stopped.
        EXPECT_TRUE (std::equal (decoded.channels[0].begin(), decoded.channels[0].begin() + (long) present, all.channels[0].begin()));
        EXPECT_TRUE (std::all_of (decoded.channels[0].begin() + (long) present, decoded.channels[0].end(), testsupport::isZero));
        // If the source were silent just after the cut, the silence found above could be real
        // audio, and the position would prove nothing.
        EXPECT_GT (energy (all.channels[0], present, present + 512), 0.0); // something real was lost right there

        EXPECT_EQ (readAudio (tmp.dir.getChildFile ("out.flac")).channels[0].size(), present);
    }

    // A header that promises about four billion frames.
    auto promising = bytes;
    // Skips the "fLaC" marker and the first metadata block's header, 4 bytes each, to reach the
    // stream information.
    auto* info = static_cast<juce::uint8*> (promising.getData()) + 8;
    // The total sample count is a 36-bit number whose low 32 bits are bytes 14 to 17. Three
    // seconds are 144,000 frames, 0x00023280, which becomes 0xFFFFFF80: 4,294,967,168 frames, or
    // about 89,478 s at 48 kHz.
    info[14] = info[15] = info[16] = 0xff;
    const auto liar = tmp.dir.getChildFile ("liar.flac");
    ASSERT_TRUE (liar.replaceWithData (promising.getData(), promising.getSize()));
    const auto lied = app::renderFile (p, liar, tmp.dir.getChildFile ("liar_out.flac"), done);
    ASSERT_EQ (lied.error, "");
    EXPECT_TRUE (lied.cutShort());
    EXPECT_GT (lied.promisedSeconds, 80000.0);
    // The whole audio is still there, so the length rendered is the true one, whatever the header
    // says.
    EXPECT_DOUBLE_EQ (lied.seconds, 3.0);

    // Cut inside its first frame: nothing to render.
    const auto stub = tmp.dir.getChildFile ("stub.flac");
    ASSERT_TRUE (stub.replaceWithData (bytes.getData(), 200));
    const auto none = app::renderFile (p, stub, tmp.dir.getChildFile ("stub_out.flac"), done);
    EXPECT_TRUE (none.error.endsWith ("stub.flac holds no audio")) << none.error;
    // A render that fails must not leave an output file behind.
    EXPECT_FALSE (tmp.dir.getChildFile ("stub_out.flac").exists());
}

namespace
{
/** Writes a short clip with `metadata` in the format `file`'s ending names. */
void writeWithMetadata (const juce::File& file, const juce::StringPairArray& metadata)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    const auto writer = app::makeWriter (*format, stream, 48000.0, 2, 24, metadata);
    ASSERT_NE (writer, nullptr);
    const auto x = testsupport::voiceWithPops (48000.0, 1.0, { 0.3 }, 0.5f, 0.05f);
    const float* channels[] = { x.data(), x.data() };
    writer->writeFromFloatArrays (channels, 2, (int) x.size());
}

/** The bodies of every chunk called `id` in a RIFF file. */
std::vector<juce::MemoryBlock> riffChunks (const juce::File& file, const char* id)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    std::vector<juce::MemoryBlock> found;

    // Starts behind "RIFF", the file's size and "WAVE", 12 bytes in all, and needs room for a
    // chunk's 8-byte head on each turn.
    for (size_t at = 12; at + 8 <= bytes.getSize();)
    {
        const auto size = (size_t) juce::ByteOrder::littleEndianInt (b + at + 4);

        // A body whose stated size runs past the end of the file is shortened to the bytes that
        // are there.
        if (memcmp (b + at, id, 4) == 0)
            found.emplace_back (b + at + 8, std::min (size, bytes.getSize() - at - 8));

        // Chunks start on even offsets, but the pad byte is not part of the stated size: a body of
        // 5 bytes moves on by 8 + 5 + 1 = 14. Each step is at least 8, so a size of 0 can't hold
        // up the loop.
        at += 8 + size + (size & 1);
    }

    return found;
}
} // namespace

// Every INFO entry of a WAV comes out, whatever its length: an entry of odd length is
// followed by a pad byte, which JUCE's reader takes for the next entry's start.
TEST (Renderer, EveryInfoEntryOfAWavIsCarriedPaddedOrNot)
{
    using Entries = std::vector<std::pair<const char*, std::string>>;
    // `padded` says whether the pad byte is written after an entry of odd length. std::string
    // ("Take", 5) takes in the closing 0, which makes the length odd.
    struct Case { const char* what; Entries entries; bool padded = true; };
    const Case cases[] = {
        { "odd first", { { "INAM", "Take 12" }, { "IART", "Ann" }, { "ICMT", "boom and lav" } } },
        { "all even", { { "INAM", "Take12" }, { "IART", "Anna" }, { "ICMT", "lav!" } } },
        { "odd last", { { "INAM", "Take" }, { "IART", "Anna" }, { "ICMT", "odd" } } },
        { "odd first, its pad byte left out", { { "INAM", std::string ("Take", 5) }, { "IART", "Anna" }, { "ICMT", "lav!" } }, false },
        // The next entry's length, 32, is a space in its lowest byte: a byte later, the
        // entry's name and that byte look like a name too.
        { "pad byte left out before a length that reads as a letter",
          { { "INAM", std::string ("Take", 5) }, { "IART", std::string (31, 'a') + '\0' }, { "ICMT", "lav!" } }, false },
    };

    for (const auto& [what, entries, padded] : cases)
    {
        SCOPED_TRACE (what);
        TempDir tmp;
        const auto wav = tmp.dir.getChildFile ("take.wav");
        // Written without metadata, so the entries tested are those of the chunk added below.
        writeWithMetadata (wav, {});
        {
            juce::MemoryOutputStream list;
            list.write ("INFO", 4);

            for (const auto& [id, value] : entries)
            {
                const auto length = value.size(); // with its closing 0 where the case has one
                list.write (id, 4);
                // The stated length is that of the value alone, without the pad byte, so a reader
                // has to work out for itself whether one follows.
                list.writeInt ((int) length);
                list.write (value.data(), length);

                if ((length & 1) != 0 && padded)
                    list.writeByte (0);
            }

            // A FileOutputStream on an existing file begins at its end, so this appends the chunk
            // after the audio.
            juce::FileOutputStream out (wav);
            out.write ("LIST", 4);
            out.writeInt ((int) list.getDataSize());
            out << list.getMemoryBlock();
            const auto length = out.getPosition();
            // The RIFF size at byte 4 has to cover the added chunk, or a reader may stop before
            // it. It counts the file without its first 8 bytes.
            out.setPosition (4);
            out.writeInt ((int) (length - 8));
        }

        PlosiveProcessor p;
        std::atomic<juce::int64> done { 0 };
        const auto output = tmp.dir.getChildFile ("out.wav");
        ASSERT_EQ (app::renderFile (p, wav, output, done).error, "");

        juce::WavAudioFormat format;
        // The reader takes over the stream, which is why it is released here; `true` has the
        // stream deleted if no reader can be made.
        const std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (output.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);

        // Both the renderer's reading of the input and the output it wrote hold every entry.
        const auto read = app::wavInfo (wav);

        for (const auto& [id, value] : entries)
        {
            // c_str ends the text at the first 0, so a value stored with its closing 0 is still
            // compared as "Take".
            EXPECT_EQ (read[id], juce::String (value.c_str())) << id << " as read";
            EXPECT_EQ (reader->metadataValues[id], juce::String (value.c_str())) << id;
        }
    }
}

TEST (Renderer, BroadcastMetadataComesOutAsItWentIn)
{
    TempDir tmp;
    juce::StringPairArray metadata;
    metadata.set ("NumCuePoints", "2");
    metadata.set ("Cue0Identifier", "1");
    metadata.set ("Cue0Offset", "12000");
    metadata.set ("Cue1Identifier", "2");
    metadata.set ("Cue1Offset", "30000");
    // Labels are tied to cue points by identifier, not by position: the label with identifier 2
    // names the cue at sample 30,000.
    metadata.set ("NumCueLabels", "2");
    metadata.set ("CueLabel0Identifier", "1");
    metadata.set ("CueLabel0Text", "slate");
    metadata.set ("CueLabel1Identifier", "2");
    metadata.set ("CueLabel1Text", "action");

    // An AIFF file keeps its markers.
    const auto aiff = tmp.dir.getChildFile ("take.aiff");
    writeWithMetadata (aiff, metadata);
    PlosiveProcessor p;
    std::atomic<juce::int64> done { 0 };
    ASSERT_EQ (app::renderFile (p, aiff, tmp.dir.getChildFile ("out.aiff"), done).error, "");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Gives an empty list for a file that can't be opened. Two unreadable files would therefore
    // compare as equal, so a known entry of the input is checked before the comparison.
    const auto metadataOf = [&formats] (const juce::File& f)
    {
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
        return reader != nullptr ? reader->metadataValues : juce::StringPairArray();
    };

    const auto aiffIn = metadataOf (aiff);
    EXPECT_EQ (aiffIn["CueLabel1Text"], "action");
    EXPECT_EQ (metadataOf (tmp.dir.getChildFile ("out.aiff")), aiffIn);

    // A broadcast WAV: the bext chunk with a time reference beyond 32 bits (a day at 48 kHz is
    // 4,147,200,000 samples; this is 26 h 40 min), cue points with labels, and a recorder's iXML.
    auto wavMetadata = juce::WavAudioFormat::createBWAVMetadata ("Scene 12 take 3", "Velmora recorder", "VLM0001",
                                                                 juce::Time (2026, 11, 16, 9, 30), 4608000000, "A=PCM,F=48000,W=24");
    // Adds the cue points to the broadcast fields, so a single file carries both kinds.
    wavMetadata.addArray (metadata);
    const auto wav = tmp.dir.getChildFile ("take.wav");
    writeWithMetadata (wav, wavMetadata);

    const juce::String ixml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>2.10</IXML_VERSION>"
                              "<PROJECT>Harbour</PROJECT><SCENE>12</SCENE><TAKE>3</TAKE><SPEED><TIMECODE_RATE>25/1</TIMECODE_RATE>"
                              "</SPEED><TRACK_LIST><TRACK_COUNT>2</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
                              "<NAME>BOOM</NAME></TRACK><TRACK><CHANNEL_INDEX>2</CHANNEL_INDEX><NAME>LAV ANNA</NAME></TRACK>"
                              "</TRACK_LIST></BWFXML>";
    {
        // Appended after the audio, as some recorders and editors write it.
        juce::FileOutputStream out (wav);
        out.write ("iXML", 4);
        out.writeInt ((int) ixml.getNumBytesAsUTF8());
        out.write (ixml.toRawUTF8(), ixml.getNumBytesAsUTF8());
        // The pad byte keeps the next chunk on an even offset and is left out of the size written
        // before the text.
        if ((ixml.getNumBytesAsUTF8() & 1) != 0)
            out.writeByte (0);
        const auto length = out.getPosition();
        out.setPosition (4);
        out.writeInt ((int) (length - 8));
    }

    const auto output = tmp.dir.getChildFile ("out.wav");
    // Asks for 32-bit float from a 24-bit file, so the metadata has to survive a change of sample
    // format too.
    const auto result = app::renderFile (p, wav, output, done, nullptr, { 32, false, true, {}, false, false });
    ASSERT_EQ (result.error, "");
    EXPECT_EQ (readAudio (output).channels[0].size(), 48000u);

    const auto in = metadataOf (wav), out = metadataOf (output);
    // Confirms that the input really carries the large time reference; were it cut to 32 bits
    // already, the comparison of the two files could not show the loss.
    EXPECT_EQ (in[juce::WavAudioFormat::bwavTimeReference], "4608000000");
    EXPECT_EQ (in["CueLabel0Text"], "slate");

    // Goes through the input's keys, so an entry that goes missing or changes fails under its own
    // name.
    for (const auto& key : in.getAllKeys())
        EXPECT_EQ (out[key], in[key]) << key;

    // The iXML chunk comes out byte for byte, once.
    const auto chunks = riffChunks (output, "iXML");
    ASSERT_EQ (chunks.size(), 1u);
    EXPECT_EQ (chunks[0].toString(), ixml);
}

TEST (Renderer, AWavOutputHoldsNoChunkItsInputLacked)
{
    // JUCE's writer adds a sampler chunk (unity note 60) and an empty broadcast chunk to any
    // file it is given metadata for: an encoder's name is enough. Files as ffmpeg, oggenc
    // and lame write them, with such names, and one with a broadcast chunk of its own.
    TempDir tmp;
    const auto source = tmp.dir.getChildFile ("source.wav");
    writeAudio (source, { testsupport::voiceWithPops (48000.0, 1.0, { 0.4 }, 0.4f, 0.1f) }, 48000.0, 16);

    // Each command lacks its last argument, the output path, which is added below; that is why the
    // oggenc one ends in "-o". An empty command marks the file that is written here and not by a
    // tool.
    struct Case { const char* name; juce::StringArray command; bool hasBext; };
    const Case cases[] = {
        { "ffmpeg.wav", { "ffmpeg", "-v", "error", "-i", source.getFullPathName(), "-metadata", "title=Episode 12" }, false },
        { "oggenc.ogg", { "oggenc", "--quiet", "-t", "Episode 12", source.getFullPathName(), "-o" }, false },
        { "lame.mp3", { "lame", "--quiet", "--tt", "Episode 12", source.getFullPathName() }, false },
        { "bext.wav", {}, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = tmp.dir.getChildFile (c.name);

        if (c.command.isEmpty())
        {
            writeWithMetadata (in, juce::WavAudioFormat::createBWAVMetadata ("Scene 1", "Velmora recorder", "VLM0001",
                                                                              juce::Time (2026, 11, 16, 9, 30), 0, ""));
        }
        else
        {
            auto command = c.command;
            command.add (in.getFullPathName());
            juce::ChildProcess tool;
            // With flags of 0 the tool's output is not captured, so there is no pipe that would
            // have to be read while waiting.
            ASSERT_TRUE (tool.start (command, 0)) << "installed by scripts/deps.sh";
            tool.waitForProcessToFinish (60000);
            ASSERT_EQ (tool.getExitCode(), 0u);
        }

        PlosiveProcessor p;
        std::atomic<juce::int64> done { 0 };
        const auto out = tmp.dir.getChildFile (juce::String ("out_") + c.name + ".wav");
        ASSERT_EQ (app::renderFile (p, in, out, done).error, "");
        // Compared with the input's own count, not with a fixed number: a sampler chunk may come
        // out if one went in. For the Ogg and MP3 inputs, which have no such chunk, none may
        // appear.
        EXPECT_EQ (riffChunks (out, "smpl").size(), riffChunks (in, "smpl").size());
        EXPECT_EQ (riffChunks (out, "bext").size(), c.hasBext ? 1u : 0u);
        // The length holds for the lossy inputs as well, so the encoders' padding does not end up
        // in the output.
        EXPECT_EQ (readAudio (out).channels[0].size(), 48000u);
    }
}

TEST (Renderer, AFloatWavHasTheFormatChunkReadersExpect)
{
    TempDir tmp;
    const auto x = testsupport::voiceWithPops (48000.0, 1.0, { 0.4 }, 0.5f, 0.05f);
    const auto in = tmp.dir.getChildFile ("take.wav");
    writeAudio (in, { x, x }, 48000.0, 24);

    PlosiveProcessor p;
    std::atomic<juce::int64> frames { 0 };
    const auto out = tmp.dir.getChildFile ("float.wav");
    ASSERT_EQ (app::renderFile (p, in, out, frames, nullptr, { 32, false, false, {}, false, false }).error, "");

    // The format chunk of a float file carries its (empty) extension: 18 bytes, the last two 0.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (out.loadFileAsData (bytes));
    const auto* begin = static_cast<const char*> (bytes.getData());
    // Finds the start of the chunk: its size is at +4 and its body at +8.
    const auto* fmt = std::search (begin, begin + 200, "fmt ", &"fmt "[4]);
    ASSERT_LT (fmt, begin + 200);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (fmt + 4), 18u);
    // Format 3 is IEEE float; the field after the 16 plain bytes is the size of the extension,
    // here 0.
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (fmt + 8), 3);
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (fmt + 8 + 16), 0);

    // sox reads it without a warning, and JUCE reads what was processed.
    juce::ChildProcess sox;
    ASSERT_TRUE (sox.start (juce::StringArray { "sox", "--i", out.getFullPathName() }));
    // The process was started with the default flags, which capture the error stream too; sox
    // writes its warnings there.
    const auto said = sox.readAllProcessOutput();
    EXPECT_FALSE (said.contains ("WARN")) << said;
    EXPECT_TRUE (said.contains ("32-bit Floating Point PCM")) << said;

    const auto written = readAudio (out);
    ASSERT_EQ (written.channels.size(), 2u);
    EXPECT_EQ (written.channels[0].size(), x.size());
}

TEST (Renderer, AnMp3LinesUpWithItsSourceAndHasItsLength)
{
    // LAME's encoder delay and padding, and the decoder's own delay, are left out: a bypassed
    // render of the MP3 has the source's length, and its audio lines up with it to the sample.
    struct Case { double rate; int channels; };
    const Case cases[] = { { 48000.0, 1 }, { 44100.0, 2 }, { 22050.0, 1 } }; // the last is MPEG-2: 576 samples a frame

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, " + juce::String (c.channels) + " channels");
        TempDir tmp;
        const auto x = testsupport::voiceWithPops (c.rate, 1.7, { 0.3, 1.1 }, 0.4f, 0.1f);
        const auto source = tmp.dir.getChildFile ("source.wav");
        writeAudio (source, std::vector<std::vector<float>> ((size_t) c.channels, x), c.rate, 16);

        const auto mp3 = tmp.dir.getChildFile ("take.mp3");
        juce::ChildProcess lame;
        ASSERT_TRUE (lame.start (juce::StringArray { "lame", "--quiet", "-b", "160", source.getFullPathName(), mp3.getFullPathName() }));
        lame.waitForProcessToFinish (60000);
        ASSERT_EQ (lame.getExitCode(), 0u);

        PlosiveProcessor p;
        // Bypassed, so neither cuts nor the all-pass move the waveform, and a shift found below
        // comes from the handling of the MP3's delays.
        testsupport::setPlain (p, "bypass", 1.0f);
        std::atomic<juce::int64> frames { 0 };
        const auto out = tmp.dir.getChildFile ("take.wav");
        const auto result = app::renderFile (p, mp3, out, frames, nullptr, { 0, false, false, {}, false, true });
        ASSERT_EQ (result.error, "");

        const auto written = readAudio (out);
        ASSERT_EQ (written.channels.size(), (size_t) c.channels);
        // The lag search relies on equal lengths to stay inside y.
        ASSERT_EQ (written.channels[0].size(), x.size());

        // The lag at which the decoded audio best matches the source.
        const auto& y = written.channels[0];
        int bestLag = 9999;
        double best = -1.0;

        // Correlates the two signals at each shift of up to 40 samples. A positive lag means that
        // the output is late: if it were 5 samples behind the source, the sum would be largest at
        // 5.
        for (int lag = -40; lag <= 40; ++lag)
        {
            double sum = 0.0;

            // Leaving out 100 samples at each end keeps i + lag inside y, from 60 to 61 short of
            // its size. The signed type is needed because the lag can be negative.
            for (size_t i = 100; i + 100 < x.size(); ++i)
                sum += (double) x[i] * y[(size_t) ((std::ptrdiff_t) i + lag)];

            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }

        EXPECT_EQ (bestLag, 0);
    }
}
