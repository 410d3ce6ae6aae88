#pragma once

#include "Processor.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace testsupport
{
/** A processor prepared at `sampleRate` with the given plain parameter values. */
std::unique_ptr<PlosiveProcessor> makeProcessor (double sampleRate = 48000.0,
                                                 std::initializer_list<std::pair<const char*, float>> params = {});

/** Sets a parameter by its plain value, as a host would. */
void setPlain (juce::AudioProcessor& p, const juce::String& id, float plainValue);

/** Plain value of a parameter as the processor's tree holds it. */
float plain (PlosiveProcessor& p, const char* id);

/** Runs `input` (one vector per channel) through `p` in blocks of `blockSize`
    and returns the output. `beforeBlock`, if given, is told each block's first sample before
    the block runs, as a host changes a parameter between blocks. */
std::vector<std::vector<float>> process (juce::AudioProcessor& p,
                                         std::vector<std::vector<float>> input,
                                         int blockSize = 512,
                                         const std::function<void (int)>& beforeBlock = {});

/** A float's bits, so that outputs are compared bit for bit. */
std::uint32_t bitsOf (float v);

/** `numSamples` of a function of time in seconds. */
std::vector<float> signal (double sampleRate, int numSamples, const std::function<float (double)>& f);

/** Deterministic white noise in [-amplitude, amplitude]. */
std::vector<float> noise (int numSamples, float amplitude, int seed = 1);

/** Magnitude of the DFT of `x` at `frequency`, normalised so a unit sine reads 1. */
double magnitudeAt (const std::vector<float>& x, double sampleRate, double frequency, size_t start = 0);

/** Root-mean-square level of x[start, end). */
double rms (const std::vector<float>& x, size_t start, size_t end);
} // namespace testsupport

namespace testsupport
{
/** A vowel-like tone (harmonics of 180 Hz between 300 and 3000 Hz) at `voiceLevel`
    with low thumps (a decaying 55 Hz half-wave pulse, 40 ms) at `popTimes` seconds. */
std::vector<float> voiceWithPops (double sampleRate, double seconds, std::vector<double> popTimes,
                                  float popLevel = 0.5f, float voiceLevel = 0.05f);

/** True for an exact zero of either sign (`== 0.0f` without the float-equality warning). */
inline bool isZero (float v) { return std::fpclassify (v) == FP_ZERO; }
} // namespace testsupport
