#include "Processor.h"

#include "BandFilters.h"

namespace
{
constexpr float kFreqSkew = 0.7066950798f; // puts 150 Hz at the middle of the knob's travel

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

PlosiveProcessor::PlosiveProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VXPlosive", layout())
{
    pBypass = apvts.getRawParameterValue ("bypass");
    pSens = apvts.getRawParameterValue ("sens");
    pAmount = apvts.getRawParameterValue ("amount");
    pFreq = apvts.getRawParameterValue ("freq");
    pListen = apvts.getRawParameterValue ("listen");
    pOut = apvts.getRawParameterValue ("out");

    // Hosts may ask for the latency before the first prepareToPlay.
    setLatencySamples (lookahead);
}

PlosiveProcessor::~PlosiveProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout PlosiveProcessor::layout()
{
    const auto withLabel = [] (const juce::String& label)
    { return juce::AudioParameterFloatAttributes().withLabel (label); };

    using Float = juce::AudioParameterFloat;
    using Choice = juce::AudioParameterChoice;
    using Range = juce::NormalisableRange<float>;

    juce::AudioProcessorValueTreeState::ParameterLayout params;
    params.add (std::make_unique<Choice> (juce::ParameterID { "bypass", 1 }, "Bypass",
                                          juce::StringArray { "Active", "Bypass" }, 0));
    params.add (std::make_unique<Float> (juce::ParameterID { "sens", 1 }, "Sensitivity",
                                         Range (0.0f, 100.0f, 1.0f, 1.0f), 50.0f, withLabel ("%")));
    params.add (std::make_unique<Float> (juce::ParameterID { "amount", 1 }, "Amount",
                                         Range (0.0f, 100.0f, 1.0f, 1.0f), 70.0f, withLabel ("%")));
    params.add (std::make_unique<Float> (juce::ParameterID { "freq", 1 }, "Frequency",
                                         Range (60.0f, 300.0f, 1.0f, kFreqSkew), 150.0f, withLabel ("Hz")));
    params.add (std::make_unique<Choice> (juce::ParameterID { "listen", 1 }, "Listen",
                                          juce::StringArray { "Off", "On" }, 0));
    params.add (std::make_unique<Float> (juce::ParameterID { "out", 1 }, "Output",
                                         Range (-24.0f, 12.0f, 0.1f, 1.0f), 0.0f, withLabel ("dB")));
    return params;
}

const juce::String PlosiveProcessor::getName() const { return "VX Dabrelle"; }

void PlosiveProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    lookahead = (int) std::lround (0.005 * newSampleRate);

    if (lookahead != getLatencySamples())
        setLatencySamples (lookahead);

    std::fill (&delayBuf[0][0], &delayBuf[0][0] + 2 * kRingSize, 0.0f);
    delayWrite = 0;

    using bandfilters::Response;
    const auto fs = (float) sampleRate;
    const auto detector = bandfilters::make (Response::lowPass, fs, 120.0f);
    detLow1.coefficients = detector;
    detLow2.coefficients = detector;
    voiceHigh.coefficients = bandfilters::make (Response::highPass, fs, 300.0f);
    voiceLow.coefficients = bandfilters::make (Response::lowPass, fs, 3000.0f);

    // The split sets go in before the reset so that every filter is sized for its
    // final order here and never reallocates its state on the audio thread.
    setFreq (pFreq->load());

    for (auto* f : { &detLow1, &detLow2, &voiceHigh, &voiceLow })
        f->reset();

    for (int ch = 0; ch < 2; ++ch)
        for (auto* f : { &splitLow1[ch], &splitLow2[ch], &splitAll[ch] })
            f->reset();

    envLow = envLowSlow = envVoice = 0.0f;
    holdLeft = 0;
    inBurst = false;
    gain = 1.0f;
}

void PlosiveProcessor::releaseResources() {}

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

double PlosiveProcessor::getTailLengthSeconds() const { return 0.0; }
bool PlosiveProcessor::acceptsMidi() const { return false; }
bool PlosiveProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* PlosiveProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool PlosiveProcessor::hasEditor() const { return true; }

int PlosiveProcessor::getNumPrograms() { return 1; }
int PlosiveProcessor::getCurrentProgram() { return 0; }
void PlosiveProcessor::setCurrentProgram (int) {}
const juce::String PlosiveProcessor::getProgramName (int) { return {}; }
void PlosiveProcessor::changeProgramName (int, const juce::String&) {}

void PlosiveProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void PlosiveProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    const auto type = apvts.state.getType();

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (type.toString()))
        return;

    // Saved under the canonical tag whatever the case it was read with.
    xml->setTagName (type);
    auto tree = juce::ValueTree::fromXml (*xml);

    // A parameter missing from the block returns to its default rather than keeping
    // whatever value it had before the restore.
    for (auto* p : getParameters())
    {
        const auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);

        if (param == nullptr || tree.getChildWithProperty ("id", param->paramID).isValid())
            continue;

        juce::ValueTree child ("PARAM");
        child.setProperty ("id", param->paramID, nullptr);
        child.setProperty ("value", param->convertFrom0to1 (param->getDefaultValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    apvts.replaceState (tree);
}

bool PlosiveProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto& in = layouts.getMainInputChannelSet();
    const auto& out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}
