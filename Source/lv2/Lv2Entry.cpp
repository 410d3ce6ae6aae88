// The LV2 plug-in's and its UI's entry points: the descriptors hosts look up by URI.
#include "lv2/Lv2Features.h"
#include "lv2/Lv2Instance.h"
#include "lv2/Lv2Ui.h"
#include "Processor.h"
#include "wrapper/NoThrow.h"

#include <lv2/instance-access/instance-access.h>

#include <cstring>

namespace
{
// Gives the host tables of functions that cast its opaque handle back to Lv2Instance or Lv2Ui and
// forward the call. The host fetches a descriptor by index, instantiates from it, and passes the
// returned pointer back until cleanup deletes it. Further interfaces (state, idle, resize) are
// found by URI through the last entry of each descriptor. A UI works directly on a live
// Lv2Instance, so it needs the host's instance-access feature.
LV2_State_Interface stateInterface {
    [] (LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
    { return wrapper::noThrow (LV2_STATE_ERR_UNKNOWN, [&] { return static_cast<Lv2Instance*> (h)->save (store, handle); }); },
    [] (LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t, const LV2_Feature* const*)
    { return wrapper::noThrow (LV2_STATE_ERR_UNKNOWN, [&] { return static_cast<Lv2Instance*> (h)->restore (retrieve, handle); }); },
};

const LV2_Descriptor pluginDescriptor {
    DABRELLE_LV2_URI,
    [] (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) -> LV2_Handle
    {
        // A rate the processor cannot run at (0, negative, infinite, NaN, or beyond its range)
        // is refused here, where the host can be told: no instance.
        if (! PlosiveProcessor::acceptsRate (rate))
            return nullptr;

        // An exception must not cross into the host's C code; null is the fallback result, which
        // an LV2 host takes as a failed instantiation.
        return wrapper::noThrow<LV2_Handle> (nullptr, [&] { return new Lv2Instance (rate, features); });
    },
    [] (LV2_Handle h, uint32_t port, void* data) { static_cast<Lv2Instance*> (h)->connect (port, data); },
    [] (LV2_Handle h) { static_cast<Lv2Instance*> (h)->activate(); },
    [] (LV2_Handle h, uint32_t frames) { static_cast<Lv2Instance*> (h)->run (frames); },
    [] (LV2_Handle) {},
    [] (LV2_Handle h) { delete static_cast<Lv2Instance*> (h); },
    [] (const char* uri) -> const void*
    { return std::strcmp (uri, LV2_STATE__interface) == 0 ? &stateInterface : nullptr; },
};

/** Keeps the host's UI thread as JUCE's message thread while a UI is made or deleted. */
struct OnHostThread
{
    hostloop::HostDrivenLoop loop;
};

LV2UI_Idle_Interface idleInterface { [] (LV2UI_Handle ui)
                                     {
                                         static_cast<Lv2Ui*> (ui)->idle();
                                         // Zero tells the host that the UI is still open; any
                                         // other value would say it has closed.
                                         return 0;
                                     } };

// The struct serves both directions: here the UI offers it for the host to call, with the UI's own
// handle as first argument, so its handle field stays null. The host's own resize arrives as a
// feature when the UI is instantiated.
LV2UI_Resize resizeInterface { nullptr, [] (LV2UI_Feature_Handle ui, int width, int height)
                               { return static_cast<Lv2Ui*> (ui)->hostResize (width, height); } };

// Must stay a named object defined before uiDescriptor, which keeps a raw pointer into its text; a
// temporary would leave that pointer dangling.
const juce::String uiUri = juce::String (DABRELLE_LV2_URI) + ":UI";

const LV2UI_Descriptor uiDescriptor {
    uiUri.toRawUTF8(),
    [] (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
        LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
    {
        auto* instance = static_cast<Lv2Instance*> (const_cast<void*> (lv2feature::find (features, LV2_INSTANCE_ACCESS_URI)));
        Lv2Ui::Host host;
        host.write = write;
        host.controller = controller;
        host.parent = const_cast<void*> (lv2feature::find (features, LV2_UI__parent));
        host.resize = static_cast<const LV2UI_Resize*> (lv2feature::find (features, LV2_UI__resize));
        // Resize and touch may be null here: unlike the instance and the parent, they are not
        // required by the test below.
        host.touch = static_cast<const LV2UI_Touch*> (lv2feature::find (features, LV2_UI__touch));

        // One editor an instance, as the processor keeps one.
        if (instance == nullptr || host.parent == nullptr || widget == nullptr || instance->getProcessor().getActiveEditor() != nullptr)
            return nullptr;

        // Declared before the UI is made, so it lasts until the function returns. Cleanup does the
        // same around the delete.
        OnHostThread onHostThread;
        auto* ui = new Lv2Ui (*instance, host);
        *widget = ui->widget();
        return ui;
    },
    [] (LV2UI_Handle ui)
    {
        OnHostThread onHostThread;
        delete static_cast<Lv2Ui*> (ui);
    },
    [] (LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
    { static_cast<Lv2Ui*> (ui)->portEvent (port, size, format, buffer); },
    [] (const char* uri) -> const void*
    {
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;

        return std::strcmp (uri, LV2_UI__resize) == 0 ? &resizeInterface : nullptr;
    },
};
} // namespace

extern "C"
{
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Hosts count up from 0 until they get null, so any other index ends the search.
    return index == 0 ? &pluginDescriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &uiDescriptor : nullptr;
}
}
