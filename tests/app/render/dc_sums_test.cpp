// A channel's mean for its DC offset: a sample the engine hears as silence (not finite, or
// absurdly large) counts as 0, so one bad sample cannot make --remove-dc spoil the channel.
#include "app/render/DcOffset.h"

#include <gtest/gtest.h>

#include <limits>

TEST (DcOffset, ASampleTheEngineHearsAsSilenceDoesNotSpoilTheMean)
{
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0e12f })
    {
        SCOPED_TRACE (bad);
        juce::AudioBuffer<float> audio (2, 5000);

        for (int i = 0; i < 5000; ++i)
        {
            audio.setSample (0, i, 0.1f);
            audio.setSample (1, i, i % 2 == 0 ? -0.02f : -0.04f);
        }

        audio.setSample (0, 1234, bad);
        app::ChannelSums sums (2);
        sums.add (audio, 3000);
        juce::AudioBuffer<float> rest (audio.getArrayOfWritePointers(), 2, 3000, 2000);
        sums.add (rest, 2000);
        const auto means = sums.means (5000);
        EXPECT_NEAR (means[0], 0.1 * 4999.0 / 5000.0, 1.0e-6);
        EXPECT_NEAR (means[1], -0.03, 1.0e-6);
    }
}
