#include "Processor.h"

#include "BandFilters.h"
#include "FastMath.h"

// The audio thread's side of the processor: the split filters' coefficients and the
// detector, burst logic, gain, split, listen, bypass and metering.
//
// Each block is run in passes of up to kChunk samples. The first phase runs the detector
// sample by sample and leaves the gain of every sample in `pass.gain`; the second runs each
// channel's delay and split filters over the pass and applies those gains. Both keep their
// running state in locals for the pass, where the compiler holds it in registers. The
// arithmetic per sample is the straightforward one, with inline logarithms and powers of two;
// what is saved is work that does not need doing: levels in dB are only taken while the low
// band could pass the gate and both thresholds or a burst runs, the target gain is only
// raised to a power when there is a cut, and the metering takes one logarithm per block and
// per history slot from the smallest gain instead of one per sample.
namespace
{
constexpr float kDbPerOctave = 6.0205999f;  // 20 log10 (2)
constexpr float kOctavesPerDb = 0.16609640f; // log2 (10) / 20
constexpr float kGateLevel = 0.0031622777f;  // -50 dB

/** One-pole smoothing coefficient for a time constant of `seconds`. */
float onePole (float fs, float seconds)
{
    return 1.0f - std::exp (-1.0f / (fs * seconds));
}

/** Level of an envelope in dB, floored at -100 dB. */
float levelDb (float envelope)
{
    return std::max (kDbPerOctave * fastmath::log2 (envelope + 1.0e-9f), -100.0f);
}

/** The 6 dB ramp of a score term, clamped to 0..1 without branches. */
float ramp (float excessDb)
{
    return std::min (std::max (excessDb * (1.0f / 6.0f), 0.0f), 1.0f);
}

/** `whenTrue` or `whenFalse` without a branch: the envelopes' rise-or-fall choices follow
    the signal's every wiggle, which no branch predictor can guess. */
float pick (bool condition, float whenTrue, float whenFalse)
{
    return whenFalse + (whenTrue - whenFalse) * (float) condition;
}

/** Gain reduction in dB for a gain, as the meters show it. */
float cutDb (float gain)
{
    return -juce::jmax (20.0f * std::log10 (gain + 1.0e-6f), -100.0f);
}

/** Samples that are not finite or are absurdly large are heard as silence by the
    filters and envelopes, so one bad sample cannot poison their state. */
float sane (float x)
{
    return std::abs (x) <= 1.0e9f ? x : 0.0f;
}

using BlockConstants = PlosiveProcessor::BlockConstants;
} // namespace

void PlosiveProcessor::setFreq (float f)
{
    using bandfilters::Response;
    const int index = juce::jlimit (kMinFreq, kMaxFreq, (int) std::lround (f)) - kMinFreq;
    const bool prepared = setsMatchRate() && (size_t) index < lowSets.size();

    // Before the sets exist (no prepareToPlay yet) they are made here, off the audio thread.
    const auto fs = (float) sampleRate;
    const auto low = prepared ? lowSets[(size_t) index] : bandfilters::make (Response::lowPass, fs, f);
    const auto all = prepared ? allSets[(size_t) index] : bandfilters::make (Response::allPass, fs, f);

    for (int ch = 0; ch < 2; ++ch)
    {
        splitLow1[ch].coefficients = low;
        splitLow2[ch].coefficients = low;
        splitAll[ch].coefficients = all;
        run.splitLow1[ch].setCoefficients (*low);
        run.splitLow2[ch].setCoefficients (*low);
        run.splitAll[ch].setCoefficients (*all);
    }

    currentFreq = f;
}

