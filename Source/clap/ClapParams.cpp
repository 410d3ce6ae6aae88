// The parameters' ids, ranges and texts for a CLAP host.
#include "clap/ClapParams.h"

#include <cmath>
#include <cstring>

// Slot i takes the processor's i-th parameter, so the processor must list them in the order of
// parameters::kAll: info and fromText look up names and choices there with the same index.
ClapParams::ClapParams (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree)
{
    const auto& list = processor.getParameters();
    jassert (list.size() == kCount);

    for (int i = 0; i < kCount && i < list.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        jassert (p != nullptr);
        params[(size_t) i] = p;
        raw[(size_t) i] = tree.getRawParameterValue (p->getParameterID());
        // The signed hash keeps its bits as it becomes unsigned, so a hash of -1 gives the id
        // 4294967295.
        ids[(size_t) i] = (clap_id) (uint32_t) p->getParameterID().hashCode();
    }
}

// The first slot wins if two ids are equal. The -1 for an unknown id may go straight to set,
// toText or fromText, which refuse it; value needs a valid index.
int ClapParams::indexOf (clap_id id) const noexcept
{
    for (int i = 0; i < kCount; ++i)
        if (ids[(size_t) i] == id)
            return i;

    return -1;
}

bool ClapParams::info (uint32_t index, clap_param_info* out) const noexcept
{
    if (index >= (uint32_t) kCount || out == nullptr)
        return false;

    const auto& p = *params[index];
    const auto& range = p.getNormalisableRange();
    *out = {};
    out->id = ids[index];
    out->flags = CLAP_PARAM_IS_AUTOMATABLE | (p.isDiscrete() ? (clap_param_info_flags) CLAP_PARAM_IS_STEPPED : 0u);
    out->cookie = nullptr;
    // The copy stops one byte short of the field, and the reset above zeroed that byte, so a long
    // name is cut but still terminated.
    std::strncpy (out->name, parameters::kAll[index].name, CLAP_NAME_SIZE - 1);
    out->min_value = range.start;
    out->max_value = range.end;
    out->default_value = p.convertFrom0to1 (p.getDefaultValue());
    return true;
}

double ClapParams::value (int index) const noexcept
{
    const auto& p = *params[(size_t) index];
    return p.convertFrom0to1 (p.getValue());
}

bool ClapParams::set (int index, double plain) noexcept
{
    // An infinity passes this test, and the clamp below turns it into the nearer end of the range.
    if (index < 0 || index >= kCount || std::isnan (plain))
        return false;

    auto& p = *params[(size_t) index];
    const auto& range = p.getNormalisableRange();
    const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, plain);

    // The parameter snaps the value; the engine reads the atomic that it sets.
    p.setValue (p.convertTo0to1 (clamped));
    raw[(size_t) index]->store (p.convertFrom0to1 (p.getValue()));
    // Stored last, with release, to pair with the acquire in takeSet: whoever takes the flag also
    // sees the value written above.
    setByHost[(size_t) index].store (true, std::memory_order_release);
    return true;
}

bool ClapParams::toText (int index, double plain, char* display, uint32_t size) const
{
    if (index < 0 || index >= kCount || display == nullptr || size == 0 || ! std::isfinite (plain))
        return false;

    const auto& p = *params[(size_t) index];
    const auto& range = p.getNormalisableRange();
    const auto clamped = (float) juce::jlimit ((double) range.start, (double) range.end, plain);
    // The parameter's own text, as the other formats show it; cut at a character's end, and
    // always terminated.
    p.getText (p.convertTo0to1 (clamped), 0).copyToUTF8 (display, (size_t) size);
    return true;
}

// `plain` is written only on success, so a refused text leaves the caller's value as it was.
bool ClapParams::fromText (int index, const char* text, double* plain) const
{
    if (index < 0 || index >= kCount || text == nullptr || plain == nullptr)
        return false;

    const auto& p = *params[(size_t) index];
    const auto trimmed = juce::String::fromUTF8 (text).trim();

    // A number is read as one (its unit may follow); a choice by its name or its index.
    if (p.isDiscrete())
    {
        const auto& names = parameters::kAll[(size_t) index].choices;

        // With two choices, " 1 " and the second choice's name in any case both give 1.
        for (int c = 0; c < 2; ++c)
            if (trimmed.equalsIgnoreCase (names[c]) || trimmed == juce::String (c))
            {
                *plain = c;
                return true;
            }

        return false;
    }

    // Words without a digit are turned away before the parser could make a number of them; "-3.5
    // dB" goes through.
    if (! trimmed.containsAnyOf ("0123456789") || trimmed.containsIgnoreCase ("nan") || trimmed.containsIgnoreCase ("inf"))
        return false;

    const auto read = (double) p.convertFrom0to1 (p.getValueForText (trimmed));

    if (! std::isfinite (read))
        return false;

    *plain = read;
    return true;
}
