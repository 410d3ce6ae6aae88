// dabrelle_speed [--quick]
//
// One table, one run: the processor's cost per frame next to open-source dynamics plug-ins
// hosted through JUCE's LV2 hosting and fed the same noise at the same rate, block size
// and channel count, then the cost of painting the editor with the software renderer.
#include "Processor.h"
#include "Render.h"
#include "house/Editor.h"
#include "house/ScaledEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace
{
using Clock = std::chrono::steady_clock;

struct Row
{
    std::string name;
    double nsPerFrame = 0.0;
    double sampleRate = 48000.0;
};

/** Median over `runs` of the time to process `seconds` of audio in blocks, per frame. */
double timeProcessor (juce::AudioProcessor& p, int channels, double rate, int block, double seconds, int runs, bool pops)
{
    juce::AudioBuffer<float> source (channels, (int) rate);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.25f, 0.25f);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            const double t = i / rate, u = std::fmod (t, 0.25);
            const float thump = pops && u < 0.03 ? 0.5f * (float) (std::sin (juce::MathConstants<double>::twoPi * 55.0 * u) * std::exp (-u / 0.01)) : 0.0f;
            source.setSample (ch, i, (pops ? 0.2f : 1.0f) * noise (rng) + thump);
        }

    const int ioChannels = std::max ({ channels, p.getTotalNumInputChannels(), p.getTotalNumOutputChannels() });
    juce::AudioBuffer<float> buffer (ioChannels, block);
    juce::MidiBuffer midi;
    p.prepareToPlay (rate, block);
    const auto blocks = (int) (seconds * rate / block);
    std::vector<double> times;

    for (int run = 0; run <= runs; ++run) // the first run warms up
    {
        int pos = 0;
        const auto start = Clock::now();

        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < ioChannels; ++ch)
                buffer.copyFrom (ch, 0, source, ch % channels, pos, block);

            p.processBlock (buffer, midi);
            pos = (pos + block) % (source.getNumSamples() - block);
        }

        if (run > 0)
            times.push_back (std::chrono::duration<double, std::nano> (Clock::now() - start).count() / (blocks * (double) block));
    }

    p.releaseResources();
    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (juce::LV2PluginFormat& format, const juce::String& uri, juce::String& why)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, uri);

    if (types.isEmpty())
    {
        why = "not installed";
        return nullptr;
    }

    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, why);

    if (instance != nullptr)
        instance->enableAllBuses();

    return instance;
}

