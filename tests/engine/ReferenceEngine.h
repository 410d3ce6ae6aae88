#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** The detector and remover written out the straightforward way, sample by sample, with
    JUCE's filter sections, filter coefficients of its own, and the standard library's
    logarithms and powers: the oracle that the processor's fast engine is checked against.
    It shares no code with the processor. */
class ReferenceEngine
{
public:
    struct Settings
    {
        float sens = 50.0f, amount = 70.0f, freq = 150.0f, outDb = 0.0f;
        bool bypass = false, listen = false;
    };

    static constexpr int kHistSlots = 400;

    ReferenceEngine (double sampleRate, Settings settings);

    /** The settings for the blocks that follow, as a host's automation between blocks: a
        split frequency more than 0.5 Hz from the current one takes new coefficients at the
        next block without clearing the filters. */
    void setSettings (Settings s);

    /** Processes one block of whole channels (one or two) and returns the output. */
    std::vector<std::vector<float>> process (std::vector<std::vector<float>> channels);

    int foundCount = 0;
    std::vector<long> burstStarts; // sample index of each burst's first triggering sample
    std::vector<long> burstEnds;   // sample index of each burst's last sample in burst
    std::vector<float> gains;      // the smoothed gain of every sample processed so far

    // The published measurements, as the processor publishes them.
    float cutNowDb = 0.0f, cutHoldDb = 0.0f;
    std::array<float, kHistSlots> histLevel {}, histLow {}, histCut {};
    int histWrite = 0;

    /** One second-order section's coefficients for a response at `f` Hz from the bilinear
        formulas, in single precision step by step as the engine must compute them (1/Q is
        the single-precision 1.4142271). */
    enum class Response { lowPass, highPass, allPass };
    static juce::dsp::IIR::Coefficients<float>::Ptr coefficients (Response r, double sampleRate, double f);

    /** The same five normalised coefficients (b0, b1, b2, a1, a2) computed in double: what
        the single-precision ones must equal up to their rounding. */
    static std::array<double, 5> exactCoefficients (Response r, double sampleRate, double f);

private:
    void setSplit (float f);

    double sampleRate;
    Settings settings;
    int lookahead;
    long position = 0;
    float currentFreq = -1.0f;

    using Filter = juce::dsp::IIR::Filter<float>;
    Filter detLow1, detLow2, voiceHigh, voiceLow, splitLow1[2], splitLow2[2], splitAll[2];
    std::vector<float> delay[2];
    int delayWrite = 0;
    float envLow = 0.0f, envLowSlow = 0.0f, envVoice = 0.0f, gain = 1.0f;
    int holdLeft = 0;
    bool inBurst = false;

    float cutHoldState = 0.0f;
    long cutHoldLeft = 0;
    float accLevel = 0.0f, accLow = 0.0f, accCut = 0.0f;
    int accCount = 0;
};
