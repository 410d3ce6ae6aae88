#pragma once

// The plug-in's parameters in one table: the processor's layout, the editor's spoken help,
// the renderer's options, their ranges and help lines, and the renderer's settings all read
// it. See "Adding a parameter" in docs/ARCHITECTURE.md.

#include <cstddef>
#include <iterator>
#include <string_view>

namespace parameters
{
/** A choice of two named states (index 0 or 1), or a number over a range. */
enum class Kind { choice, number };

struct Spec
{
    const char* id;        // the host's and the saved state's name for it; never changes
    const char* name;      // what hosts and the panel show
    Kind kind;
    float low, high, step, skew; // a number's plain range; a choice runs 0 to 1 by 1
    float defaultValue;          // plain; a choice's index
    const char* unit;            // a number's label ("%", "Hz", "dB")
    const char* choices[2];      // a choice's names, index 0 first
    const char* help;            // what a screen reader says after the control's name
    const char* flag;            // the renderer's option: a number takes a value, a choice sets index 1
    const char* flagHelp;        // the option's line in the renderer's help, before its default
};

/** Puts 150 Hz at the middle of the frequency knob's travel: log (0.5) / log (0.375). */
inline constexpr float kFreqSkew = 0.7066950798f;

/** In the order of the processor's layout. */
inline constexpr Spec kAll[] = {
    { "bypass", "Bypass", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", { "Active", "Bypass" },
      "passes the input through untouched, still delayed by the look-ahead", "--bypass", "pass the audio through untouched" },
    { "sens", "Sensitivity", Kind::number, 0.0f, 100.0f, 1.0f, 1.0f, 50.0f, "%", {}, "higher finds softer pops", "--sens",
      "sensitivity in %; higher finds softer pops" },
    { "amount", "Amount", Kind::number, 0.0f, 100.0f, 1.0f, 1.0f, 70.0f, "%", {},
      "depth of the cut: a confident pop is cut by up to 30 dB times Amount", "--amount",
      "depth of the cut in %: up to 30 dB x amount" },
    { "freq", "Frequency", Kind::number, 60.0f, 300.0f, 1.0f, kFreqSkew, 150.0f, "Hz", {}, "the split: only the band below it is cut",
      "--freq", "split frequency in Hz: only the band below it is cut" },
    { "listen", "Listen", Kind::choice, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, "", { "Off", "On" }, "hear only what is being removed",
      "--listen", "output only what is removed" },
    { "out", "Output", Kind::number, -24.0f, 12.0f, 0.1f, 1.0f, 0.0f, "dB", {}, "output trim", "--out", "output gain in dB" },
};

inline constexpr std::size_t kCount = std::size (kAll);

/** The place of parameter `id` in the table, or kCount for none. */
constexpr std::size_t indexOf (std::string_view id)
{
    for (std::size_t i = 0; i < kCount; ++i)
        if (id == kAll[i].id)
            return i;

    return kCount;
}

/** The parameter `id`, which must be in the table (a name not there does not compile where
    this is constant). */
constexpr const Spec& spec (std::string_view id)
{
    return kAll[indexOf (id) < kCount ? indexOf (id) : throw "no such parameter"];
}
} // namespace parameters
