/*
 * Every sample is mixed to mono and filtered into a low band and a voice band, whose envelopes
 * give a burst score; the score sets a smoothed gain, and the gain takes away part of the low band
 * alone. Detection runs on the present sample while the cut falls on audio 5 ms old, so the gain
 * is already moving when a burst comes out. Filters, envelopes, burst state, delay and meters
 * carry over between calls of process, so the blocks of one signal must come in order.
 */
#include "ReferenceEngine.h"

#include <cmath>

namespace
{
// The share of the remaining distance covered per sample, so that about 63 % is covered after the
// given seconds: 1 ms at 48 kHz gives 1 - exp(-1/48) = 0.0206.
float onePole (float fs, float seconds) { return 1.0f - std::exp (-1.0f / (fs * seconds)); }
// The added 1e-9 keeps the logarithm finite for a silent envelope, which then stops at the floor
// of -100 dB.
float levelDb (float e) { return std::max (20.0f * std::log10 (e + 1.0e-9f), -100.0f); }
// Nothing at or under the threshold, full from 6 dB over it: 3 dB over gives 0.5.
float ramp (float excess) { return std::clamp (excess / 6.0f, 0.0f, 1.0f); }
} // namespace

namespace
{
/** b0, b1, b2, a1, a2 of the Part's table, in the arithmetic of type T. */
template <typename T>
std::array<T, 5> bilinear (ReferenceEngine::Response r, T rate, T f, T pi, T iq)
{
    using R = ReferenceEngine::Response;
    const T t = std::tan (pi * f / rate);
    // With the tangent for the high pass and its inverse for the others, all responses at one
    // frequency get the same poles; only the sign in a1 has to be turned.
    const T n = r == R::highPass ? t : T (1) / t;
    const T c1 = T (1) / (T (1) + iq * n + n * n);
    const T a1 = T (2) * c1 * (r == R::highPass ? n * n - T (1) : T (1) - n * n);
    const T a2 = c1 * (T (1) - iq * n + n * n);

    switch (r)
    {
        case R::lowPass:  return { c1, T (2) * c1, c1, a1, a2 };
        case R::highPass: return { c1, T (-2) * c1, c1, a1, a2 };
        // The numerator is the denominator reversed, so the magnitude is 1 at every frequency and
        // only the phase moves.
        case R::allPass:  return { a2, a1, T (1), a1, a2 };
    }

    return {};
}
} // namespace

juce::dsp::IIR::Coefficients<float>::Ptr ReferenceEngine::coefficients (Response r, double rate, double f)
{
    const auto c = bilinear<float> (r, (float) rate, (float) f, 3.1415927f, 1.4142271f);
    return new juce::dsp::IIR::Coefficients<float> (c[0], c[1], c[2], 1.0f, c[3], c[4]);
}

std::array<double, 5> ReferenceEngine::exactCoefficients (Response r, double rate, double f)
{
    // Keeps the engine's 1.4142271 rather than a finer root of two, so that only rounding
    // separates the two results.
    return bilinear<double> (r, rate, f, 3.14159265358979323846, 1.4142271);
}

ReferenceEngine::ReferenceEngine (double rate, Settings s)
    : sampleRate (rate), settings (s), lookahead ((int) std::lround (0.005 * rate))
{
    detLow1.coefficients = coefficients (Response::lowPass, rate, 120.0);
    detLow2.coefficients = coefficients (Response::lowPass, rate, 120.0);
    voiceHigh.coefficients = coefficients (Response::highPass, rate, 300.0);
    voiceLow.coefficients = coefficients (Response::lowPass, rate, 3000.0);
    setSplit (s.freq);

    // The length must be a power of two for the index mask in process, and longer than the
    // lookahead, which is 3840 samples at 768 kHz.
    for (int ch = 0; ch < 2; ++ch)
        delay[ch].assign (8192, 0.0f);

    for (auto* f : { &detLow1, &detLow2, &voiceHigh, &voiceLow, &splitLow1[0], &splitLow2[0], &splitAll[0], &splitLow1[1], &splitLow2[1], &splitAll[1] })
        f->reset();
}

void ReferenceEngine::setSplit (float f)
{
    // The sections move together: process subtracts the low band from the all-pass output, and the
    // two match in phase only at the same frequency.
    for (int ch = 0; ch < 2; ++ch)
    {
        splitLow1[ch].coefficients = coefficients (Response::lowPass, sampleRate, f);
        splitLow2[ch].coefficients = coefficients (Response::lowPass, sampleRate, f);
        splitAll[ch].coefficients = coefficients (Response::allPass, sampleRate, f);
    }

    currentFreq = f;
}

void ReferenceEngine::setSettings (Settings s) { settings = s; }

