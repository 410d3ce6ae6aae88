/*
 * Sets up plug-in processors for tests, feeds them audio in blocks and measures what comes out.
 * Parameters go in by plain value and are normalised on the way, while audio is held as one vector
 * per channel. The synthetic inputs are pure functions of time or of a seed, so a test can build
 * the same input twice.
 */
#include "TestSupport.h"

#include <cstring>

#include <cmath>
#include <random>

namespace testsupport
{
std::unique_ptr<PlosiveProcessor> makeProcessor (double sampleRate,
                                                 std::initializer_list<std::pair<const char*, float>> params)
{
    auto p = std::make_unique<PlosiveProcessor>();

    // Parameters are set before prepareToPlay, so preparation already sees them.
    for (const auto& [id, value] : params)
        setPlain (*p, id, value);

    p->prepareToPlay (sampleRate, 512);
    return p;
}

void setPlain (juce::AudioProcessor& p, const juce::String& id, float plainValue)
{
    for (auto* param : p.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && ranged->paramID == id)
        {
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (plainValue));
            return;
        }
    }

    // An unknown id throws, so a mistyped name fails the test instead of leaving a default in
    // place.
    throw std::invalid_argument ("no parameter " + id.toStdString());
}

float plain (PlosiveProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

std::vector<std::vector<float>> process (juce::AudioProcessor& p, std::vector<std::vector<float>> input, int blockSize,
                                         const std::function<void (int)>& beforeBlock)
{
    const int numChannels = (int) input.size();
    const int numSamples = (int) input.front().size();
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        const int n = std::min (blockSize, numSamples - start);

        if (beforeBlock)
            beforeBlock (start);

        std::vector<float*> ptrs;

        // The pointers lead into this function's own copy of the input, which processBlock
        // overwrites in place. Each channel must be at least as long as the first.
        for (auto& ch : input)
            ptrs.push_back (ch.data() + start);

        juce::AudioBuffer<float> buffer (ptrs.data(), numChannels, n);
        p.processBlock (buffer, midi);
    }

    return input;
}

std::uint32_t bitsOf (float v)
{
    std::uint32_t bits = 0;
    // Copying the bits tells 0.0f from -0.0f, which compare equal as floats.
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

std::vector<float> signal (double sampleRate, int numSamples, const std::function<float (double)>& f)
{
    std::vector<float> x ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        x[(size_t) i] = f (i / sampleRate);

    return x;
}

std::vector<float> noise (int numSamples, float amplitude, int seed)
{
    std::mt19937 rng ((unsigned) seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x ((size_t) numSamples);

    for (auto& v : x)
        v = dist (rng);

    return x;
}

// Correlates x with a cosine and a sine. A unit sine over 480 samples holding whole cycles sums to
// 240, and 2 * 240 / 480 reads 1. Needs start below x.size().
double magnitudeAt (const std::vector<float>& x, double sampleRate, double frequency, size_t start)
{
    double re = 0.0, im = 0.0;
    const double w = 2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;

    for (size_t i = start; i < x.size(); ++i)
    {
        re += x[i] * std::cos (w * (double) i);
        im -= x[i] * std::sin (w * (double) i);
    }

    return 2.0 * std::hypot (re, im) / (double) (x.size() - start);
}

// The range must not be empty, or the division is 0 / 0.
double rms (const std::vector<float>& x, size_t start, size_t end)
{
    double sum = 0.0;

    for (size_t i = start; i < end; ++i)
        sum += (double) x[i] * x[i];

    return std::sqrt (sum / (double) (end - start));
}
} // namespace testsupport

namespace testsupport
{
std::vector<float> voiceWithPops (double sampleRate, double seconds, std::vector<double> popTimes,
                                  float popLevel, float voiceLevel)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    return signal (sampleRate, (int) (seconds * sampleRate), [&] (double t)
    {
        double v = 0.0;

        // Harmonics 2 to 16 span 360 to 2880 Hz, leaving the low end to the pops. Adding h as a
        // phase keeps them from all starting at zero together.
        for (int h = 2; h <= 16; ++h)
            v += std::sin (twoPi * 180.0 * h * t + h) / h;

        v *= voiceLevel;

        for (const double start : popTimes)
        {
            const double u = t - start;

            // The sine starts at zero, so a pop begins without a step, and by 40 ms its envelope
            // has fallen to about 0.036.
            if (u >= 0.0 && u < 0.04)
                v += popLevel * std::sin (twoPi * 55.0 * u) * std::exp (-u / 0.012);
        }

        return (float) v;
    });
}
} // namespace testsupport
