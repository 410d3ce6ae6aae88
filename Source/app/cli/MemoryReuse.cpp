// Keeping freed memory in the process for the next file's buffers (glibc's malloc options).
#include "app/cli/MemoryReuse.h"

#include <cstdlib> // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace app
{
void reuseFreedMemory()
{
#if defined(__GLIBC__)
    mallopt (M_MMAP_THRESHOLD, 32 * 1024 * 1024); // the largest glibc takes
    mallopt (M_TRIM_THRESHOLD, 512 * 1024 * 1024);
#endif
}
} // namespace app
