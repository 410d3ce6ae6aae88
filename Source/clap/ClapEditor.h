#pragma once

// The plug-in's editor in a CLAP host's X11 window. JUCE's messages and the window's events run
// on the host's main thread, from the host's timer; the editor's controls follow what the host
// sets. When the editor changes its own size (its window-size button), the host is asked to
// fit it where it offers the host side of the GUI extension; otherwise the editor's window
// simply takes the new size inside the host's.

#include "wrapper/HostLoop.h"

#include <clap/clap.h>
#include <juce_audio_processors/juce_audio_processors.h>

class ClapInstance;

class ClapEditor : private juce::Component,
                   private juce::ComponentListener
{
public:
    /** How often the host's timer runs the editor's messages, in milliseconds. */
    static constexpr uint32_t kTimerPeriodMs = 15;

    explicit ClapEditor (ClapInstance& instance);
    ~ClapEditor() override;

    bool hasEditor() const noexcept { return editor != nullptr; }

    /** Embeds the editor in the host's window. */
    bool attach (unsigned long x11Window);

    uint32_t width() const { return (uint32_t) getWidth(); }
    uint32_t height() const { return (uint32_t) getHeight(); }

    void show (bool visible) { setVisible (visible); }

    /** The host's timer: JUCE's messages and the window's events, then the host's moves. */
    void tick();

private:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    // First of the members: the entry points hold a loop of their own around making and
    // deleting the editor, so that the base component is made and deleted on it too.
    hostloop::HostDrivenLoop loop;
    ClapInstance& instance;
    const clap_host_gui* const hostGui;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
