#pragma once

#include <clap/clap.h>
#include <juce_core/juce_core.h>

#include <vector>

/** A small CLAP host on the CLAP headers alone, as a CLAP host loads a plug-in: the binary
    opened, its entry initialised, the first plug-in of its factory made, and then activated,
    processed in blocks with parameter events, and its state saved and loaded. It offers the
    plug-in no host extension. */
class ClapHost
{
public:
    /** Loads the plug-in in `file`; `error()` says why when it could not. */
    explicit ClapHost (const juce::File& file);
    ~ClapHost();

    bool loaded() const { return plugin != nullptr; }
    juce::String error() const { return problem; }

    /** Activates at `rate` for blocks of up to `maxBlock` frames and starts processing. */
    bool activate (double rate, int maxBlock);
    void deactivate();

    /** The latency the plug-in reports, in samples. */
    uint32_t latency() const;

    /** A parameter's id by its name, or CLAP_INVALID_ID. */
    clap_id paramId (const juce::String& name) const;

    /** A parameter's value as the plug-in reports it. */
    double paramValue (clap_id id) const;

    /** A parameter event that the next block delivers at its first frame. */
    void setParam (clap_id id, double value);

    /** `input` (two channels) in blocks of `block` frames; the output, channel by channel. */
    std::vector<std::vector<float>> process (const std::vector<std::vector<float>>& input, int block);

    juce::MemoryBlock saveState() const;
    bool loadState (const juce::MemoryBlock& state);

private:
    const void* extension (const char* id) const;

    void* library = nullptr;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin* plugin = nullptr;
    clap_host host {};
    bool active = false;
    std::vector<clap_event_param_value> pending;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (ClapHost)
};
