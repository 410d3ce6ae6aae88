#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
extern "C" int ignoreXError (void*, void*) { return 0; }

/** Without a window manager some atoms that JUCE sets on its windows do not exist, and
    Xlib's default error handler would end the process; a JUCE application installs a
    forgiving handler of its own, and so does this test run. */
void forgiveXErrors()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
}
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
    unsetenv ("VX_NEON");
    forgiveXErrors();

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
