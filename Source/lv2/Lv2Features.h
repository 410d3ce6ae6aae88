#pragma once

// What an LV2 host offers at instantiation, read without requiring any of it: a host may give
// no features at all (lv2apply gives none, not even a URID map).

#include <lv2/core/lv2.h>

#include <cstdint>
#include <optional>

namespace lv2feature
{
/** The data of the feature with this URI, or null when the host does not offer it. */
const void* find (const LV2_Feature* const* features, const char* uri) noexcept;

/** The host's largest block in frames, from its options (`bufsz:maxBlockLength`), given as an
    `atom:Int` of 4 or 8 bytes, an `atom:Long`, or a float; none when the host gives no options,
    no URID map to read them with, or no positive value. */
std::optional<int64_t> maxBlockLength (const LV2_Feature* const* features);
} // namespace lv2feature
