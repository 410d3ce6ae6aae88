#include "engine/ReferenceEngine.h"
#include "TestSupport.h"
#include "app/AppFixture.h"

#include <gtest/gtest.h>

#include <iostream>

// The detector's decisions, sample by sample, against the straightforward engine: the cut of
// every sample, every burst's first and last sample, the count, and the published meters.
// The signals sit on the detector's thresholds (rise, dominance, gate), so that moving any
// constant of the detector changes what is decided somewhere, and on real speech.
namespace
{
using namespace testsupport;
constexpr double kPi = 3.14159265358979323846;

/** How far the two engines' cut of a sample may differ. Float arithmetic alone gives at most
    3e-5 dB on these signals (measured with both engines as they are: the fast logarithm and
    power differ from the standard library's by a few parts in 10^7); this allows 30 times
    that. A moved constant of the detector changes the cut of some sample by far more. */
constexpr float kCutToleranceDb = 1.0e-3f;

struct Decisions
{
    std::vector<float> cutDb;                      // every sample's cut
    std::vector<float> cutHold;                    // the held cut after every sample
    std::vector<std::pair<long, long>> bursts;     // first and last sample in burst
    int found = 0;
    std::array<float, ReferenceEngine::kHistSlots> histCut {}, histLow {};
};

float cutOf (float gain) { return -std::max (20.0f * std::log10 (gain + 1.0e-6f), -100.0f); }

Decisions reference (double fs, const ReferenceEngine::Settings& s, const std::vector<float>& x)
{
    // One sample a block, as the processor runs below, so that the held cut is kept alike.
    ReferenceEngine r (fs, s);
    Decisions d;
    std::vector<std::vector<float>> one { { 0.0f } };

    for (const auto v : x)
    {
        one[0][0] = v;
        r.process (one);
        d.cutHold.push_back (r.cutHoldDb);
    }

    std::transform (r.gains.begin(), r.gains.end(), std::back_inserter (d.cutDb), cutOf);

    for (size_t b = 0; b < r.burstStarts.size(); ++b)
        d.bursts.emplace_back (r.burstStarts[b], r.burstEnds[b]);

    d.found = r.foundCount;
    d.histCut = r.histCut;
    d.histLow = r.histLow;
    return d;
}

/** The processor one sample a block, its decisions read after each. */
Decisions product (double fs, const ReferenceEngine::Settings& s, std::vector<float> x)
{
    const auto p = makeProcessor (fs, { { "sens", s.sens }, { "amount", s.amount }, { "freq", s.freq }, { "out", s.outDb } });
    juce::MidiBuffer midi;
    Decisions d;
    d.cutDb.reserve (x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        float* ptr = x.data() + i;
        juce::AudioBuffer<float> block (&ptr, 1, 1);
        const int before = p->foundCount.load();
        p->processBlock (block, midi);
        d.cutDb.push_back (p->cutNowDb.load());
        d.cutHold.push_back (p->cutHoldDb.load());

        if (p->foundCount.load() != before)
            d.bursts.emplace_back ((long) i, (long) i);
        else if (p->inBurst && ! d.bursts.empty())
            d.bursts.back().second = (long) i;
    }

    d.found = p->foundCount.load();

    for (size_t k = 0; k < d.histCut.size(); ++k)
    {
        d.histCut[k] = p->histCut[k].load();
        d.histLow[k] = p->histLow[k].load();
    }

    return d;
}

/** A tone of `hz` at peak `amp` from `t0` for `length` seconds, with 5 ms raised-cosine edges,
    added into x. */
void addTone (std::vector<float>& x, double fs, double hz, double amp, double t0, double length)
{
    const auto first = (size_t) (t0 * fs), n = (size_t) (length * fs), edge = (size_t) (0.005 * fs);

    for (size_t i = 0; i < n && first + i < x.size(); ++i)
    {
        const double e = i < edge ? 0.5 - 0.5 * std::cos (kPi * (double) i / (double) edge)
                         : n - i < edge ? 0.5 - 0.5 * std::cos (kPi * (double) (n - i) / (double) edge) : 1.0;
        x[first + i] += (float) (amp * e * std::sin (2.0 * kPi * hz * (double) i / fs));
    }
}

double fromDb (double db) { return std::pow (10.0, db / 20.0); }

/** A steady low tone at peak `amp` that rises out of -60 dBFS (below the gate) at 5 dB a
    second, so that the background envelope learns it without a burst: a tone that jumped
    in would be one endless burst, the background being frozen while it lasts. Returns the
    time at which it is steady. */
double addBackground (std::vector<float>& x, double fs, double hz, double amp)
{
    const double fade = (20.0 * std::log10 (amp) + 60.0) / 5.0;

    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = (double) i / fs;
        x[i] += (float) (std::min (amp, fromDb (-60.0 + 5.0 * t)) * std::sin (2.0 * kPi * hz * t));
    }

