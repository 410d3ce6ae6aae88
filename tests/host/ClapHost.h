#pragma once

#include <clap/clap.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** The host extensions a test host offers the plug-in. */
struct ClapHostOffer
{
    bool params = false; // clap.params: rescan, clear, request_flush
    bool timer = false;  // clap.timer-support, run by runTimers()
    bool gui = false;    // clap.gui: request_resize and the rest
};

/** A small CLAP host on the CLAP headers alone, as a CLAP host loads a plug-in: the binary
    opened, its entry initialised, the first plug-in of its factory made, and then activated,
    processed in blocks with parameter events, and its state saved and loaded. It offers the
    host extensions a test chooses (none by default), and lays out its buffers as a test asks. */
class ClapHost
{
public:
    using Offer = ClapHostOffer;

    /** Loads the plug-in in `file`; `error()` says why when it could not. */
    explicit ClapHost (const juce::File& file, Offer offer = {});
    ~ClapHost();

    bool loaded() const { return plugin != nullptr; }
    juce::String error() const { return problem; }

    const clap_plugin* raw() const { return plugin; }
    const clap_plugin_factory* factory() const { return pluginFactory; }
    const void* extension (const char* id) const;

    /** Activates at `rate` for blocks of up to `maxBlock` frames and starts processing. */
    bool activate (double rate, int maxBlock);
    void deactivate();

    /** The latency the plug-in reports, in samples. */
    uint32_t latency() const;

    /** A parameter's id by its name, or CLAP_INVALID_ID. */
    clap_id paramId (const juce::String& name) const;

    /** A parameter's value as the plug-in reports it. */
    double paramValue (clap_id id) const;

    /** A parameter event that the next block (or flush) delivers at `frame`. */
    void setParam (clap_id id, double value, uint32_t frame = 0);

    /** How the host lays out the audio buffers: each port its own; each output on its own
        channel's input (in place); each output on the other channel's input. */
    enum class Buffers
    {
        separate,
        inPlace,
        crossed
    };

    /** `input` (two channels) in blocks of `block` frames; the output, channel by channel. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input, int block,
                                             Buffers buffers = Buffers::separate);

    /** The parameter events waiting, delivered through the params extension's flush. */
    void flush();

    /** What the plug-in sent back in process and flush calls so far. */
    struct OutEvent
    {
        uint16_t type;
        clap_id param;
        double value;
    };
    const std::vector<OutEvent>& sent() const { return outEvents; }

    /** The plug-in's text for a value, written into a buffer of `size` bytes: what the buffer
        holds up to its first zero byte, or nothing when the plug-in refused or left it
        unterminated (`terminated` says which). */
    std::optional<std::string> valueToText (clap_id id, double value, uint32_t size, bool* terminated = nullptr) const;
    std::optional<double> textToValue (clap_id id, const char* text) const;

    juce::MemoryBlock saveState() const;
    bool loadState (const juce::MemoryBlock& state);

    /** Runs the timers the plug-in registered, once each. */
    void runTimers();
    int timersRegistered() const { return (int) timers.size(); }

    /** The sizes the plug-in asked the host's window to take (clap.gui's request_resize). */
    const std::vector<std::pair<uint32_t, uint32_t>>& resizeRequests() const { return resizes; }
    int flushRequests() const { return flushesAsked; }
    int rescans() const { return rescanned; }

private:
    friend struct ClapHostCallbacks;

    void* library = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_factory* pluginFactory = nullptr;
    const clap_plugin* plugin = nullptr;
    clap_host host {};
    const Offer offer;
    bool active = false;
    std::vector<clap_event_param_value> pending;
    std::vector<OutEvent> outEvents;
    std::vector<clap_id> timers;
    std::vector<std::pair<uint32_t, uint32_t>> resizes;
    int flushesAsked = 0, rescanned = 0;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (ClapHost)
};
