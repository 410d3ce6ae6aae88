// A plain LV2 host for the tests: features offered by choice, ports in the host's buffers.
#include "host/Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace
{
// The ports as the bundle's description numbers them: audio 0 to 3, two optional event ports,
// latency, free-wheeling, enabled, then the six parameters.
constexpr uint32_t kNumPorts = 15;
// Ports from here to the last are single floats held in `controls`, indexed by port number: 6 to 8
// are latency, free-wheeling and enabled, 9 to 14 the parameters.
constexpr uint32_t kFirstControl = 6;
constexpr uint32_t kFirstParameter = 9;

// Guard values after each audio buffer's frames: a plug-in writing past the block changes them.
constexpr size_t kGuardFrames = 64;
constexpr float kGuardValue = -1234.5f;

// Looks at everything from `frames` to the end, so the buffer must have been filled with guards
// past that point.
bool guardsHold (const std::vector<float>& buffer, size_t frames)
{
    return std::all_of (buffer.begin() + (long) frames, buffer.end(), [] (float v) { return ! (v < kGuardValue || v > kGuardValue); });
}
} // namespace

// An id is the URI's position plus one, since LV2 keeps 0 for "no id": the first URI gets 1, the
// second 2, and uris[id - 1] leads back. Entries are only appended here, so an id once given out
// keeps its meaning.
uint32_t Lv2Host::map (const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (uint32_t) i + 1;

    uris.emplace_back (uri);
    return (uint32_t) uris.size();
}

Lv2Host::Lv2Host (const juce::File& bundle, const juce::String& uri, double rate, const Offer& offer)
    : controls (kNumPorts, 0.0f)
{
    const auto binary = bundle.findChildFiles (juce::File::findFiles, false, "*.so");

    // Wants exactly one .so directly in the bundle folder. The count is tested first, so binary[0]
    // exists when dlopen runs.
    if (binary.size() != 1 || (library = dlopen (binary[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL)) == nullptr)
    {
        problem = "cannot open the bundle's binary";
        return;
    }

    using Entry = const LV2_Descriptor* (*) (uint32_t);
    const auto entry = reinterpret_cast<Entry> (dlsym (library, "lv2_descriptor"));

    // LV2 lists a library's plug-ins by index and ends with null. If none matches, `descriptor` is
    // that null, which the check below reports.
    for (uint32_t i = 0; entry != nullptr && (descriptor = entry (i)) != nullptr; ++i)
        if (uri == descriptor->URI)
            break;

    if (descriptor == nullptr)
    {
        problem = "no descriptor for " + uri;
        return;
    }

    // The block length in the width and type the test chose, as hosts write it.
    int64_t blockValue = offer.maxBlock.value_or (0);
    // Both widths stay in scope until instantiate returns, because the option holds a pointer to
    // one of them and not the value.
    int32_t blockValue32 = (int32_t) blockValue;
    const auto urid = [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<Lv2Host*> (h)->map (u); };
    // Kept in the object and not in a local, because a plug-in may go on mapping URIs after
    // instantiate has returned.
    mapFeature = { this, urid };
    LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), offer.blockBytes, map (offer.blockType),
          offer.blockBytes == 4 ? (const void*) &blockValue32 : (const void*) &blockValue },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapF { LV2_URID__map, &mapFeature };
    const LV2_Feature optionsF { LV2_OPTIONS__options, options };
    std::vector<const LV2_Feature*> features;

    if (offer.map)
        features.push_back (&mapF);
    // Without a block length there is nothing to announce, so the feature is left out even if the
    // test asked for options.
    if (offer.options && offer.maxBlock.has_value())
        features.push_back (&optionsF);

    // LV2 feature lists end with a null pointer, so an offer of nothing is still a valid list.
    features.push_back (nullptr);
    instance = descriptor->instantiate (descriptor, rate, bundle.getFullPathName().toRawUTF8(), features.data());

    if (instance == nullptr)
    {
        problem = "instantiate returned no instance";
        return;
    }

    // Control ports at their defaults, as hosts start them; then connected. The optional event
    // ports stay unconnected, as lv2apply leaves them.
    const float defaults[] = { 0.0f, 50.0f, 70.0f, 150.0f, 0.0f, 0.0f };
    // Fills ports 9 to 14 in order, so port 10 starts at 50 and port 12 at 150.
    std::copy (std::begin (defaults), std::end (defaults), controls.begin() + kFirstParameter);
    // The vector was filled with 0, which would start the plug-in switched off.
    controls[enabledPort] = 1.0f;

    // The plug-in keeps these addresses, so `controls` must not be resized while the instance
    // lives. A value written there is seen at the next run.
    for (uint32_t p = kFirstControl; p < kNumPorts; ++p)
        descriptor->connect_port (instance, p, &controls[p]);
}

// cleanup is code inside the library, so it has to run before dlclose.
Lv2Host::~Lv2Host()
{
    if (instance != nullptr)
        descriptor->cleanup (instance);

    if (library != nullptr)
        dlclose (library);
}

void Lv2Host::activate()
{
    // LV2 lets a plug-in leave this function null.
    if (descriptor->activate != nullptr)
        descriptor->activate (instance);
}