namespace
{
/** Phase 1 over one pass: detector, bursts and gain, sample by sample, leaving the gain of
    every sample in p.pass.gain. The running state is held in locals for the pass, where the
    compiler can keep it in registers, and written back at its end. */
void detectPass (PlosiveProcessor& p, const float* in0, const float* in1, int len, const BlockConstants& k)
{
    auto detLow1 = p.run.detLow1, detLow2 = p.run.detLow2, voiceHigh = p.run.voiceHigh, voiceLow = p.run.voiceLow;
    float envLow = p.envLow, envLowSlow = p.envLowSlow, envVoice = p.envVoice, gain = p.gain;
    bool inBurst = p.inBurst;
    int holdLeft = p.holdLeft;
    float accLevel = p.accLevel, accLow = p.accLow, slotMinGain = p.slotMinGain;
    int accCount = p.accCount;

    for (int i = 0; i < len; ++i)
    {
        const float m = (sane (in0[i]) + sane (in1[i])) * 0.5f;
        const float low = std::abs (detLow2.process (detLow1.process (m)));
        const float voice = std::abs (voiceLow.process (voiceHigh.process (m)));

        envLow += pick (envLow < low, k.lowRise, k.lowFall) * (low - envLow);
        envVoice += pick (voice > envVoice, k.voiceRise, k.voiceFall) * (voice - envVoice);

        envLowSlow += (inBurst ? 0.0f : k.slow) * (low - envLowSlow); // frozen during a burst

        float score = 0.0f;

        // Outside a burst the score is 0, and nothing changes, unless the low band is above
        // the gate and above both thresholds; those tests need no logarithm. (Comparing the
        // raw levels can only pass more, never fewer, samples than comparing the floored
        // dB levels, so the full test below still decides.)
        const float lowLevel = envLow + 1.0e-9f;

        // The three tests are combined without short cuts: each alone flickers with the
        // signal, while all three together are rarely true, which a branch predicts well.
        const bool candidate = (lowLevel > kGateLevel) & (lowLevel > k.riseRatio * (envLowSlow + 1.0e-9f))
                               & (lowLevel > k.dominanceRatio * (envVoice + 1.0e-9f));

        if (inBurst || candidate)
        {
            const float lowDb = levelDb (envLow), slowDb = levelDb (envLowSlow), voiceDb = levelDb (envVoice);

            if (lowDb > -50.0f)
                score = ramp (lowDb - slowDb - k.riseThreshold) * ramp (lowDb - voiceDb - k.dominanceThreshold);

            // Inside a burst the terms relax so that the cut lasts through the burst's tail.
            const auto relax = [&]
            {
                score = std::max (score, ramp (lowDb - slowDb - 3.0f) * ramp (lowDb - voiceDb - k.dominanceThreshold + 3.0f));
            };

            if (score > 0.05f)
            {
                if (! inBurst)
                    p.foundCount.store (p.foundCount.load (std::memory_order_relaxed) + 1);

                inBurst = true;
                holdLeft = k.holdSamples;
                relax();
            }
            else if (inBurst)
            {
                if (holdLeft-- > 1)
                    relax();
                else
                    inBurst = false;
            }
        }

        const float target = score > 0.0f ? fastmath::exp2 (k.depthOctaves * score) : 1.0f;
        gain += pick (target < gain, k.gainFall, k.gainRise) * (target - gain);
        p.pass.gain[i] = gain;

        if (! k.bypassOn)
            slotMinGain = std::min (slotMinGain, gain);

        accLevel = std::max (accLevel, std::abs (m));
        accLow = std::max (accLow, envLow);

        if (++accCount >= k.slotSamples)
        {
            const float slotCut = juce::jmax (0.0f, cutDb (slotMinGain));
            const int w = p.histWrite.load (std::memory_order_relaxed);
            p.histLevel[w].store (accLevel, std::memory_order_relaxed);
            p.histLow[w].store (accLow, std::memory_order_relaxed);
            p.histCut[w].store (slotCut, std::memory_order_relaxed);
            p.histWrite.store ((w + 1) % PlosiveProcessor::kHistSlots);
            accLevel = accLow = 0.0f;
            slotMinGain = 1.0f;
            accCount = 0;
        }
    }

    p.run.detLow1 = detLow1;
    p.run.detLow2 = detLow2;
    p.run.voiceHigh = voiceHigh;
    p.run.voiceLow = voiceLow;
    p.envLow = envLow;
    p.envLowSlow = envLowSlow;
    p.envVoice = envVoice;
    p.gain = gain;
    p.inBurst = inBurst;
    p.holdLeft = holdLeft;
    p.accLevel = accLevel;
    p.accLow = accLow;
    p.accCut = juce::jmax (0.0f, cutDb (slotMinGain));
    p.slotMinGain = slotMinGain;
    p.accCount = accCount;
}

/** One channel's look-ahead ring and split sections, held in locals for a pass. */
struct SplitChannel
{
    SplitChannel (PlosiveProcessor& p, int ch)
        : ring (p.delayBuf[ch]), low1 (p.run.splitLow1[ch]), low2 (p.run.splitLow2[ch]), all (p.run.splitAll[ch])
    {
    }

    void writeBack (PlosiveProcessor& p, int ch) const
    {
        p.run.splitLow1[ch] = low1;
        p.run.splitLow2[ch] = low2;
        p.run.splitAll[ch] = all;
    }

    template <bool listenOn, bool bypassOn>
    float process (float x, int w, int lookahead, float g, float outGain) noexcept
    {
        ring[w] = x;
        const float d = ring[(w - lookahead) & PlosiveProcessor::kRingMask];
        const float clean = sane (d);
        const float lowBand = low2.process (low1.process (clean));
        const float allPassed = all.process (clean);
        const float removed = (1.0f - g) * lowBand;
        const float y = outGain * (listenOn ? removed : allPassed - removed);
        return bypassOn ? d : y;
    }

