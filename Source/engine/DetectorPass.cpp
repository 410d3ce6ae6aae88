// The detector alone, sample by sample, with the arithmetic of the engine's main loop.
#include "engine/DetectorPass.h"
#include "engine/SectionStep.h"

#include <algorithm>

namespace engine
{
void runDetector (Detector& d, const float* left, const float* right, int len, float* envLowOut) noexcept
{
    if (len <= 0)
        return;

    // As the engine's passes: the channels' mean, and the first sections of each cascade a
    // sample ahead of the second ones (see EnginePass.cpp); each sample takes the same steps
    // whatever the passes' lengths.
    const auto mix = [left, right] (int i) { return (sane (left[i]) + sane (right[i])) * 0.5f; };
    Sections sections (d.sections);
    Float4 env = Float4::set (d.envLow, d.envVoice, 0.0f, 0.0f);
    const Float4 rise = Float4::set (d.lowRise, d.voiceRise, 0.0f, 0.0f);
    const Float4 fall = Float4::set (d.lowFall, d.voiceFall, 0.0f, 0.0f);
    Float4 y = sections.step (Float4::broadcast (mix (0)), Mask4::fromBits (0b0011));

    const auto envelopes = [&] (int i) noexcept
    {
        const Float4 bands = lanes::abs (lanes::shuffle<2, 3, 2, 2> (y));
        env = env + lanes::select (bands > env, rise, fall) * (bands - env);
        envLowOut[i] = env.lane<0>();
    };

    for (int i = 0; i < len - 1; ++i)
    {
        y = sections.step (lanes::lowHalves (Float4::broadcast (mix (i + 1)), y));
        envelopes (i);
    }

    // The last sample: only the second sections step; the first ones' new state is dropped.
    y = sections.step (lanes::lowHalves (Float4::broadcast (0.0f), y), Mask4::fromBits (0b1100));
    envelopes (len - 1);

    sections.storeState (d.sections);
    d.envLow = env.lane<0>();
    d.envVoice = env.lane<1>();
}
} // namespace engine
