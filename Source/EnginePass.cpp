#include "EnginePass.h"

#include "engine/BurstScore.h"
#include "engine/FastMath.h"
#include "engine/Lanes.h"
#include "engine/SectionStep.h"

// The engine runs a pass in three steps:
//
// 1. Preparation, over whole arrays: the channels' mean for the detector, the input into the
//    look-ahead ring and the ring's delayed output out of it, with samples that are not
//    finite or absurdly large made silent for the filters.
// 2. One loop, sample by sample, that does everything with a state: the ten filter sections,
//    four a time in SIMD lanes (the detector's low and voice chains in one register, the
//    split's low-pass pairs in another, the all-passes in a third), the three envelopes in
//    the lanes of a fourth, then the burst logic, the gain and the output. The first section
//    of each cascade runs one sample ahead of the second, which takes its output from the
//    lane beside it, so a cascade of two fits in one register. The loop's chains are
//    independent of each other, so the processor overlaps them.
// 3. Metering, over whole arrays again: the history slots' peaks and smallest gain.
//
// Each lane's arithmetic is the straightforward one, in the same order as JUCE's filters and
// the plain formulas; what is saved is work that does not need doing: levels in dB are only
// taken while the low band could pass the gate and both thresholds or a burst runs, all three
// at once, and not where the levels alone decide the scores (BurstScore.h: a pop's body scores
// 1 whatever its exact levels), and the target gain is only raised to a power when there is a
// partial cut.
namespace engine
{
namespace
{
using lanes::Float4;
using lanes::Mask4;
using BlockConstants = PlosiveProcessor::BlockConstants;

constexpr float kGateLevel = 0.0031622777f; // -50 dB

/** The split's lanes for a mono pass: left splitAll, left splitLow1, nothing, left splitLow2,
    so that the first low-pass section's output sits beside the second's input. */
SectionLanes monoSplit (const PlosiveProcessor::RunningSections& run) noexcept
{
    SectionLanes m;
    constexpr int from[4] = { 0, 0, -1, 2 };

    for (int lane = 0; lane < 4; ++lane)
    {
        if (from[lane] < 0)
            continue;

        const auto& source = lane == 0 ? run.splitAll : run.splitLow;
        const int n = from[lane];
        m.b0[lane] = source.b0[n];
        m.b1[lane] = source.b1[n];
        m.b2[lane] = source.b2[n];
        m.a1[lane] = source.a1[n];
        m.a2[lane] = source.a2[n];
        m.s1[lane] = source.s1[n];
        m.s2[lane] = source.s2[n];
    }

    return m;
}

void storeMonoSplit (const SectionLanes& m, PlosiveProcessor::RunningSections& run) noexcept
{
    run.splitAll.s1[0] = m.s1[0];
    run.splitAll.s2[0] = m.s2[0];
    run.splitLow.s1[0] = m.s1[1];
    run.splitLow.s2[0] = m.s2[1];
    run.splitLow.s1[2] = m.s1[3];
    run.splitLow.s2[2] = m.s2[3];
}

/** Copies `n` samples four at a time, inline: a pass of a small block moves a few dozen, for
    which a call to memmove costs more than the copy. */
void copySamples (float* out, const float* in, int n) noexcept
{
    int i = 0;

    for (; i + 4 <= n; i += 4)
        Float4::load (in + i).store (out + i);

    for (; i < n; ++i)
        out[i] = in[i];
}

/** Copies `len` samples into a ring of PlosiveProcessor::kRingSize from position `at`. */
void toRing (float* ring, int at, const float* in, int len) noexcept
{
    const int first = std::min (len, PlosiveProcessor::kRingSize - at);
    copySamples (ring + at, in, first);
    copySamples (ring, in + first, len - first);
}

void fromRing (const float* ring, int at, float* out, int len) noexcept
{
    const int first = std::min (len, PlosiveProcessor::kRingSize - at);
    copySamples (out, ring + at, first);
    copySamples (out + first, ring, len - first);
}

/** Step 1: the detector's input, the ring, the delayed samples (raw, and cleaned for the
    filters), and for a bypassed pass the raw delayed samples as the output. */
void prepare (PlosiveProcessor& p, float* const* io, int numChannels, int len, bool bypassOn) noexcept
{
    auto& pass = p.pass;
    const float* left = io[0];
    const float* right = numChannels == 2 ? io[1] : io[0];
    int i = 0;

    for (; i + 4 <= len; i += 4)
        ((sane (Float4::load (left + i)) + sane (Float4::load (right + i))) * Float4::broadcast (0.5f)).store (pass.mix + i);

    for (; i < len; ++i)
        pass.mix[i] = (sane (left[i]) + sane (right[i])) * 0.5f;

    pass.mix[len] = 0.0f; // read by the last sample's first sections, whose result is dropped
    pass.numEdges = 0;

    // Each sample goes into the ring before the one `lookahead` older comes out. Written a
    // whole pass at a time, a look-ahead longer than the ring's room beside the pass (above
    // 1587.2 kHz) would read slots this pass has just overwritten, so the pass goes in and out
    // in pieces no longer than that room: one piece at every rate an interface offers.
    const int piece = std::max (1, std::min (len, PlosiveProcessor::kRingSize - p.lookahead));

    for (int done = 0; done < len; done += piece)
    {
        const int n = std::min (piece, len - done);
        const int write = (p.delayWrite + done) & PlosiveProcessor::kRingMask;
        const int read = (write - p.lookahead) & PlosiveProcessor::kRingMask;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            toRing (p.delayBuf[ch], write, io[ch] + done, n);
            fromRing (p.delayBuf[ch], read, pass.raw[ch] + done, n);
        }
    }

