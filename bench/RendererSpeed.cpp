#include "RendererSpeed.h"

#include "app/formats/MakeWriter.h"
#include "app/cli/MemoryReuse.h"
#include "Processor.h"
#include "app/render/Render.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double rate = 48000.0;

/** `seconds` of `voice` from `start` seconds into its loop on `channels` channels: channel n
    starts 1.3 n seconds later and is n dB lower, so that no two channels are alike. */
juce::AudioBuffer<float> looped (const juce::AudioBuffer<float>& voice, int channels, double seconds, double start = 0.0)
{
    const int length = (int) (seconds * rate), loop = voice.getNumSamples();
    juce::AudioBuffer<float> audio (channels, length);

    for (int ch = 0; ch < channels; ++ch)
    {
        const int offset = (int) ((start + 1.3 * ch) * rate);
        const float level = juce::Decibels::decibelsToGain ((float) -ch);

        for (int i = 0; i < length; ++i)
            audio.setSample (ch, i, level * voice.getSample (ch % 2, (i + offset) % loop));
    }

    return audio;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    const auto writer = app::makeWriter (wav, stream, rate, audio.getNumChannels(), 24);
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

double nanoseconds (Clock::time_point start)
{
    return std::chrono::duration<double, std::nano> (Clock::now() - start).count();
}

/** processBlock alone on `audio` in blocks of 512, as the renderer runs it: one processor
    for mono and stereo, one mono processor a channel for more. Returns the nanoseconds. */
double engineTime (const juce::AudioBuffer<float>& audio)
{
    const int channels = audio.getNumChannels(), length = audio.getNumSamples();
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
    const auto start = Clock::now();

    for (int pos = 0; pos < length; pos += 512)
        for (int v = 0; v < voices; ++v)
        {
            juce::AudioBuffer<float> part (copy.getArrayOfWritePointers() + v * voiceChannels, voiceChannels, pos,
                                           std::min (512, length - pos));
            engines[(size_t) v]->processBlock (part, midi);
        }

    return nanoseconds (start);
}

/** Renders `inputs` one after another with one processor, as a job of the command line
    does, each to a new file. Returns the nanoseconds. */
double renderTime (const std::vector<juce::File>& inputs, const juce::File& folder)
{
    PlosiveProcessor p;
    std::atomic<juce::int64> frames { 0 };
    folder.deleteRecursively();
    folder.createDirectory();
    const auto start = Clock::now();

    for (const auto& in : inputs)
    {
        const auto result = app::renderFile (p, in, folder.getChildFile (in.getFileName()), frames, nullptr, { 0, false, false, {}, false, false });

        if (result.error.isNotEmpty())
            std::printf ("renderer failed: %s\n", result.error.toRawUTF8());
    }

    return nanoseconds (start);
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

/** Times renders of `inputs` (holding `audio`, `frames` frames in all) against the engine
    alone on the same audio, run after run, and prints both and their ratio. The ratio is
    taken run by run, of a render and the engine timed one after the other, so that a slow
    spell of the machine weighs on both sides of a ratio. */
void compare (const char* what, const std::vector<juce::File>& inputs, const std::vector<juce::AudioBuffer<float>>& audio,
              double frames, bool quick)
{
    const juce::TemporaryFile outputs;
    std::vector<double> renders, engines, ratios;

    for (int run = 0; run < (quick ? 3 : 9); ++run)
    {
        renders.push_back (renderTime (inputs, outputs.getFile()) / frames);
        double engine = 0.0;

        for (const auto& a : audio)
            engine += engineTime (a);

        engines.push_back (engine / frames);
        ratios.push_back (engines.back() / renders.back());
    }

    outputs.getFile().deleteRecursively();
    const auto [least, most] = std::minmax_element (ratios.begin(), ratios.end());
    std::printf ("%-48s %12.2f ns/frame\n", what, median (renders));
    std::printf ("%-48s %12.2f ns/frame\n", "processBlock alone on the same audio", median (engines));
    std::printf ("%-48s %12.0f %%   (runs %.0f-%.0f %%)\n", "renderer throughput / engine throughput", 100.0 * median (ratios),
                 100.0 * *least, 100.0 * *most);
}
} // namespace

void printRendererSpeed (const juce::AudioBuffer<float>& voice, bool quick)
{
    if (voice.getNumSamples() == 0)
    {
        std::printf ("renderer: not measured, the speech file cannot be read\n");
        return;
    }

    app::reuseFreedMemory(); // as the command line does
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();

    for (const int channels : { 1, 2, 8 })
    {
        const auto audio = looped (voice, channels, 60.0);
        const auto in = folder.getFile().getChildFile ("speech" + juce::String (channels) + ".wav");
        writeWav (in, audio);
        const auto what = channels == 1 ? juce::String ("mono") : channels == 2 ? juce::String ("stereo") : juce::String (channels) + "-channel";
        compare (("renderer, 60 s " + what + " 24-bit WAV of speech to WAV").toRawUTF8(), { in }, { audio }, audio.getNumSamples(), quick);
    }

    // Short clips, as a dialogue editor's folder holds: what each file costs besides its audio.
    std::vector<juce::File> clips;
    std::vector<juce::AudioBuffer<float>> clipAudio;

    for (int n = 0; n < 20; ++n)
    {
        clipAudio.push_back (looped (voice, 2, 3.0, 0.7 * n));
        clips.push_back (folder.getFile().getChildFile ("clip" + juce::String (n) + ".wav"));
        writeWav (clips.back(), clipAudio.back());
    }

    compare ("renderer, 20 stereo clips of 3 s, one by one", clips, clipAudio, 20.0 * clipAudio.front().getNumSamples(), quick);
    folder.getFile().deleteRecursively();
}
