#pragma once

// The guard at a host's C interface: nothing may unwind into the host's code.

namespace wrapper
{
/** `call`'s answer, or `failed` when it throws. */
template <typename Result, typename Call>
Result noThrow (Result failed, Call&& call) noexcept
{
    try
    {
        return call();
    }
    catch (...)
    {
        return failed;
    }
}
} // namespace wrapper
