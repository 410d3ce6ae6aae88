// dabrelle_speed [--quick] [--renderer | --blocks]
//
// --quick: fewer and shorter runs; --renderer: only the renderer's rows; --blocks: only the
// table of block sizes.
//
// One table, one run: the processor's cost per frame on noise and on voice, next to the
// bare serial chain it cannot beat and to open-source dynamics plug-ins hosted through
// JUCE's LV2 hosting, all fed the same audio at the same rate, block size and channel
// count; the same at every block size from 16 to 1024, with Dabrelle's own VST3 hosted too;
// then the renderer against the engine alone, and the cost of painting the editor.
#include "BlockSizes.h"
#include "LimitChain.h"
#include "RendererSpeed.h"
#include "Processor.h"
#include "app/render/Render.h"
#include "Signals.h"
#include "TableRows.h"
#include "Timing.h"
#include "house/Editor.h"
#include "house/ScaledEditor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

namespace
{
using namespace timing;
using Clock = std::chrono::steady_clock;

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
/** The peer plug-ins that are installed, hosted through JUCE's LV2 hosting; each one missing
    is added to `missing`. */
std::vector<HostedPlugin> loadPeers (juce::LV2PluginFormat& lv2, std::vector<std::string>& missing)
{
    const std::pair<const char*, const char*> peers[] = {
        { "Calf Deesser", "http://calf.sourceforge.net/plugins/Deesser" },
        { "ZamDynamicEQ", "urn:zamaudio:ZamDynamicEQ" },
        { "Calf Compressor", "http://calf.sourceforge.net/plugins/Compressor" },
        { "LSP sidechain compressor stereo", "http://lsp-plug.in/plugins/lv2/sc_compressor_stereo" },
    };

    std::vector<HostedPlugin> loaded;

    for (const auto& [name, uri] : peers)
    {
        juce::String why;

        if (auto instance = load (lv2, uri, why))
            loaded.push_back ({ std::string (name) + " (LV2)", std::move (instance) });
        else
            missing.push_back (std::string (name) + ": " + why.toStdString());
    }

    return loaded;
}

/** The VST3 this build made, hosted as a host loads it; null (and said) where it cannot be. */
std::unique_ptr<juce::AudioPluginInstance> loadOwnVst3()
{
#if JUCE_PLUGINHOST_VST3
    juce::VST3PluginFormat format;
    juce::String why;

    if (auto instance = load (format, DABRELLE_VST3_PATH, why))
        return instance;

    std::printf ("not measured: the VST3 at %s: %s\n", DABRELLE_VST3_PATH, why.toRawUTF8());
#endif
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);
    const bool quick = args.contains ("--quick");
    const double seconds = quick ? 0.5 : 4.0;
    const int runs = quick ? 3 : 7;
    constexpr int block = 512;
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto speech = juce::File (DABRELLE_BENCH_DATA_DIR).getChildFile ("speech_pops.flac");

    if (args.contains ("--renderer"))
    {
        printRendererSpeed (signals::voice (speech, 48000.0), quick);
        return 0;
    }

    if (args.contains ("--blocks"))
    {
        juce::LV2PluginFormat lv2;
        std::vector<std::string> missing;
        auto peers = loadPeers (lv2, missing);

        for (const auto& m : missing)
            std::printf ("not measured: %s\n", m.c_str());

        printBlockSizes (signals::all (48000.0), loadOwnVst3().get(), peers, quick);
        return 0;
    }

    // Rows of the table: one cost per signal, in the signals' order.
    struct Row
    {
        std::string name;
        std::vector<double> ns;
    };

    const auto measure = [&] (double rate, const char* name, const std::function<double (const juce::AudioBuffer<float>&)>& time)
    {
        Row row { name, {} };

        for (const auto& signal : signals::all (rate))
            row.ns.push_back (signal.audio.getNumSamples() > block ? time (signal.audio) : 0.0);

        return row;
    };

    const auto own = [&] (int channels, double rate)
    {
        return [=] (const juce::AudioBuffer<float>& audio)
        {
            PlosiveProcessor p;
            p.setPlayConfigDetails (channels, channels, rate, block);
            return timeProcessor (p, audio, channels, rate, block, seconds, runs);
        };
    };

