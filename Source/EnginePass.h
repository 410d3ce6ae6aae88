#pragma once

#include "engine/DetectorPass.h"
#include "engine/Metering.h"
#include "Processor.h"

namespace engine
{
/** One pass of up to PlosiveProcessor::kPassLength samples through the whole engine: look-ahead,
    detector, bursts, gain, split, output and metering, on one or two channels in place.
    Returns the pass's smallest gain, or 1 when bypassed. */
float runPass (PlosiveProcessor& p, float* const* io, int numChannels, int len, const PlosiveProcessor::BlockConstants& block) noexcept;

/** The detector of a processor at `sampleRate`, started cold, as prepareToPlay leaves it
    (defined with prepareToPlay's side, in ProcessorDsp.cpp). */
Detector coldDetector (double sampleRate);
}
