#pragma once

#include <cstdlib>
#include <dlfcn.h>

namespace testsupport
{
extern "C" inline int ignoreXError (void*, void*) { return 0; }

/** Without a window manager some atoms that JUCE sets on its windows do not exist, and
    Xlib's default error handler would end the process; a JUCE application installs a
    forgiving handler of its own, and so do the test programs that open windows. */
inline void forgiveXErrors()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto* setHandler = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (x11, "XSetErrorHandler")))
            setHandler (ignoreXError);
}
} // namespace testsupport
