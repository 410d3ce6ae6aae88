#pragma once

namespace app
{
/** Keeps freed memory in the process, so that the next file's buffers reuse pages the last
    file already touched. By default glibc gives each allocation over 128 KB pages of its own
    and returns them when freed, and the buffers of a render (four of 128 KB a channel) then
    fault on every page again: on a virtual machine about 10 us a page, 2 to 3 ms a file,
    more than processing a 3 s clip takes. Elsewhere this does nothing. */
void reuseFreedMemory();
} // namespace app
