#pragma once

// The LV2 plug-in's ports, by index. The turtle writer and the instance both read this table,
// so that the description hosts read and the ports the instance connects always agree.
//
// Indices 0 to 8 are those of the plug-in's first LV2 build, whose parameters were not ports:
// Ardour keeps a control's setting and automation by its port's index ("parameter-8" for the
// enable switch), so a session saved then finds the same ports now. The parameters follow.

#include "Parameters.h"

#include <cstdint>

namespace lv2port
{
// Two audio inputs, then two audio outputs: the processor's stereo layout. A host feeds a mono
// track as it chooses (Audacity: into the left input, silence on the right).
constexpr uint32_t kAudioIn = 0;
constexpr uint32_t kAudioOut = 2;
constexpr int kNumAudio = 2;

// Event ports that nothing is sent through any more; optional, so hosts may leave them out.
constexpr uint32_t kEventsIn = 4;
constexpr uint32_t kEventsOut = 5;

constexpr uint32_t kLatency = 6;      // output: the look-ahead in frames
constexpr uint32_t kFreeWheeling = 7; // input: the host renders faster than real time
constexpr uint32_t kEnabled = 8;      // input: 0 bypasses, as the host's own switch

// One control input per processor parameter, in host order; each port's symbol is the
// parameter's id, its name the parameter's name.
constexpr uint32_t kFirstParameter = 9;
constexpr int kNumParameters = (int) parameters::kCount;
constexpr uint32_t kNumPorts = kFirstParameter + kNumParameters;

constexpr bool isParameter (uint32_t port) noexcept
{
    return port >= kFirstParameter && port < kNumPorts;
}
} // namespace lv2port