std::vector<std::vector<float>> Lv2Host::process (const std::vector<std::vector<float>>& input, int block,
                                                  const std::function<void (int)>& beforeBlock, Buffers buffers)
{
    const auto frames = input[0].size();
    std::vector<std::vector<float>> output (2, std::vector<float> (frames));
    std::vector<std::vector<float>> in (2), out (2);

    for (size_t start = 0; start < frames; start += (size_t) block)
    {
        const auto n = std::min ((size_t) block, frames - start);

        // Called with the block's first frame, before anything is connected or run, so a control
        // changed in it applies to this very block.
        if (beforeBlock)
            beforeBlock ((int) start);

        for (size_t c = 0; c < 2; ++c)
        {
            in[c].assign (input[c].begin() + (long) start, input[c].begin() + (long) (start + n));
            out[c].assign (n, 0.0f);
            // The guards go on after assign, which cuts the buffer back to n frames. A block of
            // 256 becomes 320 floats, with the guards at 256 to 319.
            in[c].resize (n + kGuardFrames, kGuardValue);
            out[c].resize (n + kGuardFrames, kGuardValue);
        }

        // Where each output goes: its own buffer, its input's, the other input's, or nowhere.
        const auto outBuffer = [&] (size_t c) -> std::vector<float>*
        {
            switch (buffers)
            {
                case Buffers::separate: return &out[c];
                case Buffers::inPlace: return &in[c];
                case Buffers::crossed: return &in[1 - c];
                case Buffers::secondOutputUnconnected: return c == 0 ? &out[0] : nullptr;
                case Buffers::crossedSecondOutputUnconnected: return c == 0 ? &in[1] : nullptr;
            }

            return nullptr;
        };

        for (size_t c = 0; c < 2; ++c)
        {
            auto* o = outBuffer (c);
            // Connected again for every block, since assign and resize may move the storage.
            // Inputs are ports 0 and 1, outputs 2 and 3; a null pointer leaves an output
            // unconnected.
            descriptor->connect_port (instance, (uint32_t) c, in[c].data());
            descriptor->connect_port (instance, (uint32_t) c + 2, o != nullptr ? o->data() : nullptr);
        }

        if (! events.empty())
        {
            auto* atom = reinterpret_cast<LV2_Atom*> (events.data());
            // Before each run the atom's size tells the plug-in how much room it has after the
            // header. A capacity of 100 is rounded up to 13 words, or 104 bytes, less 8 for the
            // header: 96. The plug-in replaces size and type with what it wrote.
            atom->size = (uint32_t) (events.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
            atom->type = 0;
        }

        descriptor->run (instance, (uint32_t) n);

        for (size_t c = 0; c < 2; ++c)
        {
            // Stays set once a guard has changed, in whichever block. Inputs are checked too, as
            // they may double as outputs.
            overrun = overrun || ! guardsHold (in[c], n) || ! guardsHold (out[c], n);

            // An unconnected output is skipped and its channel stays at zero. Only the n frames
            // are copied, not the guards.
            if (const auto* o = outBuffer (c))
                std::copy (o->begin(), o->begin() + (long) n, output[c].begin() + (long) start);
        }
    }

    return output;
}

void Lv2Host::connectEventOutput (uint32_t capacity)
{
    // Held in 64-bit words because LV2 atoms need 8-byte alignment, with the byte count rounded
    // up.
    events.assign ((capacity + 7) / 8, 0);
    descriptor->connect_port (instance, 5, events.data());
}

// Needs connectEventOutput() first. An empty type means the type is still the 0 that process() set
// before the run.
std::pair<juce::String, uint32_t> Lv2Host::eventOutput() const
{
    const auto* atom = reinterpret_cast<const LV2_Atom*> (events.data());
    const auto type = atom->type == 0 ? juce::String() : juce::String (uris[atom->type - 1]);
    return { type, atom->size };
}

std::optional<Lv2Host::State> Lv2Host::saveState()
{
    const auto* iface = descriptor->extension_data != nullptr
                            ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
                            : nullptr;

    if (iface == nullptr)
        return std::nullopt;

    // The C callback gets a single handle, so the host, for its URI table, and the state being
    // filled travel together.
    struct Saving
    {
        Lv2Host& host;
        State state;
    } saving { *this, {} };

    const auto store = [] (LV2_State_Handle h, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto& s = *static_cast<Saving*> (h);
        const auto* bytes = static_cast<const char*> (value);
        // Stored under URIs instead of numbers, so the state can be restored in another host
        // object whose map() numbers them differently. The bytes are copied, as LV2 promises the
        // plug-in's pointer only during the call.
        s.state[s.host.uris[key - 1]] = { std::vector<char> (bytes, bytes + size), s.host.uris[type - 1] };
        return LV2_STATE_SUCCESS;
    };

    if (iface->save (instance, store, &saving, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr) != LV2_STATE_SUCCESS)
        return std::nullopt;

    return saving.state;
}

bool Lv2Host::restoreState (const State& state)
{
    const auto* iface = static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));

    struct Restoring
    {
        Lv2Host& host;
        const State& state;
    } restoring { *this, state };

    const auto retrieve = [] (LV2_State_Handle h, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        auto& r = *static_cast<Restoring*> (h);
        const auto it = r.state.find (r.host.uris[key - 1]);

        // Null tells the plug-in that the state has no such property; a test can drop a key to
        // exercise this.
        if (it == r.state.end())
            return nullptr;

        *size = it->second.data.size();
        *type = r.host.map (it->second.type.toRawUTF8());
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // Points into the caller's state, which outlives the restore call, so nothing is copied.
        return it->second.data.data();
    };

    return iface != nullptr && iface->restore (instance, retrieve, &restoring, 0, nullptr) == LV2_STATE_SUCCESS;
}
