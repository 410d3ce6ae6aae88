#include "RendererSpeed.h"

#include "MemoryReuse.h"
#include "Processor.h"
#include "Render.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;

/** 60 s of `voice` on `channels` channels: channel n starts 1.3 n seconds later in the loop
    and is n dB lower, so that no two channels are alike. */
juce::AudioBuffer<float> sixtySeconds (const juce::AudioBuffer<float>& voice, int channels, double rate)
{
    const int length = (int) (60.0 * rate), loop = voice.getNumSamples();
    juce::AudioBuffer<float> audio (channels, length);

    for (int ch = 0; ch < channels; ++ch)
    {
        const int offset = (int) (1.3 * rate * ch);
        const float level = juce::Decibels::decibelsToGain ((float) -ch);

        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, level * voice.getSample (ch % 2, (i + offset) % loop));
    }

    return audio;
}

double nsPerFrame (Clock::time_point start, int frames)
{
    return std::chrono::duration<double, std::nano> (Clock::now() - start).count() / frames;
}
} // namespace

void printRendererSpeed (const juce::AudioBuffer<float>& voice, bool quick)
{
    if (voice.getNumSamples() == 0)
    {
        std::printf ("renderer: not measured, the speech file cannot be read\n");
        return;
    }

    constexpr double rate = 48000.0;
    app::reuseFreedMemory(); // as the command line does

    for (const int channels : { 1, 2, 8 })
    {
        const auto audio = sixtySeconds (voice, channels, rate);
        const int length = audio.getNumSamples();
        const juce::TemporaryFile in (".wav"), out (".wav");
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (in.getFile()), rate, (unsigned int) channels, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, length);
        }

        std::vector<double> renderTimes, engineTimes;

        for (int run = 0; run < (quick ? 3 : 9); ++run)
        {
            // Each render writes a new file, as a first render of a recording does.
            out.getFile().deleteFile();
            PlosiveProcessor p;
            std::atomic<juce::int64> frames { 0 };
            const auto start = Clock::now();
            const auto result = app::renderFile (p, in.getFile(), out.getFile(), frames, nullptr, { 0, false, false });
            renderTimes.push_back (nsPerFrame (start, length));

            if (result.error.isNotEmpty())
                std::printf ("renderer failed: %s\n", result.error.toRawUTF8());

            // The engine alone, as the renderer runs it: one processor for mono and stereo,
            // one mono processor a channel for more.
            const int voices = channels <= 2 ? 1 : channels;
            const int voiceChannels = channels / voices;
            std::vector<std::unique_ptr<PlosiveProcessor>> engines;

            for (int v = 0; v < voices; ++v)
            {
                engines.push_back (std::make_unique<PlosiveProcessor>());
                engines.back()->setPlayConfigDetails (voiceChannels, voiceChannels, rate, 512);
                engines.back()->prepareToPlay (rate, 512);
            }

            juce::AudioBuffer<float> copy (audio);
            juce::MidiBuffer midi;
            const auto engineStart = Clock::now();

            for (int pos = 0; pos < length; pos += 512)
                for (int v = 0; v < voices; ++v)
                {
                    juce::AudioBuffer<float> part (copy.getArrayOfWritePointers() + v * voiceChannels, voiceChannels, pos,
                                                   std::min (512, length - pos));
                    engines[(size_t) v]->processBlock (part, midi);
                }

            engineTimes.push_back (nsPerFrame (engineStart, length));
        }

        // The ratios run by run, each of a render and the engine timed one after the other, so
        // that a slow spell of the machine weighs on both sides of a ratio.
        std::vector<double> ratios;

        for (size_t run = 0; run < renderTimes.size(); ++run)
            ratios.push_back (engineTimes[run] / renderTimes[run]);

        const auto median = [] (std::vector<double> v)
        {
            std::sort (v.begin(), v.end());
            return v[v.size() / 2];
        };

        const double render = median (renderTimes), engine = median (engineTimes);
        const auto what = channels == 1 ? juce::String ("mono") : channels == 2 ? juce::String ("stereo") : juce::String (channels) + "-channel";
        std::printf ("%-48s %12.2f ns/frame\n", ("renderer, 60 s " + what + " 24-bit WAV of speech to WAV").toRawUTF8(), render);
        std::printf ("%-48s %12.2f ns/frame\n", "processBlock alone on the same audio", engine);
        const auto [least, most] = std::minmax_element (ratios.begin(), ratios.end());
        std::printf ("%-48s %12.0f %%   (runs %.0f-%.0f %%)\n", "renderer throughput / engine throughput", 100.0 * median (ratios),
                     100.0 * *least, 100.0 * *most);
    }
}
