#pragma once

#include "app/render/Burst.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// What a render is asked to do and what it found.
namespace app
{
/** What the processor did, one entry per analysis step of about a millisecond, in the
    file's own timeline. */
struct Trace
{
    double stepSeconds = 0.001;
    std::vector<float> level, low, cutDb;
};

struct RenderResult
{
    juce::String error; // empty on success
    double seconds = 0.0;
    double sampleRate = 0.0;
    int channels = 0;
    std::vector<Burst> bursts;
    float largestCutDb = 0.0f;
    Trace trace;

    double promisedSeconds = 0.0;  // what the file's header promises; more than `seconds` when it was cut short
    bool endUnmarked = false;      // an Ogg stream that stops without its end mark: cut short, at a length unknown
    int outputBits = 0;            // the output's depth; 32 is float, which holds any level, unless outputInteger
    bool outputInteger = true;     // false for a float output
    bool floatForLength = false;   // 32-bit integers were asked for, but an output of 4 GiB or more is written as float
    bool narrowedFrom64 = false;   // a 64-bit float input, written as 32-bit float
    juce::String nameNote;         // the input's name says another format than its content
    juce::String lengthWarning;    // the input's header gives another length than the audio that follows it
    juce::String madeBy;           // not rendered: the input's record says this program made it, and how
    bool outputAppeared = false;   // not written: the output was put in place by another while this render ran
    float peak = 0.0f;             // the processed audio's largest magnitude (1 is full scale)
    float inputPeak = 0.0f;        // the input's, as read
    bool audioWritten = true;      // false for an analysis: `peak` is what an output would have
    juce::int64 clippedSamples = 0; // samples beyond full scale that an integer output clipped

    // Which channels were processed, when not all of them were (or a stereo pair was split):
    // "1 (L) 2 (R) 3 (C)" and "4 (Lfe)"; empty when every channel was, as one voice or several.
    juce::String processedChannels, passedChannels;
    std::vector<int> processedList; // from 1, every channel when all were processed

    // A stereo pair processed linked: how alike its two channels are (1 the same, about 0 two
    // different voices), to tell a dual-mono recording that wants --split.
    bool linkedPair = false;
    double correlation = 1.0;

    // The DC offset (the mean, 1 is full scale) of the processed voice whose offset is
    // largest, as the detector hears it (a linked pair's mean), measured on the input, and
    // the channel of that voice (0: the file's one voice); whether it was taken out.
    double dcOffset = 0.0;
    int dcOffsetChannel = 0;
    bool dcRemoved = false;

    /** An offset this large (-46 dBFS) costs something. Each cut cuts the offset with the pop,
        a step of about the offset (at a 21 dB cut, 0.9 of it): -40 dBFS from about 0.011, a
        thump below 20 Hz. And the detector's low band holds it, a background over its level
        gate that a pop must rise above: measured on speech peaking at -9 dBFS with pops of -19
        to -9 dBFS, the first pop of opposite polarity is lost at 0.007, most pops by 0.1, all
        by 0.2; pops of -28 to -19 dBFS from 0.01 to 0.02 on, most by 0.04. */
    static constexpr double kCostlyDcOffset = 0.005;

    bool dcCostsPops() const { return ! dcRemoved && std::abs (dcOffset) >= kCostlyDcOffset; }

    // For plosives on room tone: a lower sensitivity that would have left few of them, and
    // how many it leaves; -1 when none was looked for or none does.
    int quieterSens = -1;
    int quieterSensLeaves = 0;

    /** True for a linked pair whose channels look like two separate voices. */
    bool looksDualMono() const { return linkedPair && std::abs (correlation) < 0.3; } // -1 is one voice, one side inverted

    /** The step each cut makes in the offset, in dBFS: the offset times what the largest cut
        takes away; -inf without an offset or a cut. */
    float dcStepDbfs() const
    {
        const double step = std::abs (dcOffset) * (1.0 - juce::Decibels::decibelsToGain ((double) -largestCutDb));
        return juce::Decibels::gainToDecibels ((float) step, -std::numeric_limits<float>::infinity());
    }

    /** True when the plosives found without a voice around them look like room tone or
        rumble, not like pops of a voice after it stopped: their low band is near the
        detector's gate (room tone at -60 to -40 dBFS RMS gives -50 to -32 dBFS there, a pop
        -27 dBFS or more), or they come in numbers through the file (rumble at -35 dBFS RMS
        gives 0.7 a second and more; speech with pops between its phrases at most 0.25). */
    bool plosivesLookLikeRoomTone() const
    {
        const int count = unvoicedCount();
        return count > 0 && (unvoicedLowDbfs() <= -30.0f || (count >= 10 && count >= 0.5 * seconds));
    }

    /** How many plosives fell where no voice was around them: on room tone or rumble. */
    int unvoicedCount() const
    {
        return (int) std::count_if (bursts.begin(), bursts.end(), [] (const Burst& b) { return ! b.voiced; });
    }

    /** The low band's typical peak in those plosives, in dBFS (the median of theirs); -inf
        when there are none. */
    float unvoicedLowDbfs() const
    {
        std::vector<float> peaks;

        for (const auto& b : bursts)
            if (! b.voiced)
                peaks.push_back (b.lowPeak);

        if (peaks.empty())
            return -std::numeric_limits<float>::infinity();

        auto middle = peaks.begin() + (std::ptrdiff_t) (peaks.size() / 2);
        std::nth_element (peaks.begin(), middle, peaks.end());
        return juce::Decibels::gainToDecibels (*middle, -100.0f);
    }

    /** The output's peak in dBFS, -inf for silence. */
    float peakDbfs() const { return juce::Decibels::gainToDecibels (peak, -std::numeric_limits<float>::infinity()); }

    /** The input's peak in dBFS, -inf for silence. */
    float inputPeakDbfs() const { return juce::Decibels::gainToDecibels (inputPeak, -std::numeric_limits<float>::infinity()); }

    /** True when the file held less audio than its header promised, or its stream stops
        without its end mark. */
    bool cutShort() const { return promisedSeconds > seconds || endUnmarked; }
};

struct RenderOptions
{
    int bits = 0;             // the output's depth: 16, 24 or 32 (float, or integer with integer32); 0: the input's
    bool analyzeOnly = false; // find and report, write no audio (`out` is not touched)
    bool trace = true;        // fill the result's trace, for a plot
    juce::String channels;    // --channels: the channels to process; empty: all but an LFE
    bool split = false;       // --split: each channel of a stereo file is a voice of its own
    bool coldStart = false;   // --cold-start: the engine starts from silence, as the plug-in does on its first sample
    bool hintSens = true;     // when plosives fall on room tone, look for a sensitivity that avoids them
    bool removeDc = false;    // --remove-dc: each processed channel's DC offset is taken out before the engine
    bool integer32 = false;   // --bits 32: a 32-bit output is integer, not float
    int stream = 0;           // --stream: the audio stream read of a file ffmpeg decodes, from 1; 0: the first
    juce::String record {};       // what made the output ("Dabrelle 1.0.0 sens 50 ..."), written into it where its format has a place; empty: none
    bool again = false;           // an input whose record says this program made it is rendered all the same
    juce::String inputAsGiven {}; // the input's path as the user gave it, for a command to run from where they are; empty: its full path
    bool replaceExisting = true; // false: an output already there when the render is moved into place is left as it is, and the render fails
};
} // namespace app
