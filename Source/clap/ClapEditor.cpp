// The editor inside a CLAP host: embedding, its own sizes, and the host's moves shown.
#include "clap/ClapEditor.h"

#include "clap/ClapInstance.h"
#include "Processor.h"

namespace
{
const clap_host_gui* hostGuiOf (const clap_host* host)
{
    return host != nullptr && host->get_extension != nullptr
               ? static_cast<const clap_host_gui*> (host->get_extension (host, CLAP_EXT_GUI))
               : nullptr;
}
} // namespace

ClapEditor::ClapEditor (ClapInstance& inst)
    : instance (inst), hostGui (hostGuiOf (inst.getHost())), editor (inst.getProcessor().createEditorIfNeeded())
{
    setOpaque (true);

    if (editor != nullptr)
    {
        addAndMakeVisible (*editor);
        editor->addComponentListener (this);
        setSize (editor->getWidth(), editor->getHeight());
    }
}

// The listener goes before the editor is deleted, and `editorBeingDeleted` makes the processor
// forget its pointer, so neither side is left holding a dead editor. Only then is this window
// taken off the host's.
ClapEditor::~ClapEditor()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        instance.getProcessor().editorBeingDeleted (editor.get());
    }

    editor.reset();
    removeFromDesktop();
}

bool ClapEditor::attach (unsigned long x11Window)
{
    // A zero window id is refused, because `addToDesktop` given a null parent would open a
    // separate top-level window instead of embedding.
    if (editor == nullptr || x11Window == 0)
        return false;

    addToDesktop (0, reinterpret_cast<void*> (x11Window));
    setVisible (true);
    return true;
}

void ClapEditor::tick()
{
    loop.dispatchPending();
    instance.showHostMoves();
}

void ClapEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (! wasResized || editor == nullptr)
        return;

    // Moving the editor back to the corner calls this method again, but with `wasResized` false,
    // so it stops at the check above. The `setSize` that follows changes this component, which is
    // not listened to.
    editor->setTopLeftPosition (0, 0);
    setSize (editor->getWidth(), editor->getHeight());

    if (hostGui != nullptr && hostGui->request_resize != nullptr)
        hostGui->request_resize (instance.getHost(), (uint32_t) getWidth(), (uint32_t) getHeight());
}
