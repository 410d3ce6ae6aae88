#pragma once

// What the editor does to the parameters, on its way to the host: gestures and values queued on
// the main thread, sent as CLAP's output events by the next process or flush call. One thread
// puts, one takes (process and flush never run at once); neither allocates, locks or waits.

#include <juce_core/juce_core.h>

#include <array>

class ClapOutbox
{
public:
    enum class Kind : uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };

    struct Entry
    {
        Kind kind;
        int index;    // the parameter's place
        double value; // for a value, in the parameter's units
    };

    /** Main thread: false when the box is full (the entry is dropped). */
    bool put (const Entry& e) noexcept
    {
        const auto scope = fifo.write (1);

        if (scope.blockSize1 + scope.blockSize2 != 1)
            return false;

        entries[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)] = e;
        return true;
    }

    /** Audio thread (or flush): every entry waiting, in order, to `send`. */
    template <typename Send>
    void takeAll (Send&& send) noexcept
    {
        const auto scope = fifo.read (fifo.getNumReady());

        for (int i = 0; i < scope.blockSize1; ++i)
            send (entries[(size_t) (scope.startIndex1 + i)]);

        for (int i = 0; i < scope.blockSize2; ++i)
            send (entries[(size_t) (scope.startIndex2 + i)]);
    }

private:
    static constexpr int kCapacity = 512;
    juce::AbstractFifo fifo { kCapacity };
    std::array<Entry, kCapacity> entries {};
};
