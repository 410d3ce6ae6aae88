#pragma once

#include "engine/SectionLanes.h"

// The detector alone: its bands and its low and voice envelopes, without the burst logic,
// the split, the all-pass and the cut.
namespace engine
{
/** A processor's detector at one sample rate: its four sections (the two low-pass sections
    of the 120 Hz band, the 300 Hz high-pass and the 3 kHz low-pass of the voice band), its
    low and voice envelopes and their rates. */
struct Detector
{
    SectionLanes sections;
    float envLow = 0.0f, envVoice = 0.0f;
    float lowRise = 0.0f, lowFall = 0.0f, voiceRise = 0.0f, voiceFall = 0.0f;
};

/** Runs `len` samples of one or two channels (`right` is `left` for one) through the
    detector, with the arithmetic of a full pass of the engine, so that the envelopes it
    leaves are those the processor's would be, bit for bit. Writes each sample's low envelope.
    For starting a processor as if it had heard audio before. */
void runDetector (Detector& detector, const float* left, const float* right, int len, float* envLowOut) noexcept;
} // namespace engine
