#pragma once

// The processor's parameters as a CLAP host sees them: each one's id (the hash of its JUCE id,
// as the plug-in's first CLAP build gave them, so that sessions and automation saved then find
// them), its range in the parameter's own units, and its texts both ways. A value from the host
// that is not a number is refused, and one out of range is clamped, as the LV2's ports are.

#include "Parameters.h"

#include <clap/clap.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class ClapParams
{
public:
    static constexpr int kCount = (int) parameters::kCount;

    ClapParams (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree);

    /** The place of the parameter with `id`, or -1. */
    int indexOf (clap_id id) const noexcept;

    clap_id idOf (int index) const noexcept { return ids[(size_t) index]; }
    juce::RangedAudioParameter& parameter (int index) const noexcept { return *params[(size_t) index]; }

    bool info (uint32_t index, clap_param_info* out) const noexcept;

    /** The parameter's present value, in its own units. */
    double value (int index) const noexcept;

    /** Any thread, one at a time: sets a parameter to a value in its own units, clamped and
        snapped as the parameter does; a value that is not a number changes nothing. Returns
        whether it was taken. Allocates, locks and waits on nothing. */
    bool set (int index, double plain) noexcept;

    /** Whether a parameter was set through `set` since the last call (for the editor to show). */
    bool takeSet (int index) noexcept { return setByHost[(size_t) index].exchange (false, std::memory_order_acquire); }

    /** The text of `plain` for the parameter, terminated within `size` bytes. */
    bool toText (int index, double plain, char* display, uint32_t size) const;

    /** The value a text names, in the parameter's units; false when it names none. */
    bool fromText (int index, const char* text, double* plain) const;

private:
    std::array<juce::RangedAudioParameter*, parameters::kCount> params {};
    std::array<std::atomic<float>*, parameters::kCount> raw {}; // what the engine reads
    std::array<clap_id, parameters::kCount> ids {};
    std::array<std::atomic<bool>, parameters::kCount> setByHost {};
};
