#pragma once

#include "app/render/BurstTracker.h"
#include "app/render/ChannelPlan.h"
#include "Processor.h"

#include <memory>
#include <vector>

namespace app
{
/** A processor's block read back a step at a time from its sample log. */
struct StepReader
{
    struct Step
    {
        float cutDb = 0.0f;  // the step's largest cut
        float envLow = 0.0f; // the low envelope at the step's end
        bool began = false;  // a burst began in the step
        bool inBurst = false; // a burst runs at the step's end
        float envVoice = 0.0f; // the voice band's envelope at the step's end
    };

    /** Arrays for blocks of up to `block` samples, which `log` points at. */
    void prepare (int block);

    /** Before a block: whether a burst ran when it started. */
    void startBlock (bool burstBefore)
    {
        inBurst = burstBefore;
        nextEdge = 0;
    }

    /** The `count` samples from `from`; steps are read in order. */
    Step step (int from, int count);

    PlosiveProcessor::SampleLog log;
    std::vector<float> gain, envLow, envVoice;
    bool inBurst = false;
    size_t nextEdge = 0;
};

/** A processor and the channels of the file it processes: one of the file's voices in the
    command line's sense (channels cut as one), not speech. A channel that passes through goes
    through a bypassed processor of its own, which delays it by the look-ahead like the others,
    bit for bit, and has nothing to report. */
struct Engine
{
    PlosiveProcessor* processor;
    int firstChannel, numChannels;
    BurstTracker tracker;
    StepReader reader {};
    bool passesThrough = false;
};

/** A file's engines, one a voice of its channel plan: a file that is one voice (mono, or a
    linked stereo pair, as in a host) runs through the caller's processor; otherwise each
    processed channel is a mono voice with a processor of its own, which takes the caller's
    settings through its saved state. */
struct Engines
{
    Engines (PlosiveProcessor& p, const ChannelPlan& plan);
    ~Engines();

    /** Prepares every processor for blocks of up to `block` samples, logged. */
    void prepare (double rate, int block);

    std::vector<std::unique_ptr<PlosiveProcessor>> owned;
    std::vector<Engine> list;
    std::vector<float> removedOffsets; // each channel's DC offset taken out before the engine; empty: none

    JUCE_DECLARE_NON_COPYABLE (Engines)
};
} // namespace app