    return fade;
}

struct Case
{
    std::string name;
    ReferenceEngine::Settings settings;
    std::vector<float> x;
    int pops = 0;
};

/** Low pops whose jump over a steady low background steps through the rise threshold (the
    envelope follows the tone's peaks and the background its mean, 3.9 dB lower, so the pops
    from 3.6 dB below the threshold on are found). */
Case riseSweep (double fs, float sens)
{
    const float tr = 14.0f - 10.0f * sens * 0.01f;
    std::vector<float> x ((size_t) (16.5 * fs), 0.0f);
    double t = std::ceil (addBackground (x, fs, 70.0, 0.02) + 1.0);

    int pops = 0;

    for (float jump = tr - 8.0f; jump <= tr + 1.0f; jump += 0.5f, t += 0.5, ++pops)
        addTone (x, fs, 70.0, 0.02 * (fromDb (jump) - 1.0), t, 0.04);

    return { "rise sweep at sens " + std::to_string ((int) sens), { sens, 100.0f, 150.0f, 0.0f, false, false }, x, pops };
}

/** Low pops over a steady voice-band tone, their level against it stepping through the
    dominance threshold. */
Case dominanceSweep (double fs, float sens)
{
    const float td = 9.0f - 10.0f * sens * 0.01f;
    std::vector<float> x ((size_t) (16.0 * fs), 0.0f);
    addTone (x, fs, 1000.0, 0.03, 0.0, 16.0);
    double t = 0.5;

    int pops = 0;

    for (float over = td - 10.0f; over <= td + 4.0f; over += 0.5f, t += 0.5, ++pops)
        addTone (x, fs, 70.0, 0.03 * fromDb (over), t, 0.04);

    return { "dominance sweep at sens " + std::to_string ((int) sens), { sens, 100.0f, 150.0f, 0.0f, false, false }, x, pops };
}

/** Low pops out of silence whose level steps through the -50 dB gate. */
Case gateSweep (double fs)
{
    std::vector<float> x ((size_t) (10.5 * fs), 0.0f);
    double t = 0.2;

    int pops = 0;

    for (double level = -58.0; level <= -42.0; level += 0.5, t += 0.3, ++pops)
        addTone (x, fs, 70.0, fromDb (level), t, 0.04);

    return { "gate sweep", { 100.0f, 100.0f, 150.0f, 0.0f, false, false }, x, pops };
}

/** Pairs of pops whose gap grows: a first, too small to be found, that the background
    learns, and a second measured against a background still forgetting the first, as fast
    as the slow envelope forgets. Lengths and gaps are whole cycles of the 70 Hz tone, so
    that every pop adds to the background in phase. */
Case closePops (double fs)
{
    std::vector<float> x ((size_t) (14.0 * fs), 0.0f);
    double t = std::ceil (addBackground (x, fs, 70.0, 0.01) + 1.0);
    const double cycle = 1.0 / 70.0;
    int pops = 0;

    for (int gap = 4; gap <= 32; gap += 4, t += 0.9, ++pops)
    {
        addTone (x, fs, 70.0, 0.004, t, 9 * cycle);                       // +2.9 dB: never found
        addTone (x, fs, 70.0, 0.0095, t + (9 + gap) * cycle, 3 * cycle); // +5.8 dB: found once far enough
    }

    return { "pops close together", { 60.0f, 80.0f, 120.0f, 0.0f, false, false }, x, pops };
}