double timePaint (juce::Component& c, int runs)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    std::vector<double> times;

    for (int run = 0; run <= runs; ++run)
    {
        const auto start = Clock::now();
        {
            juce::Graphics g (image);
            c.paintEntireComponent (g, true);
        }

        if (run > 0)
            times.push_back (std::chrono::duration<double, std::milli> (Clock::now() - start).count());
    }

    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    const bool quick = argc > 1 && juce::String (argv[1]) == "--quick";
    const double seconds = quick ? 0.5 : 4.0;
    const int runs = quick ? 3 : 7;
    const juce::ScopedJuceInitialiser_GUI juceInit;

    std::vector<Row> rows;
    const auto own = [&] (const char* name, int channels, double rate, bool pops)
    {
        PlosiveProcessor p;
        p.setPlayConfigDetails (channels, channels, rate, 512);
        rows.push_back ({ name, timeProcessor (p, channels, rate, 512, seconds, runs, pops), rate });
    };

    own ("Dabrelle, stereo noise, 48 kHz", 2, 48000.0, false);
    own ("Dabrelle, mono noise, 48 kHz", 1, 48000.0, false);
    own ("Dabrelle, stereo noise, 96 kHz", 2, 96000.0, false);
    own ("Dabrelle, mono noise, 96 kHz", 1, 96000.0, false);
    own ("Dabrelle, stereo noise with pops, 48 kHz", 2, 48000.0, true);
    const double reference = rows.front().nsPerFrame;

    juce::LV2PluginFormat lv2; // finds the plug-ins in the default LV2 folders
    const std::pair<const char*, const char*> peers[] = {
        { "Calf Deesser", "http://calf.sourceforge.net/plugins/Deesser" },
        { "ZamDynamicEQ", "urn:zamaudio:ZamDynamicEQ" },
        { "Calf Compressor", "http://calf.sourceforge.net/plugins/Compressor" },
        { "LSP sidechain compressor stereo", "http://lsp-plug.in/plugins/lv2/sc_compressor_stereo" },
    };

    std::vector<std::string> missing;

    for (const auto& [name, uri] : peers)
    {
        juce::String why;
        auto instance = loadLv2 (lv2, uri, why);

        if (instance == nullptr)
        {
            missing.push_back (std::string (name) + ": " + why.toStdString());
            continue;
        }

        rows.push_back ({ std::string (name) + " (LV2), stereo noise, 48 kHz", timeProcessor (*instance, 2, 48000.0, 512, seconds, runs, false), 48000.0 });
    }

    std::printf ("%-48s %12s %14s %18s\n", "case (block 512)", "ns/frame", "x real time", "peer / Dabrelle");

    for (const auto& r : rows)
        std::printf ("%-48s %12.2f %14.0f %18.2f\n", r.name.c_str(), r.nsPerFrame, 1.0e9 / (r.nsPerFrame * r.sampleRate),
                     r.nsPerFrame / reference);

    for (const auto& m : missing)
        std::printf ("not measured: %s\n", m.c_str());

    // The renderer against the engine alone, on the same 60 s of 24-bit audio: a stereo file
    // (one linked voice) and an 8-channel poly file (a mono voice a channel). Each render
    // writes a new file, as a first render of a recording does.
    std::printf ("\n");

    for (const int channels : { 2, 8 })
    {
        constexpr double rate = 48000.0;
        const int length = (int) (60.0 * rate);
        juce::AudioBuffer<float> audio (channels, length);
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> noise (-0.05f, 0.05f);

        for (int i = 0; i < length; ++i)
        {
            const double u = std::fmod (i / rate, 0.7);
            const float thump = u < 0.04 ? 0.5f * (float) (std::sin (juce::MathConstants<double>::twoPi * 55.0 * u) * std::exp (-u / 0.012)) : 0.0f;

            for (int ch = 0; ch < channels; ++ch)
                audio.setSample (ch, i, noise (rng) + (1.0f - 0.1f * (float) ch) * thump);
        }

        const juce::TemporaryFile in (".wav"), out (".wav");
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (in.getFile()), rate, (unsigned int) channels, 24, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, length);
        }

        std::vector<double> renderTimes, engineTimes;

        for (int run = 0; run < (quick ? 2 : 5); ++run)
        {
            out.getFile().deleteFile();
            PlosiveProcessor p;
            std::atomic<juce::int64> frames { 0 };
            const auto start = Clock::now();
            const auto result = app::renderFile (p, in.getFile(), out.getFile(), frames, nullptr, { 0, false, false });
            renderTimes.push_back (std::chrono::duration<double, std::nano> (Clock::now() - start).count() / length);

            if (result.error.isNotEmpty())
                std::printf ("renderer failed: %s\n", result.error.toRawUTF8());

            // The engine alone: one stereo processor, or one mono processor a channel.
            const int voices = channels == 2 ? 1 : channels;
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
                    juce::AudioBuffer<float> block (copy.getArrayOfWritePointers() + v * voiceChannels, voiceChannels, pos,
                                                    std::min (512, length - pos));
                    engines[(size_t) v]->processBlock (block, midi);
                }

            engineTimes.push_back (std::chrono::duration<double, std::nano> (Clock::now() - engineStart).count() / length);
        }

        std::sort (renderTimes.begin(), renderTimes.end());
        std::sort (engineTimes.begin(), engineTimes.end());
        const double render = renderTimes[renderTimes.size() / 2], engine = engineTimes[engineTimes.size() / 2];
        const auto what = juce::String (channels == 2 ? "stereo" : juce::String (channels) + "-channel");
        std::printf ("%-48s %12.2f ns/frame\n", ("renderer, 60 s " + what + " 24-bit WAV to WAV").toRawUTF8(), render);
        std::printf ("%-48s %12.2f ns/frame\n", "processBlock alone on the same audio", engine);
        std::printf ("%-48s %12.0f %%\n", "renderer throughput / engine throughput", 100.0 * engine / render);
    }

    // The editor, painted in full with the software renderer after a little audio.
    PlosiveProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    timeProcessor (p, 2, 48000.0, 512, 4.0, 1, true);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());

    if (auto* scaled = dynamic_cast<vx::ScaledEditor*> (editor.get()))
    {
        auto* screen = scaled->inner->getChildComponent (1);
        std::printf ("\n%-48s %12.3f ms\n", "paint: activity screen (676 x 200)", timePaint (*screen, runs * 4));
        std::printf ("%-48s %12.3f ms\n", "paint: whole editor at 100 % (676 x 534)", timePaint (*editor, runs * 4));
    }

    return 0;
}
