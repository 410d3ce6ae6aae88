/*
 * Builds the benchmark audio as two-channel buffers at the requested rate. One path makes a second
 * of seeded noise, with or without decaying low thumps; the other decodes a recording, resamples
 * it and spreads it over two channels. The list at the end calls both paths and sets the order of
 * the signals. Nothing is cached, so each call generates or decodes everything again.
 */
#include "Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <random>

namespace signals
{
juce::AudioBuffer<float> noise (double rate, bool pops)
{
    juce::AudioBuffer<float> source (2, (int) rate);
    // The fixed seed makes every call give the same samples, so costs are compared on identical
    // input. One generator runs on through both channels, so their noise differs.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> uniform (-0.25f, 0.25f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            // Seconds since the last thump began: at 48 kHz it restarts every 12000 samples. The
            // thump is cut after 30 ms, when exp(-3) has already brought it down to about 5 %.
            const double u = std::fmod (i / rate, 0.25);
            const float thump = pops && u < 0.03 ? 0.5f * (float) (std::sin (juce::MathConstants<double>::twoPi * 55.0 * u) * std::exp (-u / 0.01)) : 0.0f;
            source.setSample (ch, i, (pops ? 0.2f : 1.0f) * uniform (rng) + thump);
        }

    return source;
}

juce::AudioBuffer<float> voice (const juce::File& file, double rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};

    const auto length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> mono (1, length);
    reader->read (&mono, 0, length, 0, true, false);

    // Resampled with JUCE's Lagrange interpolator when the rates differ.
    const double ratio = reader->sampleRate / rate;
    // The interpolator is given no input length, so this count must keep it inside the decoded
    // samples. From 44.1 to 48 kHz the ratio is 0.91875, and 44100 samples give 48000 - 4 = 47996.
    const auto outLength = (int) std::floor (length / ratio) - 4;
    juce::AudioBuffer<float> resampled (1, outLength);
    juce::LagrangeInterpolator interpolator;
    interpolator.process (ratio, mono.getReadPointer (0), resampled.getWritePointer (0), outLength);

    constexpr int kDelay = 9;
    const float kLower = juce::Decibels::decibelsToGain (-2.0f);
    juce::AudioBuffer<float> stereo (2, outLength);

    for (int i = 0; i < outLength; ++i)
    {
        stereo.setSample (0, i, resampled.getSample (0, i));
        // The first nine samples have no earlier sample to copy, so they are silent.
        stereo.setSample (1, i, i >= kDelay ? kLower * resampled.getSample (0, i - kDelay) : 0.0f);
    }

    return stereo;
}

std::vector<Signal> all (double rate)
{
    std::vector<Signal> list;
    list.push_back ({ "noise", noise (rate, false) });
    list.push_back ({ "noise+pops", noise (rate, true) });
    list.push_back ({ "demo clip", voice (juce::File (DABRELLE_DEMO_DIR).getChildFile ("demo.wav"), rate) });
    list.push_back ({ "speech+pops", voice (juce::File (DABRELLE_BENCH_DATA_DIR).getChildFile ("speech_pops.flac"), rate) });
    return list;
}
} // namespace signals
