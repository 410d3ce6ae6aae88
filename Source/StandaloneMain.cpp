// The standalone application's own entry: it answers --help and says when there is no
// display to open, before JUCE's application, which needs a screen, starts.
#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

juce::JUCEApplicationBase* juce_CreateApplication();

namespace
{
/** True when the application's window can be shown: on Linux, when the X server answers
    (the library is loaded only to ask, as JUCE itself loads it). */
bool canOpenDisplay()
{
   #if JUCE_LINUX || JUCE_BSD
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

    if (x11 == nullptr)
        return false;

    using Open = void* (*) (const char*);
    using Close = int (*) (void*);
    const auto open = reinterpret_cast<Open> (dlsym (x11, "XOpenDisplay"));
    const auto close = reinterpret_cast<Close> (dlsym (x11, "XCloseDisplay"));
    void* display = open != nullptr ? open (nullptr) : nullptr;

    if (display != nullptr && close != nullptr)
        close (display);

    dlclose (x11);
    return display != nullptr;
   #else
    return true;
   #endif
}
} // namespace

int main (int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
        {
            std::cout << "usage: dabrelle-standalone\n\n"
                         "Runs the VX Dabrelle plosive remover without a host: a voice from an audio input,\n"
                         "its pops removed, on an audio output. Pick the audio device in the window's Options.\n"
                         "It needs a display; to fix files without one, use dabrelle(1).\n";
            return 0;
        }
    }

    if (! canOpenDisplay())
    {
        std::cerr << "dabrelle-standalone: cannot open a display (is DISPLAY set?); to fix files without one, use dabrelle\n";
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
