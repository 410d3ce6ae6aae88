/*
 * Times one frame's cost at each block size in kBlocks and prints a table of costs and ratios for
 * each signal. acrossBlocks turns a timing function into a Costs vector, and the ratio rows divide
 * such vectors, so columns match by index alone. The peers' smallest costs are gathered as their
 * rows print, ahead of the ratios that need them.
 */
#include "BlockSizes.h"

#include "Processor.h"
#include "TableRows.h"
#include "Timing.h"

#include <cstdio>
#include <functional>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlocks[] = { 16, 32, 64, 128, 256, 512, 1024 };
// Index of 512 in kBlocks, counting 16 as 0; it must move with any change to that list.
constexpr size_t kAt512 = 5;

using Costs = tablerows::Values; // one a block size, in kBlocks' order

Costs acrossBlocks (const std::function<double (int)>& time)
{
    Costs costs;

    for (const int block : kBlocks)
        costs.push_back (time (block));

    return costs;
}

void printRow (const std::string& name, const Costs& values, const char* format)
{
    tablerows::print ("  %-44s", name, values, format, 9);
}

using tablerows::ratio;

/** Each cost over the one at block 512. */
Costs toBlock512 (const Costs& costs)
{
    // The divisor repeats the block 512 cost in every column: 30 at block 16 over 20 at 512 gives
    // 1.50.
    return ratio (costs, Costs (costs.size(), costs[kAt512]));
}
} // namespace

void printBlockSizes (const std::vector<signals::Signal>& signals, juce::AudioPluginInstance* hosted,
                      std::vector<HostedPlugin>& peers, bool quick)
{
    const double seconds = quick ? 0.25 : 2.0;
    const int runs = quick ? 1 : 5;

    // 46 is the rows' two-space indent plus their 44-character name, so the sizes stand above
    // their columns.
    std::printf ("%-46s", "ns per frame by block: stereo, 48 kHz");

    for (const int block : kBlocks)
        std::printf ("%9d", block);

    std::printf ("\n");

    for (const auto& signal : signals)
    {
        const auto& audio = signal.audio;

        // A signal needs more than 2048 frames, twice the largest block, to get a table.
        if (audio.getNumSamples() <= 2 * 1024)
            continue;

        const auto processor = [&] (juce::AudioProcessor& p)
        { return acrossBlocks ([&] (int block) { return timing::timeProcessor (p, audio, 2, kRate, block, seconds, runs); }); };

        PlosiveProcessor own;
        own.setPlayConfigDetails (2, 2, kRate, 512);
        const Costs dabrelle = processor (own);
        // Zeros keep one entry a block size, so the rows below still print without a hosted
        // plug-in.
        const Costs vst3 = hosted != nullptr ? processor (*hosted) : Costs (std::size (kBlocks), 0.0);
        const Costs limit = acrossBlocks ([&] (int block)
                                          { return timing::timeLimit (audio, kRate, block, seconds, runs, LimitChain::Parts::all); });

        std::printf ("%s\n", signal.name.c_str());
        printRow ("Dabrelle", dabrelle, "%9.2f");
        printRow ("Dabrelle, its VST3 hosted", vst3, "%9.2f");
        printRow ("limit: the bare serial chain", limit, "%9.2f");

        // With no peers this stays all zeros.
        Costs fastest (dabrelle.size(), 0.0);

        for (auto& peer : peers)
        {
            const Costs costs = processor (*peer.instance);
            printRow (peer.name, costs, "%9.2f");

            tablerows::keepSmallest (fastest, costs);
        }

        printRow ("Dabrelle / limit", ratio (dabrelle, limit), "%8.2fx");
        printRow ("Dabrelle, block / block 512", toBlock512 (dabrelle), "%8.2fx");
        printRow ("its VST3, block / block 512", toBlock512 (vst3), "%8.2fx");
        printRow ("fastest peer / Dabrelle", ratio (fastest, dabrelle), "%8.2fx");
        printRow ("fastest peer / its VST3", ratio (fastest, vst3), "%8.2fx");
    }
}
