#pragma once

// The LV2 plug-in's ports, by index. The turtle writer and the instance both read this table,
// so that the description hosts read and the ports the instance connects always agree.

#include <cstdint>

namespace lv2port
{
// Two audio inputs, then two audio outputs: the processor's stereo layout. A host that has a
// mono track feeds both inputs, as it does for any stereo plug-in.
constexpr uint32_t kAudioIn = 0;
constexpr uint32_t kAudioOut = 2;
constexpr int kNumAudio = 2;

// One control input per processor parameter, in host order; each port's symbol is the
// parameter's id, its name the parameter's name.
constexpr uint32_t kFirstParameter = 4;
constexpr int kNumParameters = 6;

constexpr uint32_t kLatency = kFirstParameter + kNumParameters; // output: the look-ahead in frames
constexpr uint32_t kEnabled = kLatency + 1;                      // input: 0 bypasses, as the host's switch
constexpr uint32_t kNumPorts = kLatency + 2;

constexpr bool isParameter (uint32_t port) noexcept
{
    return port >= kFirstParameter && port < kFirstParameter + (uint32_t) kNumParameters;
}
} // namespace lv2port
