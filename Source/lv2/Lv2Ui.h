#pragma once

// The plug-in's editor in an LV2 host's window (an X11 UI with access to the instance). The
// editor's controls and the host's control ports stay in step: a control moved in the editor
// is written to the host's port, inside touch gestures so that the host records automation;
// a port the host moves is shown in the editor.

#include "lv2/Lv2Instance.h"
#include "wrapper/HostLoop.h"
#include "lv2/Lv2Ports.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/ui/ui.h>

class Lv2Ui : private juce::Component,
              private juce::ComponentListener,
              private juce::AudioProcessorParameter::Listener,
              private Lv2Instance::OpenEditor
{
public:
    struct Host
    {
        LV2UI_Write_Function write = nullptr;
        LV2UI_Controller controller = nullptr;
        LV2UI_Widget parent = nullptr;
        const LV2UI_Resize* resize = nullptr;
        const LV2UI_Touch* touch = nullptr;
    };

    Lv2Ui (Lv2Instance& instance, const Host& host);
    ~Lv2Ui() override;

    /** The window the host embeds. */
    LV2UI_Widget widget() { return getWindowHandle(); }

    /** A port's value as the host has it now: a move shows in the editor once the audio thread
        takes it; an unmoved port holding another value than the plug-in's is told the plug-in's. */
    void portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer);

    /** The host's idle call: dispatches JUCE's messages on the host's UI thread, writes to the
        host what changed on other threads, and shows the editor the ports' moves. */
    void idle();

    /** The host asks for a size: refused, the window keeps the editor's. */
    int hostResize (int width, int height);

private:
    void resized() override;
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    /** The instance was cleaned up with this UI still open: the editor closes, and the UI
        stays an empty window until the host deletes it. */
    void instanceGone() override;
    void closeEditor();

    void fitToEditor();
    int portIndexOf (int parameterIndex) const;
    void writeToHost (int index);

    // First of the members (the entry points hold a loop of their own around making and deleting
    // the UI, so that the base component is made and deleted on it too).
    hostloop::HostDrivenLoop loop;
    Lv2Instance* instance; // nullptr once the instance is gone
    const Host host;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    bool showingHostValue = false; // the editor is told a port's move: nothing to write back
    bool resizingForHost = false;
    std::array<bool, lv2port::kNumParameters> inGesture {};
    std::array<std::atomic<bool>, lv2port::kNumParameters> changedOffThread {};
};