    float* ring;
    Section low1, low2, all;
};

/** The split loop for one setting of the block's listen and bypass switches. */
template <bool listenOn, bool bypassOn>
void splitLoop (PlosiveProcessor& p, float* const* io, int numChannels, int len, float outGain)
{
    const float* gains = p.pass.gain;
    const int lookahead = p.lookahead;
    SplitChannel left (p, 0);

    if (numChannels == 2)
    {
        SplitChannel right (p, 1);

        for (int i = 0, w = p.delayWrite; i < len; ++i, w = (w + 1) & PlosiveProcessor::kRingMask)
        {
            io[0][i] = left.process<listenOn, bypassOn> (io[0][i], w, lookahead, gains[i], outGain);
            io[1][i] = right.process<listenOn, bypassOn> (io[1][i], w, lookahead, gains[i], outGain);
        }

        right.writeBack (p, 1);
    }
    else
    {
        for (int i = 0, w = p.delayWrite; i < len; ++i, w = (w + 1) & PlosiveProcessor::kRingMask)
            io[0][i] = left.process<listenOn, bypassOn> (io[0][i], w, lookahead, gains[i], outGain);
    }

    left.writeBack (p, 0);
}

/** Phase 2 over one pass: each channel through the look-ahead and the split, with the
    gains of phase 1. Stereo runs both channels in one loop so that their filters overlap. */
void splitPass (PlosiveProcessor& p, float* const* io, int numChannels, int len, const BlockConstants& k)
{
    if (k.bypassOn)
        splitLoop<false, true> (p, io, numChannels, len, k.outGain);
    else if (k.listenOn)
        splitLoop<true, false> (p, io, numChannels, len, k.outGain);
    else
        splitLoop<false, false> (p, io, numChannels, len, k.outGain);

    p.delayWrite = (p.delayWrite + len) & PlosiveProcessor::kRingMask;
}
} // namespace

void PlosiveProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) DABRELLE_AUDIO_CALLBACK
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);

    if (numChannels == 0)
        return;

    if (const float freq = pFreq->load(); std::abs (freq - currentFreq) > 0.5f)
        setFreq (freq);

    const auto fs = (float) sampleRate;
    const std::array<float, 6> key { fs, pSens->load(), pAmount->load(), pOut->load(), pBypass->load(), pListen->load() };

    // The constants change only with the rate and the parameters: small blocks reuse them.
    if (key != constantsKey)
    {
        const float s = key[1] * 0.01f;
        const float a = key[2] * 0.01f;
        constants = { onePole (fs, 0.001f), onePole (fs, 0.025f), onePole (fs, 0.002f), onePole (fs, 0.060f),
                      onePole (fs, 0.25f), onePole (fs, 0.001f), onePole (fs, 0.040f),
                      14.0f - 10.0f * s, 9.0f - 10.0f * s,
                      std::exp2 ((14.0f - 10.0f * s) * kOctavesPerDb), std::exp2 ((9.0f - 10.0f * s) * kOctavesPerDb),
                      -30.0f * a * kOctavesPerDb,
                      std::pow (10.0f, key[3] / 20.0f),
                      (int) (sampleRate * 0.03), (int) (sampleRate * 0.01),
                      key[4] > 0.5f, key[5] > 0.5f };
        constantsKey = key;
    }

    const auto& k = constants;

    float* const channels[2] = { buffer.getWritePointer (0), buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr };
    float blockMinGain = 1.0f;

    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int len = juce::jmin (kChunk, numSamples - start);
        float* const io[2] = { channels[0] + start, channels[1] != nullptr ? channels[1] + start : nullptr };

        detectPass (*this, io[0], io[1] != nullptr ? io[1] : io[0], len, k);

        if (! k.bypassOn)
            for (int i = 0; i < len; ++i)
                blockMinGain = std::min (blockMinGain, pass.gain[i]);

        splitPass (*this, io, numChannels, len, k);
    }

    const float blockCut = juce::jmax (0.0f, cutDb (blockMinGain));
    cutNowDb.store (blockCut);

    if (blockCut >= cutHoldState)
    {
        cutHoldState = blockCut;
        cutHoldLeft = (int) (sampleRate * 1.5);
    }
    else
    {
        // Counts down to zero and stays there, so hours of falling cannot overflow it.
        cutHoldLeft = juce::jmax (cutHoldLeft - numSamples, 0);

        if (cutHoldLeft <= 0)
            cutHoldState = juce::jmax (cutHoldState - 12.0f * (float) numSamples / fs, blockCut);
    }

    cutHoldDb.store (cutHoldState);
}