    if (numChannels == 2)
        for (i = 0; i < len; ++i)
        {
            pass.delayed[2 * i] = sane (pass.raw[0][i]);
            pass.delayed[2 * i + 1] = sane (pass.raw[1][i]);
        }
    else
        for (i = 0; i < len; ++i)
            pass.delayed[i] = sane (pass.raw[0][i]);

    pass.delayed[numChannels * len] = pass.delayed[numChannels * len + 1] = 0.0f;

    if (bypassOn)
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (pass.raw[ch], pass.raw[ch] + len, io[ch]);
}

/** The burst state machine of one sample with its score and relaxed score: bursts, hold and
    the target gain it returns. */
inline float advanceBurst (PlosiveProcessor& p, int i, float score, float relaxed, bool& inBurst, int& holdLeft,
                           const BlockConstants& block) noexcept
{
    auto& pass = p.pass;

    if (score > 0.05f)
    {
        if (! inBurst)
        {
            p.foundCount.store (p.foundCount.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            pass.edges[pass.numEdges++] = { i, true };
        }

        inBurst = true;
        holdLeft = block.holdSamples;
        score = std::max (score, relaxed);
    }
    else if (inBurst)
    {
        if (holdLeft-- > 1)
        {
            score = std::max (score, relaxed);
        }
        else
        {
            inBurst = false;
            pass.edges[pass.numEdges++] = { i, false };
        }
    }

    // The body of a loud pop scores 1 sample after sample: its target is the block's full cut.
    return score >= 1.0f ? block.fullCut : score > 0.0f ? fastmath::exp2 (block.depthOctaves * score) : 1.0f;
}

/** The burst logic of one sample whose low band may stand out, or of a burst's sample:
    scores, bursts and hold. `levels` holds the low, voice and slow low levels. Most of a
    burst's samples have scores that the levels decide without a logarithm. Returns the
    target gain. */
inline float burstStep (PlosiveProcessor& p, int i, Float4 levels, bool& inBurst, int& holdLeft, const BlockConstants& block,
                        Float4 thresholds, const DecidingLevels& deciding) noexcept
{
    switch (decide (levels, deciding, inBurst))
    {
        case Decided::fullScore:   return advanceBurst (p, i, 1.0f, 1.0f, inBurst, holdLeft, block);
        case Decided::noScore:     return advanceBurst (p, i, 0.0f, 0.0f, inBurst, holdLeft, block);
        case Decided::relaxedOnly: return advanceBurst (p, i, 0.0f, 1.0f, inBurst, holdLeft, block);
        case Decided::nothing:     break;
    }

    const auto scores = scoresOf (levels, thresholds);
    return advanceBurst (p, i, scores.score, scores.relaxed, inBurst, holdLeft, block);
}

/** Step 2 for one or two channels and one setting of the listen and bypass switches.

    What the four lanes of each register hold:

        register     lane 0            lane 1            lane 2            lane 3
        yDetector    detLow1           voiceHigh         detLow2 (low)     voiceLow (voice)
        ySplit (2)   L splitLow1       R splitLow1       L splitLow2 (low) R splitLow2 (low)
        ySplit (1)   splitAll (out)    splitLow1         unused            splitLow2 (low)
        allPassed    L splitAll        R splitAll        -                 -           (stereo)
        env          envLow            envVoice          envLowSlow        unused
        levels       env + 1e-9: the same lanes
        gain, out    the gain, and the output of L (and R) in lanes 0 (and 1)

    Each cascade runs its first section a sample ahead of its second: the inputs are the new
    sample (lanes 0 and 1: lowHalves) and the first sections' last outputs (lanes 2 and 3),
    so at sample i the first sections take sample i + 1 while the second ones finish sample
    i. On a pass's first sample only the first sections step (the masks firstSections and
    splitFirst), on its last only the second ones (secondSections, splitSecond), whose
    sample i + 1 would lie beyond the pass. A mono split has the all-pass in lane 0 instead
    of a second channel: it takes sample i like a second section, hence its masks 0b0010 and
    0b1101. */
template <int channels, bool listenOn, bool bypassOn>
void mainLoop (PlosiveProcessor& p, float* const* io, int len, const BlockConstants& block) noexcept
{
    auto& pass = p.pass;
    Sections detector (p.run.detector);
    Sections split (channels == 2 ? p.run.splitLow : monoSplit (p.run));
    Sections allPass (p.run.splitAll); // the second register of a stereo split

    // The envelopes' lanes: envLow, envVoice, envLowSlow and one unused. In a burst the slow
    // one is frozen: its coefficient is 0.
    Float4 env = Float4::set (p.envLow, p.envVoice, p.envLowSlow, 0.0f);
    const Float4 rise = Float4::set (block.lowRise, block.voiceRise, block.slow, 0.0f);
    const Float4 fall = Float4::set (block.lowFall, block.voiceFall, block.slow, 0.0f);
    const Float4 riseInBurst = Float4::set (block.lowRise, block.voiceRise, 0.0f, 0.0f);
    const Float4 fallInBurst = Float4::set (block.lowFall, block.voiceFall, 0.0f, 0.0f);
    const Float4 thresholds = Float4::set (block.riseThreshold, block.dominanceThreshold, 3.0f, block.dominanceThreshold);

    // The candidate test: the low level above the gate, above the slow level by the rise
    // ratio and above the voice level by the dominance ratio, all four lanes at once.
    const Float4 tiny = Float4::broadcast (1.0e-9f);
    const Float4 ratios = Float4::set (0.0f, block.dominanceRatio, block.riseRatio, 0.0f);
    const Float4 gate = Float4::set (kGateLevel, 0.0f, 0.0f, 0.0f);

    const DecidingLevels deciding { Float4::load (block.rampFull), Float4::load (block.rampNone), block.gateOpen, block.gateShut };

    const Float4 one = Float4::broadcast (1.0f), outGain = Float4::broadcast (block.outGain);
    const Float4 gainFall = Float4::broadcast (block.gainFall), gainRise = Float4::broadcast (block.gainRise);
    Float4 gain = Float4::broadcast (p.gain);
    bool inBurst = p.inBurst;
    int holdLeft = p.holdLeft;

    // The first sections of each cascade start with the pass's first sample.
    const Mask4 firstSections = Mask4::fromBits (0b0011);
    const Mask4 splitFirst = Mask4::fromBits (channels == 2 ? 0b0011 : 0b0010);
    Float4 yDetector = detector.step (Float4::broadcast (pass.mix[0]), firstSections);
    Float4 ySplit = split.step (channels == 2 ? Float4::pair (pass.delayed) : Float4::broadcast (pass.delayed[0]), splitFirst);

    // Sample i: the first sections take sample i + 1 and the second ones finish sample i. On
    // the pass's last sample the first sections' new state is dropped.
    const auto sample = [&] (int i, auto lastOfPass) noexcept
    {
        constexpr bool last = decltype (lastOfPass)::value;
        const Mask4 secondSections = Mask4::fromBits (0b1100), splitSecond = Mask4::fromBits (channels == 2 ? 0b1100 : 0b1101);

        const Float4 xDetector = lanes::lowHalves (Float4::broadcast (pass.mix[i + 1]), yDetector);
        yDetector = last ? detector.step (xDetector, secondSections) : detector.step (xDetector);

        Float4 allPassed, lowBand;

        if constexpr (channels == 2)
        {
            const Float4 xSplit = lanes::lowHalves (Float4::pair (pass.delayed + 2 * i + 2), ySplit);
            ySplit = last ? split.step (xSplit, splitSecond) : split.step (xSplit);
            allPassed = allPass.step (Float4::pair (pass.delayed + 2 * i));
            lowBand = lanes::highHalf (ySplit);
        }
        else
        {
            const Float4 xSplit = lanes::lowHalves (Float4::pair (pass.delayed + i), ySplit);
            ySplit = last ? split.step (xSplit, splitSecond) : split.step (xSplit);
            allPassed = ySplit;
            lowBand = lanes::shuffle<3, 3, 3, 3> (ySplit);
        }

        // Envelopes: low, voice and slow low, rising or falling each at its own rate. The bands
        // in the envelopes' lanes: low, voice, low, low.
        const Float4 bands = lanes::abs (lanes::shuffle<2, 3, 2, 2> (yDetector));
        const Mask4 rising = bands > env;
        env = env + lanes::select (rising, inBurst ? riseInBurst : rise, inBurst ? fallInBurst : fall) * (bands - env);

        // Outside a burst the score is 0, and nothing changes, unless the low band is above
        // the gate and above both thresholds; those tests need no logarithm. (Comparing the
        // raw levels can only pass more, never fewer, samples than comparing the floored
        // dB levels, so the full test in burstStep still decides.) Lane by lane: low > gate,
        // low > voice x dominance ratio, low > slow x rise ratio, and low > 0, which always
        // holds (levels carry 1e-9), so that one test of all four bits asks for the three.
        const Float4 levels = env + tiny;
        float target = 1.0f;

        if (inBurst || (lanes::shuffle<0, 0, 0, 0> (levels) > levels * ratios + gate).bits() == 0b1111)
            target = burstStep (p, i, levels, inBurst, holdLeft, block, thresholds, deciding);

        const Float4 targets = Float4::broadcast (target);
        gain = gain + lanes::select (gain > targets, gainFall, gainRise) * (targets - gain);

        const Float4 removed = (one - gain) * lowBand;
        const Float4 out = outGain * (listenOn ? removed : allPassed - removed);

        if constexpr (! bypassOn)
        {
            io[0][i] = out.lane<0>();

            if constexpr (channels == 2)
                io[1][i] = out.lane<1>();
        }

        pass.gain[i] = gain.lane<0>();
        pass.envLow[i] = env.lane<0>();
        pass.envVoice[i] = env.lane<1>();
    };

    for (int i = 0; i < len - 1; ++i)
        sample (i, std::false_type {});

    sample (len - 1, std::true_type {});

    detector.storeState (p.run.detector);

    if constexpr (channels == 2)
    {
        split.storeState (p.run.splitLow);
        allPass.storeState (p.run.splitAll);
    }
    else
    {
        SectionLanes m;
        split.storeState (m);
        storeMonoSplit (m, p.run);
    }

    p.envLow = env.lane<0>();
    p.envVoice = env.lane<1>();
    p.envLowSlow = env.lane<2>();
    p.gain = gain.lane<0>();
    p.inBurst = inBurst;
    p.holdLeft = holdLeft;
}

/** Step 2 with the block's listen and bypass switches made constants of the loop. */
template <int channels>
void switchedLoop (PlosiveProcessor& p, float* const* io, int len, const BlockConstants& block) noexcept
{
    if (block.bypassOn)
        mainLoop<channels, false, true> (p, io, len, block);
    else if (block.listenOn)
        mainLoop<channels, true, false> (p, io, len, block);
    else
        mainLoop<channels, false, false> (p, io, len, block);
}

/** `start` folded with `len` values by `pick` (the lanes' max or min), each value taken
    through `take` first, four at a time: inline, as a pass of a small block has few values
    and a call to JUCE's vector operations would cost more than the work. */
template <typename Take, typename Pick>
float foldLanes (const float* x, int len, float start, Take take, Pick pick) noexcept
{
    Float4 acc = Float4::broadcast (start);
    int i = 0;

    for (; i + 4 <= len; i += 4)
        acc = pick (acc, take (Float4::load (x + i)));

    // The tail as whole lanes of its last value, which folds in harmlessly.
    if (i < len)
        acc = pick (acc, take (Float4::set (x[i], x[std::min (i + 1, len - 1)], x[std::min (i + 2, len - 1)], x[len - 1])));

    acc = pick (acc, lanes::highHalf (acc));
    acc = pick (acc, lanes::shuffle<1, 1, 1, 1> (acc));
    return acc.lane<0>();
}

float largestMagnitude (const float* x, int len, float start) noexcept
{
    return foldLanes (x, len, start, [] (Float4 v) { return lanes::abs (v); }, [] (Float4 a, Float4 b) { return lanes::max (a, b); });
}

float largest (const float* x, int len, float start) noexcept
{
    return foldLanes (x, len, start, [] (Float4 v) { return v; }, [] (Float4 a, Float4 b) { return lanes::max (a, b); });
}

float smallest (const float* x, int len, float start) noexcept
{
    return foldLanes (x, len, start, [] (Float4 v) { return v; }, [] (Float4 a, Float4 b) { return lanes::min (a, b); });
}

/** Step 3: the history slots, filled from the pass's mean signal, low envelope and gains.
    Returns the pass's smallest gain (1 when bypassed). */
float meter (PlosiveProcessor& p, int len, const BlockConstants& block) noexcept
{
    const auto& pass = p.pass;
    float passMinGain = 1.0f;

    for (int i = 0; i < len;)
    {
        const int n = std::min (len - i, std::max (block.slotSamples - p.accCount, 1));
        p.accLevel = largestMagnitude (pass.mix + i, n, p.accLevel);
        p.accLow = largest (pass.envLow + i, n, p.accLow);

        if (! block.bypassOn)
        {
            const float least = smallest (pass.gain + i, n, 1.0f);
            p.slotMinGain = std::min (p.slotMinGain, least);
            passMinGain = std::min (passMinGain, least);
        }

        p.accCount += n;
        i += n;

        if (p.accCount >= block.slotSamples)
        {
            const int w = p.histWrite.load (std::memory_order_relaxed);
            p.histLevel[w].store (p.accLevel, std::memory_order_relaxed);
            p.histLow[w].store (p.accLow, std::memory_order_relaxed);
            p.histCut[w].store (juce::jmax (0.0f, cutDb (p.slotMinGain)), std::memory_order_relaxed);
            p.histWrite.store ((w + 1) % PlosiveProcessor::kHistSlots, std::memory_order_release); // after the slot
            p.accLevel = p.accLow = 0.0f;
            p.slotMinGain = 1.0f;
            p.accCount = 0;
        }
    }

    return passMinGain;
}
} // namespace

float runPass (PlosiveProcessor& p, float* const* io, int numChannels, int len, const BlockConstants& block) noexcept
{
    prepare (p, io, numChannels, len, block.bypassOn);

    if (numChannels == 2)
        switchedLoop<2> (p, io, len, block);
    else
        switchedLoop<1> (p, io, len, block);

    p.delayWrite = (p.delayWrite + len) & PlosiveProcessor::kRingMask;
    return meter (p, len, block);
}
} // namespace engine
