#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#include "ForgiveXErrors.h"

namespace
{
/** Every test starts without VX_NEON, whatever the environment or an earlier test set, so
    that no paint depends on who runs the suite. */
struct PlainBackdropForEveryTest : ::testing::EmptyTestEventListener
{
    void OnTestStart (const ::testing::TestInfo&) override { unsetenv ("VX_NEON"); }
};
} // namespace

int main (int argc, char** argv)
{
    // The tests never touch the real user's files: home and configuration folders point
    // into a fresh temporary folder for the whole run.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("dabrelle-test-home", "", false);
    home.getChildFile (".config").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    testsupport::forgiveXErrors();

    int result = 0;

    {
        // One message manager for the whole run: editors, timers and hosted plug-ins need it.
        const juce::ScopedJuceInitialiser_GUI juceInit;
        ::testing::InitGoogleTest (&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append (new PlainBackdropForEveryTest());
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
