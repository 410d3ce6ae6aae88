/*
 * The filters are checked in three ways: coefficients against the formulas written out again,
 * magnitudes computed from a processor's coefficients, and audio run through the filters or the
 * whole processor. Most tests make a processor with chosen settings and read its filter members
 * directly. The expected values come from the filter shapes: one second-order section is at the
 * root of one half at its corner, so two in series are at one half.
 */
#include "engine/BandFilters.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using bandfilters::Response;

// Worked out from the coefficients alone, so no audio has to run and the filter's state plays no
// part.
double magnitude (const juce::dsp::IIR::Filter<float>& f, double frequency, double sampleRate)
{
    return f.coefficients->getMagnitudeForFrequency (frequency, sampleRate);
}

// Both poles lie inside the unit circle exactly when these two conditions hold; the b values have
// no say in it. With a2 = 0.83, for example, a1 may lie anywhere between -1.83 and 1.83.
bool isStable (const bandfilters::Coefficients& c)
{
    const auto* raw = c.coefficients.begin(); // b0 b1 b2 a1 a2, normalised by a0
    const float a1 = raw[3], a2 = raw[4];
    return std::abs (a2) < 1.0f && std::abs (a1) < 1.0f + a2;
}
} // namespace

TEST (BandFilters, CoefficientsFollowTheBilinearFormulas)
{
    // 1 kHz at 48 kHz worked through by hand in single precision.
    const float n = 1.0f / std::tan (3.1415927f * 1000.0f / 48000.0f);
    // Must be the engine's own figure: it leaves the true root of two at the sixth digit, while
    // the comparisons below allow four units in the last place.
    const float iq = 1.4142271f;
    // Here n is about 15.26, which makes c1 about 0.0039.
    const float c1 = 1.0f / (1.0f + iq * n + n * n);
    const auto low = bandfilters::make (Response::lowPass, 48000.0f, 1000.0f);
    const auto* c = low->coefficients.begin();

    EXPECT_FLOAT_EQ (c[0], c1);
    EXPECT_FLOAT_EQ (c[1], 2.0f * c1);
    EXPECT_FLOAT_EQ (c[2], c1);
    EXPECT_FLOAT_EQ (c[3], 2.0f * c1 * (1.0f - n * n));
    EXPECT_FLOAT_EQ (c[4], c1 * (1.0f - iq * n + n * n));

    const auto all = bandfilters::make (Response::allPass, 48000.0f, 1000.0f);
    const auto* ca = all->coefficients.begin();
    // The all-pass shares the low pass's a1 and a2, and its numerator is those values in reverse
    // order, ending in 1.
    EXPECT_FLOAT_EQ (ca[0], c[4]);
    EXPECT_FLOAT_EQ (ca[1], c[3]);
    EXPECT_FLOAT_EQ (ca[2], 1.0f);
}

TEST (BandFilters, DetectorBandsAfterPrepare)
{
    const auto p = testsupport::makeProcessor (48000.0);
    const auto lowBand = [&] (double f) { return magnitude (p->detLow1, f, 48000.0) * magnitude (p->detLow2, f, 48000.0); };
    const auto voiceBand = [&] (double f) { return magnitude (p->voiceHigh, f, 48000.0) * magnitude (p->voiceLow, f, 48000.0); };

    EXPECT_NEAR (lowBand (0.0), 1.0, 2.0e-3); // single-precision coefficients
    EXPECT_NEAR (lowBand (120.0), 0.5, 1.0e-3);
    // Four poles fall by the fourth power of the frequency ratio: (120 / 1000)^4 is about 0.0002.
    EXPECT_LT (lowBand (1000.0), 0.001);
    // Compares the pointers, so the two sections must share one coefficient object and not merely
    // hold equal numbers.
    EXPECT_EQ (p->detLow1.coefficients, p->detLow2.coefficients);

    // Both corners still take a little at 1 kHz: 0.996 from the high pass times 0.994 from the low
    // pass is 0.99.
    EXPECT_NEAR (voiceBand (1000.0), 1.0, 0.05);
    EXPECT_NEAR (magnitude (p->voiceHigh, 300.0, 48000.0), std::sqrt (0.5), 1.0e-3);
    EXPECT_NEAR (magnitude (p->voiceLow, 3000.0, 48000.0), std::sqrt (0.5), 1.0e-3);
    // The high pass alone brings 60 Hz down to about (60 / 300)^2 = 0.04.
    EXPECT_LT (voiceBand (60.0), 0.05);
}

TEST (BandFilters, DetectorLowBandOnRealSignals)
{
    // The same through the running filters: a DC step settles at 1, a 120 Hz sine comes out at half.
    const auto p = testsupport::makeProcessor (48000.0);
    float y = 0.0f;

    for (int i = 0; i < 48000; ++i)
        y = p->detLow2.processSample (p->detLow1.processSample (1.0f));

    EXPECT_NEAR (y, 1.0f, 1.0e-3f);

    // The sections still hold the settled step, so the processor is prepared again before the
    // sine.
    p->prepareToPlay (48000.0, 512);
    std::vector<float> out (48000);

    for (size_t i = 0; i < out.size(); ++i)
        out[i] = p->detLow2.processSample (p->detLow1.processSample ((float) std::sin (2.0 * juce::MathConstants<double>::pi * 120.0 * (double) i / 48000.0)));

    EXPECT_NEAR (testsupport::magnitudeAt (out, 48000.0, 120.0, 24000), 0.5, 0.01);
}

