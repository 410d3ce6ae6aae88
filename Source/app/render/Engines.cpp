// A file's engines (a processor for each voice of its channel plan), and each one's bursts
// followed step by step from its processor's sample log.
#include "app/render/Engines.h"

#include "engine/Metering.h"

namespace app
{
// The log holds raw pointers into these arrays, so they are taken after the arrays are sized and
// must be taken again after any resize.
void StepReader::prepare (int block)
{
    gain.assign ((size_t) block, 1.0f);
    envLow.assign ((size_t) block, 0.0f);
    envVoice.assign ((size_t) block, 0.0f);
    log.gain = gain.data();
    log.envLow = envLow.data();
    log.envVoice = envVoice.data();
    log.edges.reserve ((size_t) block);
}

// The lowest gain gives the largest cut; the envelopes are those of the last sample, so `count`
// must be at least 1.
StepReader::Step StepReader::step (int from, int count)
{
    Step s;
    s.cutDb = engine::meteredCutDb (juce::FloatVectorOperations::findMinimum (log.gain + from, count));
    s.envLow = log.envLow[from + count - 1];
    s.envVoice = log.envVoice[from + count - 1];

    // Each edge is used once: a step of 64 from 64 takes edges up to sample 127 and leaves one at
    // 128 to the next.
    for (; nextEdge < log.edges.size() && log.edges[nextEdge].at < from + count; ++nextEdge)
    {
        // A burst that begins and ends within the step still sets `began`, while `inBurst` follows
        // the last edge.
        s.began = s.began || log.edges[nextEdge].begins;
        inBurst = log.edges[nextEdge].begins;
    }

    s.inBurst = inBurst;
    return s;
}

Engines::Engines (PlosiveProcessor& p, const ChannelPlan& plan)
{
    if (plan.isOneVoice())
    {
        list.push_back ({ &p, 0, plan.groups.front().count, BurstTracker (0) });
        return;
    }

    juce::MemoryBlock state;
    p.getStateInformation (state);

    for (const auto& group : plan.groups)
    {
        auto& own = owned.emplace_back (std::make_unique<PlosiveProcessor>());
        own->setStateInformation (state.getData(), (int) state.getSize());

        if (! group.processed)
        {
            // Set after the state is restored, which would otherwise overwrite it.
            auto* bypass = own->apvts.getParameter ("bypass");
            bypass->setValueNotifyingHost (bypass->convertTo0to1 (1.0f));
        }

        list.push_back ({ own.get(), group.first, group.count, BurstTracker (group.count == 1 ? group.first + 1 : 0), {},
                          ! group.processed });
    }
}

Engines::~Engines()
{
    for (auto& v : list)
        v.processor->sampleLog = nullptr; // the caller's processor outlives the log
}

void Engines::prepare (double rate, int block)
{
    for (auto& v : list)
    {
        v.reader.prepare (block);
        v.processor->setPlayConfigDetails (v.numChannels, v.numChannels, rate, block);
        v.processor->prepareToPlay (rate, block);
        // Points into an element of `list`, which must not grow or be reordered while the log is
        // attached.
        v.processor->sampleLog = &v.reader.log;
    }
}
} // namespace app
