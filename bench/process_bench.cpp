/*
 * Measures with Google Benchmark what one processBlock call costs for each registered mix of
 * channels, rate and block size. Setup stays outside the timed loop: it prepares one processor and
 * one second of noise with thumps. Each iteration copies the next block in and processes it with
 * that same processor. The frame total then gives the throughput counters.
 */
#include "Processor.h"

#include <benchmark/benchmark.h>

#include <random>

// processBlock on speech-like noise with occasional low thumps, so the detector, the
// burst logic and the split all do real work. Arguments: channels, sample rate, block size.
static void processBlock (benchmark::State& state)
{
    const auto channels = (int) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);

    PlosiveProcessor p;
    p.setPlayConfigDetails (channels, channels, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);

    // One second of input, looped.
    const int length = (int) sampleRate;
    juce::AudioBuffer<float> source (channels, length);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.05f, 0.05f);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / sampleRate, u = std::fmod (t, 0.25);
            const float thump = u < 0.03 ? 0.5f * (float) (std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * u) * std::exp (-u / 0.01)) : 0.0f;
            source.setSample (ch, i, noise (rng) + thump);
        }

    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int pos = 0;

    for (auto _ : state)
    {
        // Processing overwrites the block, so it is refilled each time; the copy is part of the
        // measured time.
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, source, ch, pos, blockSize);

        p.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        // The modulus keeps a whole block inside the source. At 44100 Hz with blocks of 4096 it is
        // 40004, so position 36864 is followed by 40960 - 40004 = 956.
        pos = (pos + blockSize) % (length - blockSize);
    }

    const auto frames = (double) state.iterations() * blockSize;
    state.SetItemsProcessed ((int64_t) frames);
    // The rate is billions of frames per second, and inverting it gives nanoseconds per frame: a
    // million frames in 0.01 s is 0.1, inverted 10 ns.
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x_realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

BENCHMARK (processBlock)
    ->ArgNames ({ "ch", "rate", "block" })
    ->ArgsProduct ({ { 1, 2 }, { 44100, 48000, 96000 }, { 32, 512, 4096 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