    const auto limit = [&] (LimitChain::Parts parts)
    {
        return [=] (const juce::AudioBuffer<float>& audio) { return timeLimit (audio, 48000.0, block, seconds, runs, parts); };
    };

    std::vector<Row> rows;
    rows.push_back (measure (48000.0, "limit: the bare serial chain", limit (LimitChain::Parts::all)));
    rows.push_back (measure (48000.0, "  its two sections alone", limit (LimitChain::Parts::sectionsOnly)));
    rows.push_back (measure (48000.0, "  its envelopes and gain alone", limit (LimitChain::Parts::envelopesOnly)));
    rows.push_back (measure (48000.0, "Dabrelle", own (2, 48000.0)));
    const Row dabrelle = rows.back();

    juce::LV2PluginFormat lv2; // finds the plug-ins in the default LV2 folders
    std::vector<std::string> missing;
    auto peers = loadPeers (lv2, missing);
    std::vector<double> fastestPeer (dabrelle.ns.size(), 0.0);

    for (auto& peer : peers)
    {
        rows.push_back (measure (48000.0, peer.name.c_str(),
                                 [&] (const auto& audio) { return timeProcessor (*peer.instance, audio, 2, 48000.0, block, seconds, runs); }));

        tablerows::keepSmallest (fastestPeer, rows.back().ns);
    }

    const auto names = signals::all (48000.0);
    const auto printRow = [] (const std::string& name, const std::vector<double>& values, const char* format)
    { tablerows::print ("%-40s", name, values, format, 13); };
    using tablerows::ratio;

    std::printf ("%-40s", "ns per frame: stereo, 48 kHz, block 512");

    for (const auto& signal : names)
        std::printf ("%13s", signal.name.c_str());

    std::printf ("\n");

    for (const auto& row : rows)
        printRow (row.name, row.ns, "%13.2f");

    printRow ("Dabrelle / limit", ratio (dabrelle.ns, rows.front().ns), "%12.2fx");
    printRow ("fastest peer / Dabrelle", ratio (fastestPeer, dabrelle.ns), "%12.2fx");

    std::vector<double> realTime;

    for (const double ns : dabrelle.ns)
        realTime.push_back (ns > 0.0 ? 1.0e9 / (ns * 48000.0) : 0.0);

    printRow ("Dabrelle, times real time on one core", realTime, "%13.0f");

    for (const auto& m : missing)
        std::printf ("not measured: %s\n", m.c_str());

    std::printf ("\n");
    printRow ("Dabrelle, mono (left channel), 48 kHz", measure (48000.0, "", own (1, 48000.0)).ns, "%13.2f");
    printRow ("Dabrelle, stereo, 96 kHz", measure (96000.0, "", own (2, 96000.0)).ns, "%13.2f");
    printRow ("Dabrelle, mono, 96 kHz", measure (96000.0, "", own (1, 96000.0)).ns, "%13.2f");

    // Every block size a host may use, with Dabrelle's own VST3 hosted as the peers are.
    std::printf ("\n");
    printBlockSizes (names, loadOwnVst3().get(), peers, quick);

    // The renderer against the engine alone, on the speech looped to 60 s.
    std::printf ("\n");
    printRendererSpeed (signals::voice (speech, 48000.0), quick);

    // The editor, painted in full with the software renderer after a little audio.
    PlosiveProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 512);
    timeProcessor (p, signals::noise (48000.0, true), 2, 48000.0, 512, 4.0, 1);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());

    if (auto* scaled = dynamic_cast<vx::ScaledEditor*> (editor.get()))
    {
        auto* screen = scaled->inner->getChildComponent (1);
        std::printf ("\n%-48s %12.3f ms\n", "paint: activity screen (676 x 200)", timePaint (*screen, runs * 4));
        std::printf ("%-48s %12.3f ms\n", "paint: whole editor at 100 % (676 x 534)", timePaint (*editor, runs * 4));
    }

    return 0;
}
