#include "Processor.h"

#include "engine/BandFilters.h"
#include "engine/BurstScore.h"
#include "engine/DenormalsOff.h"
#include "engine/DetectorPass.h"
#include "EnginePass.h"
#include "engine/FastMath.h"


// The audio thread's side of the processor: preparing the engine and its filters, the split
// filters' coefficients, the block's constants, the passes of the engine (EnginePass.cpp) and
// the block's meters.
namespace
{
constexpr float kOctavesPerDb = 0.16609640f; // log2 (10) / 20

/** One-pole smoothing coefficient for a time constant of `seconds`. */
float onePole (float fs, float seconds)
{
    return 1.0f - std::exp (-1.0f / (fs * seconds));
}

/** Adds a pass that starts `start` samples into the block to the block's sample log. */
void logPass (PlosiveProcessor::SampleLog& log, const PlosiveProcessor::Pass& pass, int start, int len, bool bypassed)
{
    if (bypassed)
        std::fill (log.gain + start, log.gain + start + len, 1.0f);
    else
        std::copy (pass.gain, pass.gain + len, log.gain + start);

    std::copy (pass.envLow, pass.envLow + len, log.envLow + start);

    if (log.envVoice != nullptr)
        std::copy (pass.envVoice, pass.envVoice + len, log.envVoice + start);

    for (int e = 0; e < pass.numEdges; ++e)
        log.edges.push_back ({ start + pass.edges[e].at, pass.edges[e].begins });
}

/** The constants of the blocks at one sample rate and one setting of the parameters. */
PlosiveProcessor::BlockConstants blockConstants (const PlosiveProcessor::ConstantsKey& key, double sampleRate)
{
    const float fs = key.sampleRate;
    const float s = key.sens * 0.01f;
    const float a = key.amount * 0.01f;
    PlosiveProcessor::BlockConstants c {};
    c.lowRise = onePole (fs, 0.001f);
    c.lowFall = onePole (fs, 0.025f);
    c.voiceRise = onePole (fs, 0.002f);
    c.voiceFall = onePole (fs, 0.060f);
    c.slow = onePole (fs, 0.25f);
    c.gainFall = onePole (fs, 0.001f);
    c.gainRise = onePole (fs, 0.040f);
    c.riseThreshold = 14.0f - 10.0f * s;
    c.dominanceThreshold = 9.0f - 10.0f * s;
    c.riseRatio = std::exp2 (c.riseThreshold * kOctavesPerDb);
    c.dominanceRatio = std::exp2 (c.dominanceThreshold * kOctavesPerDb);

    // Where the levels alone decide the score's ramps and its gate, by a margin.
    const float rampThresholds[4] = { c.riseThreshold, c.dominanceThreshold, 3.0f, c.dominanceThreshold - 3.0f };
    constexpr float margin = engine::kDecidedMarginDb;

    for (int k = 0; k < 4; ++k)
    {
        c.rampFull[k] = std::exp2 ((rampThresholds[k] + 6.0f + margin) * kOctavesPerDb);
        c.rampNone[k] = std::exp2 ((rampThresholds[k] - margin) * kOctavesPerDb);
    }

    c.gateOpen = std::exp2 ((-50.0f + margin) * kOctavesPerDb);
    c.gateShut = std::exp2 ((-50.0f - margin) * kOctavesPerDb);
    c.depthOctaves = -30.0f * a * kOctavesPerDb;
    c.fullCut = fastmath::exp2 (c.depthOctaves);
    c.outGain = std::pow (10.0f, key.outDb / 20.0f); // not Decibels::decibelsToGain: its dB * 0.05 differs in the last bit
    c.holdSamples = (int) (sampleRate * 0.03);
    c.slotSamples = (int) (sampleRate * 0.01);
    c.bypassOn = key.bypass > 0.5f;
    c.listenOn = key.listen > 0.5f;
    return c;
}
/** The detector's sections in its lanes: the low band's two in lanes 0 and 2, the voice
    band's high- and low-pass in lanes 1 and 3. */
void setDetectorLanes (SectionLanes& lanes, const bandfilters::Coefficients& low, const bandfilters::Coefficients& voiceHigh,
                       const bandfilters::Coefficients& voiceLow) noexcept
{
    lanes.setCoefficients (0, low);
    lanes.setCoefficients (1, voiceHigh);
    lanes.setCoefficients (2, low);
    lanes.setCoefficients (3, voiceLow);
}
} // namespace

