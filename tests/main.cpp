#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

#include "ForgiveXErrors.h"

int main (int argc, char** argv)
{
    // The tests never touch the real user's files: home and configuration folders point
    // into a fresh temporary folder for the whole run.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("dabrelle-test-home", "", false);
    home.getChildFile (".config").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    unsetenv ("VX_NEON");
    testsupport::forgiveXErrors();

    int result = 0;

    {
        // One message manager for the whole run: editors, timers and hosted plug-ins need it.
        const juce::ScopedJuceInitialiser_GUI juceInit;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
