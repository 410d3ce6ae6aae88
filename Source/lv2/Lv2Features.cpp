// Reading the features and options an LV2 host offers, tolerant of what hosts really send.
#include "lv2/Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>

namespace lv2feature
{
// Looks up host features by URI in a null-terminated array and reads the largest block size from
// the host's options. maxBlockLength finds the URID map and the options with find, then hands
// entries with the right key to wholeNumber, which checks type and size before reading the bytes.
// Whatever is absent or unusable gives null or no value, never an error.
const void* find (const LV2_Feature* const* features, const char* uri) noexcept
{
    if (features == nullptr)
        return nullptr;

    for (auto* const* f = features; *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;

    return nullptr;
}

namespace
{
/** An option's value as a whole number, whatever width or kind the host wrote it in. */
std::optional<int64_t> wholeNumber (const LV2_Options_Option& option, const LV2_URID_Map& map)
{
    if (option.value == nullptr)
        return std::nullopt;

    const auto type = option.type;
    // URIDs are numbers the host assigns at run time, so each type URI has to go through its map
    // before it can be compared.
    const auto is = [&map, type] (const char* uri) { return type == map.map (map.handle, uri); };

    if (is (LV2_ATOM__Int) || is (LV2_ATOM__Long))
    {
        // Hosts write an atom:Int in 4 bytes or, as Audacity does, in 8.
        if (option.size == sizeof (int32_t))
        {
            int32_t v;
            std::memcpy (&v, option.value, sizeof v);
            return v;
        }

        if (option.size == sizeof (int64_t))
        {
            int64_t v;
            std::memcpy (&v, option.value, sizeof v);
            return v;
        }

        return std::nullopt;
    }

    double v = 0.0;

    if (is (LV2_ATOM__Float) && option.size == sizeof (float))
    {
        float f;
        std::memcpy (&f, option.value, sizeof f);
        v = f;
    }
    else if (is (LV2_ATOM__Double) && option.size == sizeof (double))
    {
        std::memcpy (&v, option.value, sizeof v);
    }
    else
    {
        return std::nullopt;
    }

    // Checked before the cast, because converting NaN, infinity or an oversized double to an
    // integer is undefined. The cast drops the fraction: 512.7 gives 512, and 0.5 gives 0, which
    // maxBlockLength then turns down.
    if (! std::isfinite (v) || v < 0.0 || v > 1.0e12)
        return std::nullopt;

    return (int64_t) v;
}
} // namespace

std::optional<int64_t> maxBlockLength (const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*> (find (features, LV2_URID__map));
    const auto* options = static_cast<const LV2_Options_Option*> (find (features, LV2_OPTIONS__options));

    if (map == nullptr || map->map == nullptr || options == nullptr)
        return std::nullopt;

    const auto key = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);

    // The array carries no count; a zeroed entry marks its end.
    for (auto* o = options; o->key != 0 && o->value != nullptr; ++o)
    {
        if (o->key != key)
            continue;

        // An unreadable or non-positive value does not end the search: a later entry with the same
        // key can still supply one.
        if (const auto v = wholeNumber (*o, *map); v.has_value() && *v > 0)
            return v;
    }

    return std::nullopt;
}
} // namespace lv2feature
