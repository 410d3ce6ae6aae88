// The editor inside an LV2 host: embedding, resizing and the two-way link with the host's ports.
#include "lv2/Lv2Ui.h"

#include "lv2/Lv2Instance.h"
#include "Processor.h"

#include <cmath>

Lv2Ui::Lv2Ui (Lv2Instance& inst, const Host& h)
    : instance (&inst), host (h), editor (inst.getProcessor().createEditorIfNeeded())
{
    setOpaque (true);

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        setSize (editor->getWidth(), editor->getHeight());
    }

    addToDesktop (0, host.parent);
    setVisible (true);
    fitToEditor();

    for (int i = 0; i < lv2port::kNumParameters; ++i)
        inst.parameter (i).addListener (this);

    inst.setOpenEditor (this);
}

Lv2Ui::~Lv2Ui()
{
    closeEditor();
    removeFromDesktop();
}

void Lv2Ui::instanceGone()
{
    closeEditor();
    repaint();
}

void Lv2Ui::closeEditor()
{
    if (instance == nullptr)
        return;

    for (int i = 0; i < lv2port::kNumParameters; ++i)
        instance->parameter (i).removeListener (this);

    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        instance->getProcessor().editorBeingDeleted (editor.get());
    }

    editor.reset();
    instance->setOpenEditor (nullptr);
    instance = nullptr;
}

int Lv2Ui::portIndexOf (int parameterIndex) const
{
    if (instance == nullptr)
        return -1;

    for (int i = 0; i < lv2port::kNumParameters; ++i)
        if (instance->parameter (i).getParameterIndex() == parameterIndex)
            return i;

    return -1;
}

void Lv2Ui::portEvent (uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (instance == nullptr || ! lv2port::isParameter (port) || format != 0 || size != sizeof (float) || buffer == nullptr)
        return;

    const auto i = (int) (port - lv2port::kFirstParameter);
    const float value = *static_cast<const float*> (buffer);

    // While the editor's control is held, the host only echoes what the editor wrote.
    if (inGesture[(size_t) i] || std::isnan (value))
        return;

    // A value the port already held is no move: hosts tell an opening UI every port. Where the
    // plug-in holds another value (a state restored since, which the ports knew nothing of),
    // the host is told the plug-in's, so that its control shows what is heard.
    if (instance->getControls().isLastSeen (i, value))
    {
        const auto& p = instance->parameter (i);
        const float current = p.convertFrom0to1 (p.getValue());

        if (current < p.convertFrom0to1 (p.convertTo0to1 (value)) || current > p.convertFrom0to1 (p.convertTo0to1 (value)))
            writeToHost (i);

        return;
    }

    // A move: the audio thread applies it at its next block and `idle` shows it in the editor.
    // Only the audio thread sets a parameter from a port, so that a late echo of an older value
    // cannot set one behind the port's back.
}

void Lv2Ui::parameterValueChanged (int parameterIndex, float)
{
    const int i = portIndexOf (parameterIndex);

    if (i < 0)
        return;

    // A state restored on another thread is written to the host at the next idle call.
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        changedOffThread[(size_t) i].store (true);
        return;
    }

    if (! showingHostValue)
        writeToHost (i);
}

void Lv2Ui::parameterGestureChanged (int parameterIndex, bool starting)
{
    const int i = portIndexOf (parameterIndex);

    if (i < 0 || ! juce::MessageManager::getInstance()->isThisTheMessageThread())
        return;

    inGesture[(size_t) i] = starting;

    if (host.touch != nullptr && host.touch->touch != nullptr)
        host.touch->touch (host.touch->handle, lv2port::kFirstParameter + (uint32_t) i, starting);

    // The gesture's last value, written after the release as well: a host that ignores writes
    // while it records a touch still ends on it.
    if (! starting)
        writeToHost (i);
}

void Lv2Ui::writeToHost (int i)
{
    if (host.write == nullptr || instance == nullptr)
        return;

    const auto& p = instance->parameter (i);
    const float value = p.convertFrom0to1 (p.getValue());
    host.write (host.controller, lv2port::kFirstParameter + (uint32_t) i, sizeof (float), 0, &value);
}

void Lv2Ui::idle()
{
    loop.dispatchPending();

    if (instance == nullptr)
        return;

    for (int i = 0; i < lv2port::kNumParameters; ++i)
    {
        if (changedOffThread[(size_t) i].exchange (false))
            writeToHost (i);

        // A port move the audio thread took: the editor's control follows, unless it is held.
        if (instance->getControls().takeApplied (i) && ! inGesture[(size_t) i])
        {
            auto& p = instance->parameter (i);
            const juce::ScopedValueSetter<bool> fromHost (showingHostValue, true);
            p.sendValueChangedMessageToListeners (p.getValue());
        }
    }
}

int Lv2Ui::hostResize (int, int)
{
    // The editor chooses its own sizes (its scale button): a size the host asks is not taken.
    return 1;
}

void Lv2Ui::resized()
{
    if (editor != nullptr)
    {
        const juce::ScopedValueSetter<bool> forHost (resizingForHost, true);
        editor->setTopLeftPosition (0, 0);
    }
}

void Lv2Ui::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && ! resizingForHost)
        fitToEditor();
}

void Lv2Ui::fitToEditor()
{
    if (editor == nullptr)
        return;

    const auto w = editor->getWidth(), h = editor->getHeight();
    setSize (w, h);

    if (host.resize != nullptr && host.resize->ui_resize != nullptr)
        host.resize->ui_resize (host.resize->handle, w, h);
}
