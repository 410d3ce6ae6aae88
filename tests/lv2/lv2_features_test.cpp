// What the LV2 plug-in reads of a host's offer: the largest block, in whatever width and type
// hosts write it, and nothing required.
#include "lv2/Lv2Features.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
/** A host's URID map and one option for the largest block, as the test builds it. */
struct Offer
{
    std::vector<std::string> uris;
    // The handle is this object's address, and the features and option below also point at its own
    // members. An Offer must therefore stay where it was built; a copy would still point into the
    // old one.
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Offer*> (h)->urid (uri); } };
    // Aligned to 8 bytes because the value may be read as a 64-bit integer or a double.
    alignas (8) unsigned char value[8] {};
    // The second option stays all zero and ends the array, as LV2 requires.
    LV2_Options_Option options[2] {};
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, options };

    // Gives the same number for the same URI, which lets the reader's own lookups match the key
    // and type stored here. Numbers start at 1 because LV2 reserves 0 for failure: the first URI
    // gets 1, the second 2.
    LV2_URID urid (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) i + 1;

        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // The size can be stated apart from the value's real width, so a test can announce 2 bytes
    // while 4 are stored. T must fit the 8 bytes of value.
    template <typename T>
    Offer (const char* key, const char* type, T v, uint32_t size = sizeof (T))
    {
        std::memcpy (value, &v, sizeof v);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urid (key), size, urid (type), value };
    }

    std::vector<const LV2_Feature*> features (bool withMap = true, bool withOptions = true)
    {
        std::vector<const LV2_Feature*> f;

        if (withMap)
            f.push_back (&mapFeature);
        if (withOptions)
            f.push_back (&optionsFeature);

        // LV2 feature lists have no count; a null pointer ends them.
        f.push_back (nullptr);
        return f;
    }
};

TEST (Lv2Features, TheLargestBlockIsReadInEveryWidthHostsWriteIt)
{
    struct Case
    {
        const char* what;
        // Built directly in the array from a temporary expression, which C++17 does without a
        // copy, so its pointers to itself stay valid.
        Offer offer;
        std::optional<int64_t> expected;
    };

    // Type and size are judged together. An Int may have 4 or 8 bytes, but not 2, and a String is
    // refused although its 4 bytes hold 512. Lengths of 0 and below count as no answer, and a
    // nominal length does not replace the largest one.
    Case cases[] = {
        { "an Int of 4 bytes", Offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) 512), 512 },
        { "an Int of 8 bytes, as Audacity writes it", Offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int64_t) 1048576), 1048576 },
        { "a Long", Offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Long, (int64_t) 4096), 4096 },
        { "a Float", Offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Float, 256.0f), 256 },
        { "a Double", Offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Double, 128.0), 128 },
        { "an Int of 2 bytes", Offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) 512, 2), std::nullopt },
        { "a String", Offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__String, (int32_t) 512), std::nullopt },
        { "zero", Offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) 0), std::nullopt },
        { "a negative Int", Offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) -1), std::nullopt },
        { "only a nominal length", Offer (LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, (int32_t) 512), std::nullopt },
    };

    // By reference, since a copied Offer would point into the original. The list from features
    // lives until the end of the whole expression, long enough for the call.
    for (auto& c : cases)
        EXPECT_EQ (lv2feature::maxBlockLength (c.offer.features().data()), c.expected) << c.what;
}

// Options name their keys by number, so they cannot be read without the map, and a map alone
// carries no value. Both gaps, and a null list, must give an empty result instead of a crash.
TEST (Lv2Features, NothingOfferedIsNoBlockLength)
{
    Offer offer (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) 512);
    EXPECT_EQ (lv2feature::maxBlockLength (offer.features (false, true).data()), std::nullopt) << "options without a map";
    EXPECT_EQ (lv2feature::maxBlockLength (offer.features (true, false).data()), std::nullopt) << "a map without options";
    EXPECT_EQ (lv2feature::maxBlockLength (offer.features (false, false).data()), std::nullopt) << "an empty list";
    EXPECT_EQ (lv2feature::maxBlockLength (nullptr), std::nullopt) << "no list at all";
    EXPECT_EQ (lv2feature::find (nullptr, LV2_URID__map), nullptr);
}
} // namespace
