#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** The detector and remover written out the straightforward way, sample by sample, with
    JUCE's filters and the standard library's logarithms and powers: the oracle that the
    processor's fast engine is checked against. */
class ReferenceEngine
{
public:
    struct Settings
    {
        float sens = 50.0f, amount = 70.0f, freq = 150.0f, outDb = 0.0f;
        bool bypass = false, listen = false;
    };

    ReferenceEngine (double sampleRate, Settings settings);

    /** Processes whole channels (one or two) and returns the output. */
    std::vector<std::vector<float>> process (std::vector<std::vector<float>> channels);

    int foundCount = 0;
    std::vector<long> burstStarts; // sample index of each burst's first triggering sample

private:
    double sampleRate;
    Settings settings;
    int lookahead;
    long position = 0;

    using Filter = juce::dsp::IIR::Filter<float>;
    Filter detLow1, detLow2, voiceHigh, voiceLow, splitLow1[2], splitLow2[2], splitAll[2];
    std::vector<float> delay[2];
    int delayWrite = 0;
    float envLow = 0.0f, envLowSlow = 0.0f, envVoice = 0.0f, gain = 1.0f;
    int holdLeft = 0;
    bool inBurst = false;
};