TEST (BandFilters, SplitLowBandIsHalfAtTheSplitFrequency)
{
    for (const float freq : { 60.0f, 150.0f, 300.0f })
    {
        SCOPED_TRACE (freq);
        const auto p = testsupport::makeProcessor (48000.0, { { "freq", freq } });
        // The low band is read from channel 1 and the all-pass below from channel 0, so both
        // channels' filters are touched.
        const auto low = [&] (double f) { return magnitude (p->splitLow1[1], f, 48000.0) * magnitude (p->splitLow2[1], f, 48000.0); };
        EXPECT_NEAR (low (0.0), 1.0, 2.0e-3);
        EXPECT_NEAR (low (freq), 0.5, 1.0e-3);
        EXPECT_NEAR (magnitude (p->splitAll[0], freq * 3.0, 48000.0), 1.0, 1.0e-4);
        EXPECT_FLOAT_EQ (p->currentFreq, freq);
    }
}

// With nothing removed the all-pass remains, which shifts phases; so the size of each tone is
// compared, not the samples.
TEST (BandFilters, AmountZeroKeepsTheMagnitudeSpectrum)
{
    const double fs = 48000.0;
    const double tones[] = { 40.0, 90.0, 150.0, 310.0, 1000.0, 6000.0 };
    const auto input = testsupport::signal (fs, 96000, [&] (double t)
    {
        double v = 0.0;
        // The frequency doubles as a phase in radians, so the tones do not all start from zero
        // together. Six tones of 0.1 stay within 0.6.
        for (const double f : tones)
            v += 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * f * t + f);
        return (float) v;
    });

    for (const float freq : { 60.0f, 150.0f, 300.0f })
    {
        SCOPED_TRACE (freq);
        const auto p = testsupport::makeProcessor (fs, { { "amount", 0.0f }, { "freq", freq } });
        const auto out = testsupport::process (*p, { input, input })[1];

        for (const double f : tones)
            EXPECT_NEAR (testsupport::magnitudeAt (out, fs, f, 48000), 0.1, 0.002) << f << " Hz";
    }
}

TEST (BandFilters, RebuildsOnlyWhenTheFrequencyMovesMoreThanHalfAHertz)
{
    const auto p = testsupport::makeProcessor (48000.0);
    std::vector<float> silence (64, 0.0f);
    testsupport::process (*p, { silence });
    // The address of the coefficient object tells whether a rebuild took place: a new one means
    // new coefficients, even if the numbers were equal.
    const auto* first = p->splitLow1[0].coefficients.get();

    p->pFreq->store (150.4f); // a host may hand over any value; only real moves rebuild
    testsupport::process (*p, { silence });
    EXPECT_EQ (p->splitLow1[0].coefficients.get(), first);

    testsupport::setPlain (*p, "freq", 151.0f);
    testsupport::process (*p, { silence });
    const auto* second = p->splitLow1[0].coefficients.get();
    EXPECT_NE (second, first);
    EXPECT_FLOAT_EQ (p->currentFreq, 151.0f);
    // One rebuild serves both low sections of both channels with a single object, seen here at the
    // opposite corner of the set.
    EXPECT_EQ (p->splitLow2[1].coefficients.get(), second);
    EXPECT_EQ (p->splitAll[0].coefficients, p->splitAll[1].coefficients);

    // The new frequency must have been remembered, or each later block would rebuild again.
    testsupport::process (*p, { silence });
    EXPECT_EQ (p->splitLow1[0].coefficients.get(), second);
}

TEST (BandFilters, StableAndFiniteAtEveryRate)
{
    const auto burst = testsupport::noise (20000, 1.0f);

    // At 4000 Hz the voice band's 3000 Hz corner lies above half the rate. Put straight into the
    // formula it gives n = 1 / tan (3 pi / 4) = -1 and a2 = 3.414 / 0.586 = 5.8, which isStable
    // refuses.
    for (const double fs : { 4000.0, 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 768000.0 })
    {
        SCOPED_TRACE (fs);
        const auto p = testsupport::makeProcessor (fs, { { "freq", 300.0f } });

        for (auto* f : { &p->detLow1, &p->voiceHigh, &p->voiceLow, &p->splitLow1[0], &p->splitAll[0] })
            EXPECT_TRUE (isStable (*f->coefficients));

        auto input = burst;
        // The silence after the 20000 samples of noise leaves time to ring out: 180000 samples,
        // still 0.23 s at 768 kHz.
        input.resize (200000, 0.0f);
        const auto out = testsupport::process (*p, { input, input });

        for (const auto& ch : out)
        {
            EXPECT_TRUE (std::all_of (ch.begin(), ch.end(), [] (float v) { return std::isfinite (v); }));
            EXPECT_LT (std::abs (ch.back()), 1.0e-3f); // the tail has died away
        }
    }
}