/** Long pops with slowly decaying tails over voice, so that each burst ends on the relaxed
    terms, and the hold decides where. */
Case longBursts (double fs)
{
    std::vector<float> x ((size_t) (6.0 * fs), 0.0f);
    addTone (x, fs, 800.0, 0.02, 0.0, 6.0);

    for (int k = 0; k < 5; ++k)
    {
        const double t0 = 0.5 + k, tau = 0.05 + 0.03 * k;
        const auto first = (size_t) (t0 * fs);

        for (size_t i = 0; i < (size_t) (0.5 * fs); ++i)
        {
            const double t = (double) i / fs;
            x[first + i] += (float) (0.4 * std::exp (-t / tau) * std::sin (2.0 * kPi * 55.0 * t) * std::min (1.0, t / 0.003));
        }
    }

    return { "long bursts", { 50.0f, 70.0f, 180.0f, 0.0f, false, false }, x };
}

/** The bundled speech at a level, with a low rumble under it or not. */
Case speech (const std::vector<float>& clip, double fs, double gainDb, bool rumble, float sens)
{
    auto x = clip;
    double peak = 0.0;
    for (const auto v : x)
        peak = std::max (peak, (double) std::abs (v));

    for (auto& v : x)
        v = (float) (v / peak * fromDb (gainDb));

    if (rumble)
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += (float) (0.01 * std::sin (2.0 * kPi * 31.0 * (double) i / fs) + 0.006 * std::sin (2.0 * kPi * 47.0 * (double) i / fs));

    return { "speech at " + std::to_string ((int) gainDb) + " dB" + (rumble ? " with rumble" : "") + " at sens " + std::to_string ((int) sens),
             { sens, 80.0f, 150.0f, 0.0f, false, false }, x };
}

std::vector<float> clipFrom (const juce::File& file, double& fs)
{
    const auto audio = appfixture::readAudio (file);
    fs = audio.sampleRate;
    return audio.channels.empty() ? std::vector<float>() : audio.channels[0];
}

/** Low thumps (a decaying half-wave at 50 Hz, 40 ms, as a close microphone picks up a burst
    of breath) added at the given times, at `level` below the clip's own peak. */
void addThumps (std::vector<float>& x, double fs, std::initializer_list<double> times, double level)
{
    for (const double t0 : times)
    {
        const auto first = (size_t) (t0 * fs);

        for (size_t i = 0; i < (size_t) (0.04 * fs) && first + i < x.size(); ++i)
        {
            const double t = (double) i / fs;
            x[first + i] += (float) (level * std::exp (-t / 0.012) * std::max (0.0, std::sin (2.0 * kPi * 50.0 * t)));
        }
    }
}

/** Compares the two engines' decisions; returns the largest cut difference. */
float compare (const Decisions& want, const Decisions& got)
{
    EXPECT_EQ (got.found, want.found);
    EXPECT_EQ (got.bursts, want.bursts);

    float worst = 0.0f;
    size_t worstAt = 0;

    for (size_t i = 0; i < want.cutDb.size(); ++i)
    {
        if (const float gap = std::abs (got.cutDb[i] - want.cutDb[i]); gap > worst)
        {
            worst = gap;
            worstAt = i;
        }
    }

    EXPECT_LE (worst, kCutToleranceDb) << "at sample " << worstAt << ": " << got.cutDb[worstAt] << " dB against " << want.cutDb[worstAt];

    for (size_t k = 0; k < want.histCut.size(); ++k)
    {
        EXPECT_NEAR (got.histCut[k], want.histCut[k], kCutToleranceDb) << "slot " << k;
        EXPECT_NEAR (got.histLow[k], want.histLow[k], 1.0e-4f * std::max (want.histLow[k], 1.0e-3f)) << "slot " << k;
    }

    float worstHold = 0.0f;
    for (size_t i = 0; i < want.cutHold.size(); ++i)
        worstHold = std::max (worstHold, std::abs (got.cutHold[i] - want.cutHold[i]));

    EXPECT_LE (worstHold, kCutToleranceDb);
    return worst;
}
} // namespace

