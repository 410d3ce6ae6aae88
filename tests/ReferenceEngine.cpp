/*
 * Runs whole channels through a per-sample detector and remover. A mono mix drives a low and a
 * voice envelope, their levels give a score from 0 to 1, and the score sets a smoothed gain that
 * decides how much low band leaves each delayed channel. Filters, envelopes, burst state and delay
 * lines live in the object, so a second call continues where the first ended; an independent run
 * needs a new object.
 */
#include "ReferenceEngine.h"
#include "BandFilters.h"

namespace
{
// Step size for a smoother with this time constant: 1 ms at 48 kHz gives 1 - exp(-1/48), about
// 0.021.
float onePole (float fs, float seconds) { return 1.0f - std::exp (-1.0f / (fs * seconds)); }
// The small offset keeps the logarithm finite at zero, where -180 dB is then raised to the -100 dB
// floor.
float levelDb (float e) { return std::max (20.0f * std::log10 (e + 1.0e-9f), -100.0f); }
float ramp (float excess) { return std::clamp (excess / 6.0f, 0.0f, 1.0f); }
} // namespace

ReferenceEngine::ReferenceEngine (double rate, Settings s)
    : sampleRate (rate), settings (s), lookahead ((int) std::lround (0.005 * rate))
{
    using bandfilters::Response;
    const auto fs = (float) rate;
    detLow1.coefficients = detLow2.coefficients = bandfilters::make (Response::lowPass, fs, 120.0f);
    voiceHigh.coefficients = bandfilters::make (Response::highPass, fs, 300.0f);
    voiceLow.coefficients = bandfilters::make (Response::lowPass, fs, 3000.0f);
    const auto low = bandfilters::make (Response::lowPass, fs, s.freq);
    const auto all = bandfilters::make (Response::allPass, fs, s.freq);

    for (int ch = 0; ch < 2; ++ch)
    {
        splitLow1[ch].coefficients = splitLow2[ch].coefficients = low;
        splitAll[ch].coefficients = all;
        // The length must be a power of two for the 4095 mask to wrap, and larger than the
        // lookahead, which is 240 samples at 48 kHz.
        delay[ch].assign (4096, 0.0f);
    }

    for (auto* f : { &detLow1, &detLow2, &voiceHigh, &voiceLow, &splitLow1[0], &splitLow2[0], &splitAll[0], &splitLow1[1], &splitLow2[1], &splitAll[1] })
        f->reset();
}

std::vector<std::vector<float>> ReferenceEngine::process (std::vector<std::vector<float>> x)
{
    const auto fs = (float) sampleRate;
    const float s = settings.sens * 0.01f, a = settings.amount * 0.01f;
    const float outGain = std::pow (10.0f, settings.outDb / 20.0f);
    // With sens 50 and amount 70 the thresholds are 9 and 4 dB and the deepest cut is -21 dB.
    const float tr = 14.0f - 10.0f * s, td = 9.0f - 10.0f * s, depth = -30.0f * a;
    const int hold = (int) (sampleRate * 0.03);
    const size_t channels = std::min<size_t> (x.size(), 2);

    for (size_t i = 0; i < x[0].size(); ++i, ++position)
    {
        const float x0 = x[0][i], x1 = channels > 1 ? x[1][i] : x0;
        const float m = (x0 + x1) * 0.5f;
        const float low = std::abs (detLow2.processSample (detLow1.processSample (m)));
        const float voice = std::abs (voiceLow.processSample (voiceHigh.processSample (m)));

        envLow += (envLow < low ? onePole (fs, 0.001f) : onePole (fs, 0.025f)) * (low - envLow);
        envVoice += (voice > envVoice ? onePole (fs, 0.002f) : onePole (fs, 0.060f)) * (voice - envVoice);

        // The background level is frozen during a burst, so the burst cannot raise the reference
        // it is judged against.
        if (! inBurst)
            envLowSlow += onePole (fs, 0.25f) * (low - envLowSlow);

        const float lowDb = levelDb (envLow), slowDb = levelDb (envLowSlow), voiceDb = levelDb (envVoice);
        // Both conditions must hold, as the ramps multiply. With thresholds 9 and 4, levels of -20
        // low, -32 slow and -30 voice give 0.5 * 1 = 0.5.
        float score = lowDb > -50.0f ? ramp (lowDb - slowDb - tr) * ramp (lowDb - voiceDb - td) : 0.0f;
        const float relaxed = ramp (lowDb - slowDb - 3.0f) * ramp (lowDb - voiceDb - td + 3.0f);

        if (score > 0.05f)
        {
            if (! inBurst)
            {
                ++foundCount;
                burstStarts.push_back (position);
            }

            inBurst = true;
            holdLeft = hold;
            score = std::max (score, relaxed);
        }
        else if (inBurst)
        {
            // Without a new trigger the burst lasts hold - 1 more samples, 1439 at 48 kHz, scored
            // by the easier relaxed thresholds; each trigger restarts the count.
            if (holdLeft-- > 1)
                score = std::max (score, relaxed);
            else
                inBurst = false;
        }

        const float target = std::pow (10.0f, depth * score / 20.0f);
        // The gain falls within about 1 ms and recovers over about 40 ms.
        gain += (target < gain ? onePole (fs, 0.001f) : onePole (fs, 0.040f)) * (target - gain);

        for (size_t ch = 0; ch < channels; ++ch)
        {
            delay[ch][(size_t) delayWrite] = x[ch][i];
            // The mask also wraps negative indexes: 0 - 240 becomes 3856. The delay lets the gain
            // start falling before the burst that caused it comes out.
            const float d = delay[ch][(size_t) ((delayWrite - lookahead) & 4095)];
            const float lowBand = splitLow2[ch].processSample (splitLow1[ch].processSample (d));
            const float ap = splitAll[ch].processSample (d);
            const float removed = (1.0f - gain) * lowBand;
            const float y = outGain * (settings.listen ? removed : ap - removed);
            // Bypass returns the delayed input without output gain, so its timing matches the
            // processed path; the filters have still run.
            x[ch][i] = settings.bypass ? d : y;
        }

        delayWrite = (delayWrite + 1) & 4095;
    }

    return x;
}
