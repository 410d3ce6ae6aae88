#include "Processor.h"

#include "BandFilters.h"

// The audio thread's side of the processor: the split filters' coefficients and the
// per-sample detector, burst logic, gain, split, listen, bypass and metering.
namespace
{
/** One-pole smoothing coefficient for a time constant of `seconds`. */
float onePole (float fs, float seconds)
{
    return 1.0f - std::exp (-1.0f / (fs * seconds));
}

/** Level of an envelope in dB, floored at -100 dB. */
float levelDb (float envelope)
{
    return juce::jmax (20.0f * std::log10 (envelope + 1.0e-9f), -100.0f);
}

float ramp (float excessDb)
{
    return juce::jlimit (0.0f, 1.0f, excessDb / 6.0f);
}

/** Samples that are not finite or are absurdly large are heard as silence by the
    filters and envelopes, so one bad sample cannot poison their state. */
float sane (float x)
{
    return std::abs (x) <= 1.0e9f ? x : 0.0f;
}
} // namespace

void PlosiveProcessor::setFreq (float f)
{
    using bandfilters::Response;
    const auto fs = (float) sampleRate;
    const auto low = bandfilters::make (Response::lowPass, fs, f);
    const auto all = bandfilters::make (Response::allPass, fs, f);

    for (int ch = 0; ch < 2; ++ch)
    {
        splitLow1[ch].coefficients = low;
        splitLow2[ch].coefficients = low;
        splitAll[ch].coefficients = all;
    }

    currentFreq = f;
}

void PlosiveProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);

    if (numChannels == 0)
        return;

    if (const float freq = pFreq->load(); std::abs (freq - currentFreq) > 0.5f)
        setFreq (freq);

    const bool bypassOn = pBypass->load() > 0.5f;
    const bool listenOn = pListen->load() > 0.5f;
    const float s = pSens->load() * 0.01f;
    const float a = pAmount->load() * 0.01f;
    const float outGain = std::pow (10.0f, pOut->load() / 20.0f);

    const auto fs = (float) sampleRate;
    const float kLowRise = onePole (fs, 0.001f), kLowFall = onePole (fs, 0.025f);
    const float kVoiceRise = onePole (fs, 0.002f), kVoiceFall = onePole (fs, 0.060f);
    const float kSlow = onePole (fs, 0.25f);
    const float kGainFall = kLowRise, kGainRise = onePole (fs, 0.040f);
    const float riseThreshold = 14.0f - 10.0f * s;
    const float dominanceThreshold = 9.0f - 10.0f * s;
    const float depthDb = -30.0f * a;
    const int holdSamples = (int) (sampleRate * 0.03);
    const int slotSamples = (int) (sampleRate * 0.01);

    float* const left = buffer.getWritePointer (0);
    float* const right = buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr;
    float* const channels[2] = { left, right };

    float blockCut = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x[2] = { left[i], right != nullptr ? right[i] : left[i] };
        const float m = (sane (x[0]) + sane (x[1])) * 0.5f;

        const float low = std::abs (detLow2.processSample (detLow1.processSample (m)));
        const float voice = std::abs (voiceLow.processSample (voiceHigh.processSample (m)));

        envLow += (envLow < low ? kLowRise : kLowFall) * (low - envLow);
        envVoice += (voice > envVoice ? kVoiceRise : kVoiceFall) * (voice - envVoice);

        if (! inBurst)
            envLowSlow += kSlow * (low - envLowSlow);

        const float lowDb = levelDb (envLow);
        const float slowDb = levelDb (envLowSlow);
        const float voiceDb = levelDb (envVoice);

        float score = lowDb > -50.0f ? ramp (lowDb - slowDb - riseThreshold) * ramp (lowDb - voiceDb - dominanceThreshold)
                                     : 0.0f;

        // Inside a burst the terms relax so that the cut lasts through the burst's tail.
        const auto relax = [&]
        {
            score = juce::jmax (score, ramp (lowDb - slowDb - 3.0f) * ramp (lowDb - voiceDb - dominanceThreshold + 3.0f));
        };

        if (score > 0.05f)
        {
            if (! inBurst)
                foundCount.store (foundCount.load (std::memory_order_relaxed) + 1);

            inBurst = true;
            holdLeft = holdSamples;
            relax();
        }
        else if (inBurst)
        {
            const int h = holdLeft--;

            if (h > 1)
                relax();
            else
                inBurst = false;
        }

        const float target = std::pow (10.0f, depthDb * score / 20.0f);
        gain += (target < gain ? kGainFall : kGainRise) * (target - gain);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            delayBuf[ch][delayWrite] = x[ch];
            const float d = delayBuf[ch][(delayWrite - lookahead) & kRingMask];
            const float clean = sane (d);

            const float lowBand = splitLow2[ch].processSample (splitLow1[ch].processSample (clean));
            const float allPassed = splitAll[ch].processSample (clean);
            const float removed = (1.0f - gain) * lowBand;
            const float y = outGain * (listenOn ? removed : allPassed - removed);

            channels[ch][i] = bypassOn ? d : y;
        }

        delayWrite = (delayWrite + 1) & kRingMask;

        const float cutDb = bypassOn ? 0.0f : -juce::jmax (20.0f * std::log10 (gain + 1.0e-6f), -100.0f);
        blockCut = juce::jmax (blockCut, cutDb);

        accLevel = juce::jmax (accLevel, std::abs (m));
        accLow = juce::jmax (accLow, envLow);
        accCut = juce::jmax (accCut, cutDb);

        if (++accCount >= slotSamples)
        {
            const int w = histWrite.load (std::memory_order_relaxed);
            histLevel[w].store (accLevel, std::memory_order_relaxed);
            histLow[w].store (accLow, std::memory_order_relaxed);
            histCut[w].store (accCut, std::memory_order_relaxed);
            histWrite.store ((w + 1) % kHistSlots);
            accLevel = accLow = accCut = 0.0f;
            accCount = 0;
        }
    }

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