TEST (EngineOracle, DecisionsOnTheThresholdsMatchSampleBySample)
{
    constexpr double fs = 48000.0;
    std::vector<Case> cases;

    // At 100 % the rise threshold (4 dB) lies within a steady tone's own ripple over its
    // mean: the rise is swept up to 80 %, the dominance to 100 %.
    for (const float sens : { 0.0f, 40.0f, 80.0f })
        cases.push_back (riseSweep (fs, sens));

    for (const float sens : { 0.0f, 50.0f, 100.0f })
        cases.push_back (dominanceSweep (fs, sens));

    cases.push_back (gateSweep (fs));
    cases.push_back (closePops (fs));
    cases.push_back (longBursts (fs));

    float worst = 0.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto want = reference (fs, c.settings, c.x);
        const auto got = product (fs, c.settings, c.x);
        const float gap = compare (want, got);
        worst = std::max (worst, gap);

        // Each sweep straddles what it tests: some pops are found and some are not.
        EXPECT_GT (want.found, 0);
        if (c.pops > 0)
        {
            EXPECT_LT (want.found, c.pops);
        }
        std::cout << c.name << ": " << want.found << " bursts";
        if (c.pops > 0)
            std::cout << " from " << c.pops << " pops";
        std::cout << ", largest cut gap " << gap << " dB\n";
    }

    std::cout << "largest cut gap on the threshold signals: " << worst << " dB\n";
}

TEST (EngineOracle, DecisionsOnSpeechMatchSampleBySample)
{
    // The demo clip (one voice with pops), and three other voices with thumps of our own, at
    // levels from full scale to -45 dB, some with a rumble under them.
    double fs = 0.0;
    const auto demo = clipFrom (juce::File (DABRELLE_DEMO_DIR).getChildFile ("demo.wav"), fs);
    ASSERT_FALSE (demo.empty());
    std::vector<std::pair<Case, double>> cases = { { speech (demo, fs, -0.1, false, 50.0f), fs }, { speech (demo, fs, -12.0, true, 70.0f), fs },
                                                   { speech (demo, fs, -30.0, true, 90.0f), fs }, { speech (demo, fs, -45.0, false, 100.0f), fs } };

    const std::tuple<const char*, double, bool, float> voices[] = { { "low_male.flac", -1.0, false, 60.0f },
                                                                    { "high_female.flac", -20.0, true, 80.0f },
                                                                    { "german.flac", -38.0, true, 50.0f } };

    for (const auto& [file, gainDb, rumble, sens] : voices)
    {
        double rate = 0.0;
        auto clip = clipFrom (juce::File (DABRELLE_TEST_DATA_DIR).getChildFile ("speech").getChildFile (file), rate);
        ASSERT_FALSE (clip.empty()) << file;
        const auto peak = std::abs (*std::max_element (clip.begin(), clip.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); }));
        addThumps (clip, rate, { 0.4, 1.3, 2.2, 2.9 }, 0.8 * peak);
        auto c = speech (clip, rate, gainDb, rumble, sens);
        c.name = juce::String (file).upToFirstOccurrenceOf (".", false, false).toStdString() + ", " + c.name;
        cases.emplace_back (c, rate);
    }

    int bursts = 0;

    for (const auto& [c, rate] : cases)
    {
        SCOPED_TRACE (c.name);
        const auto want = reference (rate, c.settings, c.x);
        const auto got = product (rate, c.settings, c.x);
        bursts += want.found;
        std::cout << c.name << " at " << rate << " Hz: " << want.found << " bursts, largest cut gap " << compare (want, got) << " dB\n";
    }

    EXPECT_GE (bursts, 20);
}
