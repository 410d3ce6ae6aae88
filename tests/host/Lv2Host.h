#pragma once

#include <juce_core/juce_core.h>
#include <lv2/urid/urid.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

/** A small LV2 host on the LV2 C headers alone, as plain hosts load a plug-in: the bundle's
    binary opened, its descriptor found by URI, instantiated with the features a test chooses
    (none at all, as lv2apply offers), every port connected to a buffer of the host's, blocks
    run with control values written into the ports, and the state saved and restored through
    the state extension. */
class Lv2Host
{
public:
    /** What the host offers at instantiation. */
    struct Offer
    {
        bool map = true;     // urid:map
        bool options = true; // opts:options with bufsz:maxBlockLength, when `maxBlock` is set
        std::optional<int64_t> maxBlock = 512;
        const char* blockType = "http://lv2plug.in/ns/ext/atom#Int"; // the option's atom type
        uint32_t blockBytes = 4;                                      // and its size
    };

    Lv2Host (const juce::File& bundle, const juce::String& uri, double rate, const Offer& offer);
    ~Lv2Host();

    bool loaded() const { return instance != nullptr; }
    juce::String error() const { return problem; }

    void activate();

    /** The value in the latency port, as a host reads it. */
    float latency() const { return controls[latencyPort]; }

    /** Writes a control input port, by index, for the next block. */
    void setPort (uint32_t index, float value) { controls[index] = value; }
    float port (uint32_t index) const { return controls[index]; }

    /** How the host lays out the audio buffers: each port its own; each output on its own
        channel's input (in place); each output on the other channel's input; or the second
        output left unconnected, with the first on a buffer of its own or on the second input. */
    enum class Buffers
    {
        separate,
        inPlace,
        crossed,
        secondOutputUnconnected,
        crossedSecondOutputUnconnected
    };

    static bool connectsSecondOutput (Buffers b)
    {
        return b != Buffers::secondOutputUnconnected && b != Buffers::crossedSecondOutputUnconnected;
    }

    /** `input` (two channels) in blocks of `block` frames; `beforeBlock` is told each block's
        first frame before it runs. The output, channel by channel (an unconnected one silent).
        Every buffer has guard values after its frames, checked after each block. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input, int block,
                                             const std::function<void (int)>& beforeBlock = {},
                                             Buffers buffers = Buffers::separate);

    /** Connects the event output to a buffer of `capacity` bytes; after a block, the atom the
        plug-in left in it: its type's URI and its size. */
    void connectEventOutput (uint32_t capacity);

    /** Whether the plug-in wrote past the end of a host's audio buffer in any block so far. */
    bool wrotePastABuffer() const { return overrun; }
    std::pair<juce::String, uint32_t> eventOutput() const;

    /** The state as the plug-in stores it: each key's value and type, by URI. */
    struct Value
    {
        std::vector<char> data;
        juce::String type;
    };
    using State = std::map<juce::String, Value>;

    std::optional<State> saveState();
    bool restoreState (const State& state);

    static constexpr uint32_t latencyPort = 6, enabledPort = 8;

private:
    uint32_t map (const char* uri);

    void* library = nullptr;
    const struct LV2_Descriptor* descriptor = nullptr;
    void* instance = nullptr;
    std::vector<std::string> uris;
    LV2_URID_Map mapFeature {}; // lives as long as the instance, which keeps it
    std::vector<float> controls;
    std::vector<uint64_t> events; // the event output's buffer, 8-byte aligned
    juce::String problem;
    bool overrun = false;

    JUCE_DECLARE_NON_COPYABLE (Lv2Host)
};