std::vector<std::vector<float>> ReferenceEngine::process (std::vector<std::vector<float>> x)
{
    // Measured from the frequency last built, so small steps add up: 150 to 150.4 keeps the
    // filters, and 150.6 after it rebuilds them.
    if (std::abs (settings.freq - currentFreq) > 0.5f)
        setSplit (settings.freq);

    const auto fs = (float) sampleRate;
    const float s = settings.sens * 0.01f, a = settings.amount * 0.01f;
    const float outGain = std::pow (10.0f, settings.outDb / 20.0f);
    // Sensitivity 50 asks for a rise of 9 dB and a lead of 4 dB over the voice; amount 70 allows a
    // cut of 21 dB.
    const float tr = 14.0f - 10.0f * s, td = 9.0f - 10.0f * s, depth = -30.0f * a;
    const int hold = (int) (sampleRate * 0.03);
    const int slotSamples = (int) (sampleRate * 0.01);
    const size_t channels = std::min<size_t> (x.size(), 2);
    const size_t n = x.empty() ? 0 : x[0].size();
    float blockCut = 0.0f;

    for (size_t i = 0; i < n; ++i, ++position)
    {
        const float x0 = x[0][i], x1 = channels > 1 ? x[1][i] : x0;
        const float m = (x0 + x1) * 0.5f;
        const float low = std::abs (detLow2.processSample (detLow1.processSample (m)));
        const float voice = std::abs (voiceLow.processSample (voiceHigh.processSample (m)));

        envLow += (envLow < low ? onePole (fs, 0.001f) : onePole (fs, 0.025f)) * (low - envLow);
        envVoice += (voice > envVoice ? onePole (fs, 0.002f) : onePole (fs, 0.060f)) * (voice - envVoice);

        // The background stands still during a burst, or the burst would raise the level it is
        // measured against and end itself.
        if (! inBurst)
            envLowSlow += onePole (fs, 0.25f) * (low - envLowSlow);

        const float lowDb = levelDb (envLow), slowDb = levelDb (envLowSlow), voiceDb = levelDb (envVoice);
        // Both ramps must open. At sensitivity 50, low -20, slow -35 and voice -27 dB give 1 for
        // the rise and 0.5 for the lead, so 0.5; the relaxed score is 1 and lifts it.
        float score = lowDb > -50.0f ? ramp (lowDb - slowDb - tr) * ramp (lowDb - voiceDb - td) : 0.0f;
        const float relaxed = ramp (lowDb - slowDb - 3.0f) * ramp (lowDb - voiceDb - td + 3.0f);

        if (score > 0.05f)
        {
            if (! inBurst)
            {
                ++foundCount;
                burstStarts.push_back (position);
                burstEnds.push_back (position);
            }

            inBurst = true;
            holdLeft = hold;
            score = std::max (score, relaxed);
        }
        else if (inBurst)
        {
            // The hold restarts at each triggering sample; at 48 kHz it is 1440, and the burst
            // lasts 1439 samples past the last trigger.
            if (holdLeft-- > 1)
                score = std::max (score, relaxed);
            else
                inBurst = false;
        }

        if (inBurst)
            burstEnds.back() = position;

        // The score scales the cut in decibels: 0.5 of -21 dB is -10.5 dB, a gain of 0.30.
        const float target = std::pow (10.0f, depth * score / 20.0f);
        gain += (target < gain ? onePole (fs, 0.001f) : onePole (fs, 0.040f)) * (target - gain);
        gains.push_back (gain);

        for (size_t ch = 0; ch < channels; ++ch)
        {
            delay[ch][(size_t) delayWrite] = x[ch][i];
            // The mask also wraps negative indices: write position 0 less 240 reads slot 7952.
            const float d = delay[ch][(size_t) ((delayWrite - lookahead) & 8191)];
            const float lowBand = splitLow2[ch].processSample (splitLow1[ch].processSample (d));
            const float ap = splitAll[ch].processSample (d);
            const float removed = (1.0f - gain) * lowBand;
            // The all-pass output is the sum of the low and high bands, so what stays is the high
            // band plus gain times the low band.
            const float y = outGain * (settings.listen ? removed : ap - removed);
            // Bypass gives the delayed input, which keeps the latency the same when it is
            // switched.
            x[ch][i] = settings.bypass ? d : y;
        }

        delayWrite = (delayWrite + 1) & 8191;

        // Metering: the present cut, and the 10 ms history slots.
        const float grDb = settings.bypass ? 0.0f : -std::max (20.0f * std::log10 (gain + 1.0e-6f), -100.0f);
        blockCut = std::max (blockCut, grDb);
        accLevel = std::max (accLevel, std::abs (m));
        accLow = std::max (accLow, envLow);
        accCut = std::max (accCut, grDb);

        // The count and the peaks outlive the block, so a slot may span several blocks and the
        // history does not depend on block size.
        if (++accCount >= slotSamples)
        {
            histLevel[(size_t) histWrite] = accLevel;
            histLow[(size_t) histWrite] = accLow;
            histCut[(size_t) histWrite] = accCut;
            histWrite = (histWrite + 1) % kHistSlots;
            accLevel = accLow = accCut = 0.0f;
            accCount = 0;
        }
    }

    // Block end: the block's largest cut, held for 1.5 s, then falling 12 dB a second.
    cutNowDb = blockCut;

    if (blockCut >= cutHoldState)
    {
        cutHoldState = blockCut;
        cutHoldLeft = (long) (sampleRate * 1.5);
    }
    else
    {
        cutHoldLeft -= (long) n;

        // The fall takes the whole block's length, 0.128 dB for 512 samples at 48 kHz, and stops
        // at the block's own cut.
        if (cutHoldLeft <= 0)
            cutHoldState = std::max (cutHoldState - 12.0f * (float) n / fs, blockCut);
    }

    cutHoldDb = cutHoldState;
    return x;
}