engine::Detector engine::coldDetector (double sampleRate)
{
    using bandfilters::Response;
    const auto fs = (float) sampleRate;
    Detector d;
    setDetectorLanes (d.sections, *bandfilters::make (Response::lowPass, fs, 120.0f), *bandfilters::make (Response::highPass, fs, 300.0f),
                      *bandfilters::make (Response::lowPass, fs, 3000.0f));

    // The rates of a block at this sample rate; the parameters do not change them.
    const auto block = blockConstants ({ fs, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, sampleRate);
    d.lowRise = block.lowRise;
    d.lowFall = block.lowFall;
    d.voiceRise = block.voiceRise;
    d.voiceFall = block.voiceFall;
    return d;
}

void PlosiveProcessor::prepareEngine()
{
    std::fill (&delayBuf[0][0], &delayBuf[0][0] + 2 * kRingSize, 0.0f);
    delayWrite = 0;

    using bandfilters::Response;
    const auto fs = (float) sampleRate;
    const auto detector = bandfilters::make (Response::lowPass, fs, 120.0f);
    detLow1.coefficients = detector;
    detLow2.coefficients = detector;
    voiceHigh.coefficients = bandfilters::make (Response::highPass, fs, 300.0f);
    voiceLow.coefficients = bandfilters::make (Response::lowPass, fs, 3000.0f);

    setDetectorLanes (run.detector, *detector, *voiceHigh.coefficients, *voiceLow.coefficients);

    if (! setsMatchRate())
    {
        lowSets.clear();
        allSets.clear();

        for (int f = kMinFreq; f <= kMaxFreq; ++f)
        {
            lowSets.push_back (bandfilters::make (Response::lowPass, fs, (float) f));
            allSets.push_back (bandfilters::make (Response::allPass, fs, (float) f));
        }

        setsRate = sampleRate;
    }

    setFreq (pFreq->load());

    for (auto* f : { &detLow1, &detLow2, &voiceHigh, &voiceLow })
        f->reset();

    for (int ch = 0; ch < 2; ++ch)
        for (auto* f : { &splitLow1[ch], &splitLow2[ch], &splitAll[ch] })
            f->reset();

    for (auto* sections : { &run.detector, &run.splitLow, &run.splitAll })
        sections->reset();

    envLow = envLowSlow = envVoice = 0.0f;
    holdLeft = 0;
    inBurst = false;
    gain = 1.0f;
}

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
        run.splitLow.setCoefficients (ch, *low);     // first sections
        run.splitLow.setCoefficients (ch + 2, *low); // second sections
        run.splitAll.setCoefficients (ch, *all);
    }

    currentFreq = f;
}

void PlosiveProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) DABRELLE_AUDIO_CALLBACK
{
    runBlock (buffer, false);
}

void PlosiveProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) DABRELLE_AUDIO_CALLBACK
{
    // JUCE's default would pass the input through undelayed while the latency stays
    // reported, so a host's compensation would put the bypassed track 5 ms early.
    runBlock (buffer, true);
}

void PlosiveProcessor::runBlock (juce::AudioBuffer<float>& buffer, bool bypassedByHost) DABRELLE_AUDIO_CALLBACK
{
    // Denormals flushed to zero for the block. Most hosts' audio threads (and the renderer)
    // have it so already, and then the control register, slow to write, is left alone.
    const DenormalsOff denormalsOff;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);

    if (numChannels == 0)
        return;

    if (rateRefused)
    {
        buffer.clear();
        return;
    }

    if (const float freq = pFreq->load(); std::abs (freq - currentFreq) > 0.5f)
        setFreq (freq);

    const auto fs = (float) sampleRate;
    const float bypass = bypassedByHost ? 1.0f : pBypass->load();
    const ConstantsKey key { fs, pSens->load(), pAmount->load(), pOut->load(), bypass, pListen->load() };
    hostBypassed.store (bypassedByHost, std::memory_order_relaxed);

    // The constants change only with the rate and the parameters: small blocks reuse them.
    if (key != constantsKey)
    {
        constants = blockConstants (key, sampleRate);
        constantsKey = key;
    }

    float* const channels[2] = { buffer.getWritePointer (0), buffer.getNumChannels() >= 2 ? buffer.getWritePointer (1) : nullptr };
    float blockMinGain = 1.0f;

    if (sampleLog != nullptr)
        sampleLog->edges.clear();

    for (int start = 0; start < numSamples; start += kPassLength)
    {
        const int len = juce::jmin (kPassLength, numSamples - start);
        float* const io[2] = { channels[0] + start, channels[1] != nullptr ? channels[1] + start : nullptr };

        blockMinGain = std::min (blockMinGain, engine::runPass (*this, io, numChannels, len, constants));

        if (sampleLog != nullptr)
            logPass (*sampleLog, pass, start, len, constants.bypassOn);
    }

    // The meters are read on their own: no order with anything else is needed.
    const float blockCut = engine::meteredCutDb (blockMinGain);
    cutNowDb.store (blockCut, std::memory_order_relaxed);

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

    cutHoldDb.store (cutHoldState, std::memory_order_relaxed);
}
