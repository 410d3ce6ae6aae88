/*
 * Replaces the global allocation operators and pthread_mutex_lock with versions that count their
 * calls while a flag is set on the calling thread, then runs the processor's blocks under that
 * flag and expects both counts to stay at zero. A Watch object opens and closes the counted
 * stretch, and the counts outlive it, so they can be read once it is gone. Another test allocates
 * and locks on purpose to show that the counters respond. Where SSE is available, a last test
 * checks that processing a block leaves the floating-point control register as it found it.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <random>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

// Every heap allocation and every mutex lock made while `watching` is set on a thread
// is counted, so a test can prove a stretch of code does neither.
namespace
{
// Kept per thread, so that work on other threads while a test is watching does not add to the
// counts.
thread_local bool watching = false;
std::atomic<int> allocations { 0 };
std::atomic<int> locks { 0 };

void* countedAlloc (std::size_t size)
{
    if (watching)
        ++allocations;

    // malloc (0) may return null, which would look like a failure here, while operator new must
    // give a real pointer even for size zero.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

struct Watch
{
    // The counts are cleared before the flag goes up, so each watch starts from zero.
    Watch() { allocations = 0; locks = 0; watching = true; }
    ~Watch() { watching = false; }
};
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAlloc (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAlloc (size); } catch (...) { return nullptr; } }
// Memory from countedAlloc comes from malloc, so every delete form must release it with free.
// Releases are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// The sized forms too, always: code built with sized deallocation (GoogleTest's library)
// calls them even where this file is compiled without it, and <new> then declares none.
#if ! __cpp_sized_deallocation
void operator delete (void* p, std::size_t) noexcept;
void operator delete[] (void* p, std::size_t) noexcept;
#endif
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    // RTLD_NEXT finds the definition after this one, the system's own. Looking the name up
    // normally could return this function and recurse without end.
    static const auto real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));

    if (watching)
        ++locks;

    return real (m);
}

TEST (RealTime, ProcessBlockNeitherAllocatesNorLocks)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto p = testsupport::makeProcessor (48000.0);
        const auto x = testsupport::voiceWithPops (48000.0, 4.0, { 0.5, 1.5, 2.5, 3.5 });
        std::vector<std::vector<float>> audio ((size_t) channels, x);
        std::mt19937 rng (7);
        // Zero is included, so empty blocks are processed too; they leave `start` where it is but
        // still advance `blocks`.
        std::uniform_int_distribution<int> blockSize (0, 4096);
        juce::MidiBuffer midi;

        // One block to settle; after that every parameter moves, the split frequency included.
        juce::AudioBuffer<float> first (channels, 64);
        first.clear();
        p->processBlock (first, midi);

        int blocks = 0;

        {
            const Watch watch;

            for (size_t start = 0; start < x.size(); ++blocks)
            {
                const auto n = std::min ((size_t) blockSize (rng), x.size() - start);
                // With one channel, back() is also audio[0], and the buffer uses only the first
                // pointer.
                float* ptrs[2] = { audio[0].data() + start, audio.back().data() + start };
                juce::AudioBuffer<float> buffer (ptrs, channels, (int) n);

                p->pSens->store ((float) (blocks % 100));
                p->pAmount->store ((float) (blocks * 7 % 100));
                p->pListen->store ((float) (blocks % 3 == 0));
                p->pBypass->store ((float) (blocks % 5 == 0));
                // Runs from -24 to 11, while the frequency below steps through 60 to 300: block 7
                // gives 60 + 259 % 241 = 78.
                p->pOut->store ((float) (blocks % 36 - 24));
                p->pFreq->store ((float) (60 + blocks * 37 % 241));
                p->processBlock (buffer, midi);
                start += n;
            }
        }

        EXPECT_GT (blocks, 50);
        EXPECT_EQ (allocations.load(), 0);
        EXPECT_EQ (locks.load(), 0);
        // Without a found burst, the counts would say nothing about the code that handles one.
        EXPECT_GE (p->foundCount.load(), 1);
    }
}

TEST (RealTime, TheWatchSeesAllocationsAndLocks)
{
    // Proves that the counters above can fail.
    {
        const Watch watch;
        auto* x = new int (3);
        delete x;
        EXPECT_EQ (allocations.load(), 1);
    }

    {
        // Made before the watch starts, so that only the locking is observed.
        std::mutex m;
        const Watch watch;
        m.lock();
        m.unlock();
        EXPECT_GE (locks.load(), 1);
    }
}

#if defined(__SSE__)
TEST (RealTime, FloatingPointModeIsTheCallersAgainAfterEachBlock)
{
    const auto p = testsupport::makeProcessor (48000.0);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    const unsigned original = _mm_getcsr();
    // Flush-to-zero is bit 0x8000 of the SSE control register and denormals-are-zero is bit
    // 0x0040.
    constexpr unsigned ftzDaz = 0x8040;

    // Both settings are tried, since a block that always left one fixed mode behind would pass
    // with the other alone.
    for (const unsigned mode : { original & ~ftzDaz, original | ftzDaz })
    {
        _mm_setcsr (mode);
        buffer.clear();
        // Below the smallest normal float, about 1.18e-38, so the block really contains a
        // denormal.
        buffer.setSample (0, 3, 1.0e-39f);
        p->processBlock (buffer, midi);
        EXPECT_EQ (_mm_getcsr(), mode);
    }

    // Later tests on this thread must not inherit the mode set above.
    _mm_setcsr (original);
}
#endif
