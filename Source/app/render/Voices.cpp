// A file's voices and their processors, and each voice's bursts followed step by step from
// the processor's sample log.
#include "Voices.h"

#include "Metering.h"

namespace app
{
void BurstTracker::afterStep (bool began, float cutDb, bool runsOn, double start, double end, float low, float voice)
{
    if (began)
    {
        // The voice as it was kOnsetGuard before the burst's start.
        double voicedBefore = -1.0e9;

        for (const auto& [stepEnd, voicedThen] : recent)
            if (stepEnd <= start - kOnsetGuard)
                voicedBefore = voicedThen;

        close (start);
        open = true;
        bursts.push_back ({ start, end, 0.0f, channel, voicedBefore + kVoiceWindow >= start, 0.0f });
    }

    // A voice after a burst's end, within the window, was around it. A running burst's own
    // sound is no voice: a loud pop reaches into the voice band.
    const bool voiced = voice >= kVoiceFloor && voice >= lastVoice;
    lastVoice = voice;

    if (voiced)
    {
        for (auto b = bursts.rbegin() + (open ? 1 : 0); b < bursts.rend() && b->end + kVoiceWindow >= start; ++b)
            b->voiced = true;

        if (! open)
            lastVoiced = end;
    }

    recent.emplace_back (end, lastVoiced);

    // One entry at or before the guard's start is kept: it is the one a burst looks back to.
    while (recent.size() > 1 && recent[1].first <= end - kOnsetGuard)
        recent.pop_front();

    if (! open)
        return;

    auto& b = bursts.back();
    b.maxCutDb = juce::jmax (b.maxCutDb, cutDb);
    b.lowPeak = juce::jmax (b.lowPeak, low);
    b.end = end;

    if (! runsOn)
        open = false;
}

void BurstTracker::close (double at)
{
    if (open)
        bursts.back().end = juce::jmin (bursts.back().end, at);

    open = false;
}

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

StepReader::Step StepReader::step (int from, int count)
{
    Step s;
    s.cutDb = engine::meteredCutDb (juce::FloatVectorOperations::findMinimum (log.gain + from, count));
    s.envLow = log.envLow[from + count - 1];
    s.envVoice = log.envVoice[from + count - 1];

    for (; nextEdge < log.edges.size() && log.edges[nextEdge].at < from + count; ++nextEdge)
    {
        s.began = s.began || log.edges[nextEdge].begins;
        inBurst = log.edges[nextEdge].begins;
    }

    s.inBurst = inBurst;
    return s;
}

Voices::Voices (PlosiveProcessor& p, const ChannelPlan& plan)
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
            auto* bypass = own->apvts.getParameter ("bypass");
            bypass->setValueNotifyingHost (bypass->convertTo0to1 (1.0f));
        }

        list.push_back ({ own.get(), group.first, group.count, BurstTracker (group.count == 1 ? group.first + 1 : 0), {},
                          ! group.processed });
    }
}

Voices::~Voices()
{
    for (auto& v : list)
        v.processor->sampleLog = nullptr; // the caller's processor outlives the log
}

void Voices::prepare (double rate, int block)
{
    for (auto& v : list)
    {
        v.reader.prepare (block);
        v.processor->setPlayConfigDetails (v.numChannels, v.numChannels, rate, block);
        v.processor->prepareToPlay (rate, block);
        v.processor->sampleLog = &v.reader.log;
    }
}
} // namespace app
