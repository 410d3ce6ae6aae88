#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace appfixture
{
/** Writes `channels` of audio to `file` in the format its extension names. */
void writeAudio (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate, int bits);

/** Reads a whole file back as floats, with its format details. */
struct Audio
{
    std::vector<std::vector<float>> channels;
    double sampleRate = 0.0;
    int bits = 0;
    juce::String format;
};

Audio readAudio (const juce::File& file);

/** Noise made by sox (repeatably, with -R) through its `synth` and filters at 48 kHz, read
    back and set to `rmsDb` dBFS RMS; empty when sox fails. */
std::vector<float> soxNoise (const juce::StringArray& synth, double seconds, float rmsDb);

/** One of the recorded voices of the test data (german, high_female, low_male) at 48 kHz:
    recorded at 24 kHz, each sample repeated (the voice band is what matters), at half level. */
std::vector<float> recordedSpeech (const char* name);

/** A fresh temporary folder, deleted with the object. */
struct TempDir
{
    TempDir();
    ~TempDir();
    juce::File dir;
};
} // namespace appfixture
