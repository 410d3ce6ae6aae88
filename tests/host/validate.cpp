// dabrelle-validate [VST3_BUNDLE] [LV2_BUNDLE LV2_URI]
// dabrelle-validate --direct
//
// Loads the built plug-in through JUCE's plug-in hosting, as a host would, and puts each
// format through what strict validators and real hosts do to a plug-in. Prints one line per
// check and exits non-zero when any fails. With --direct (the only mode of a build without
// plug-in hosting) the same checks drive the processor itself, with no wrapper in between:
// the sanitized builds run it so.
#include "ForgiveXErrors.h"
#include "host/IsolatedLv2.h"
#include "Processor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <ctime>
#include <iostream>
#include <random>
#include <thread>

namespace
{
int failures = 0;

void check (bool ok, const juce::String& format, const juce::String& what)
{
    std::cout << (ok ? "PASS " : "FAIL ") << format << ": " << what << std::endl;
    failures += ok ? 0 : 1;
}

double threadCpuNanoseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e9 + (double) t.tv_nsec;
}

/** The host's view of the plug-in's own parameters by name, without the wrapper's bypass. */
std::map<juce::String, juce::AudioProcessorParameter*> parameters (juce::AudioProcessor& p)
{
    std::map<juce::String, juce::AudioProcessorParameter*> byName;

    for (auto* param : p.getParameters())
        if (param != p.getBypassParameter())
            byName.emplace (param->getName (100), param);

    return byName;
}

void setText (juce::AudioProcessor& p, const juce::String& name, const juce::String& text)
{
    if (auto* param = parameters (p)[name])
        param->setValueNotifyingHost (param->getValueForText (text));
}

void settle (juce::AudioProcessor& p, double rate, int block)
{
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (std::max (2, p.getTotalNumOutputChannels()), block);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
}

bool allFinite (const juce::AudioBuffer<float>& b, int from = 0)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = from; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;

    return true;
}

/** A way of making instances: a plug-in format through JUCE's hosting, or the processor itself. */
struct Format
{
    juce::String name;
    std::function<std::unique_ptr<juce::AudioProcessor> (double rate, int block, juce::String& error)> make;
    bool direct = false;

    std::unique_ptr<juce::AudioProcessor> load (double rate = 48000.0, int block = 512)
    {
        juce::String error;
        auto instance = make (rate, block, error);

        if (instance == nullptr)
            check (false, name, "load: " + error);

        return instance;
    }
};

void checkStateBeforePrepare (Format& f)
{
    auto a = f.load();
    auto b = f.load();

    if (a == nullptr || b == nullptr)
        return;

    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>> { { "Sensitivity", "33" }, { "Amount", "81" },
                                                                                       { "Frequency", "97" }, { "Listen", "On" },
                                                                                       { "Output", "-7.5" } })
        setText (*a, name, text);

    settle (*a, 48000.0, 512);
    juce::MemoryBlock state;
    a->getStateInformation (state);
    b->setStateInformation (state.getData(), (int) state.getSize()); // before any prepareToPlay
    settle (*b, 44100.0, 256);

    bool same = true;
    auto pa = parameters (*a), pb = parameters (*b);

    for (auto& [name, param] : pa)
        same = same && pb.count (name) && pb[name]->getText (pb[name]->getValue(), 100) == param->getText (param->getValue(), 100);

    check (same && ! pa.empty(), f.name, "state restored before prepareToPlay gives the same parameters");

    juce::MemoryBlock again;
    b->getStateInformation (again);
    const auto second = f.load();
    second->setStateInformation (again.getData(), (int) again.getSize());
    settle (*second, 48000.0, 512);
    bool roundTrip = true;

    for (auto& [name, param] : parameters (*second))
        roundTrip = roundTrip && param->getText (param->getValue(), 100) == pa[name]->getText (pa[name]->getValue(), 100);

    check (roundTrip, f.name, "state saved and restored again is identical");
}

void checkRatesAndLatency (Format& f)
{
    auto p = f.load();

    if (p == nullptr)
        return;

    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0, 384000.0 })
    {
        settle (*p, rate, 512); // no releaseResources in between
        const int expected = (int) std::lround (0.005 * rate);
        check (p->getLatencySamples() == expected, f.name,
               "latency at " + juce::String (rate, 0) + " Hz is " + juce::String (p->getLatencySamples()) + " (expected "
                   + juce::String (expected) + ")");
    }
}

void checkBlocksAndThreads (Format& f, const juce::AudioChannelSet& layout)
{
    auto p = f.load();

    if (p == nullptr)
        return;

    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    if (! p->setBusesLayout (buses))
    {
        // JUCE's LV2 wrapper publishes the plug-in's default stereo ports only.
        if (f.name == "LV2")
            std::cout << "SKIP " << f.name << ": the " << layout.getDescription() << " layout is not offered by this format" << std::endl;
        else
            check (false, f.name, layout.getDescription() + " layout accepted");

        return;
    }

    check (true, f.name, layout.getDescription() + " layout accepted");
    const int channels = layout.size();

    // Through a wrapper, 8192 is announced as the largest block: JUCE's VST3 and LV2 wrappers
    // size their buffers from it, and a host that sends more than it announced makes the VST3
    // wrapper write past them. The processor itself has no limit: it is told 512 and gets
    // blocks of up to 8192.
    const int announced = f.direct ? 512 : 8192;
    settle (*p, 48000.0, announced);

    // A thread that moves every parameter while audio runs.
    std::atomic<bool> running { true };
    std::thread automation ([&]
    {
        std::mt19937 rng (3);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        auto params = p->getParameters();

        while (running)
        {
            for (auto* param : params)
                if (param != p->getBypassParameter())
                    param->setValueNotifyingHost (value (rng));

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    std::mt19937 rng (11);
    std::uniform_int_distribution<int> size (0, 8192);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (channels, 8192);
    juce::MidiBuffer midi;
    bool finite = true;
    std::vector<double> times;

    for (int block = 0; block < 600; ++block)
    {
        const int n = size (rng);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, noise (rng) * (i % 4000 < 200 ? 1.0f : 0.05f));

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, n);
        const double start = threadCpuNanoseconds();
        p->processBlock (view, midi);

        // Per frame, on blocks long enough for the per-block overhead not to dominate.
        if (n >= 256)
            times.push_back ((threadCpuNanoseconds() - start) / n);

        finite = finite && allFinite (view);
    }

    running = false;
    automation.join();

    check (finite, f.name, layout.getDescription() + ": 600 blocks of 0 to 8192 frames (" + juce::String (announced)
                               + " announced) with parameters moving on another thread: output finite");

    // A block that allocates, locks or waits shows as a systematic outlier. On a shared
    // machine the odd block is also slowed by the machine itself, so the check allows one
    // block in a hundred over the limit and reports the slowest.
    std::vector<double> sorted (times.begin() + 1, times.end());
    std::sort (sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    const auto slow = std::count_if (sorted.begin(), sorted.end(), [median] (double t) { return t > 10.0 * median; });
    const auto timing = layout.getDescription() + ": " + juce::String ((int) slow) + " of " + juce::String ((int) sorted.size())
                        + " blocks over 10 times the median CPU time per frame (slowest " + juce::String (sorted.back() / median, 1)
                        + " times)";
#if DABRELLE_SANITIZED
    // A sanitizer's runtime sets the times here: reported, not checked.
    std::cout << "INFO " << f.name << ": " << timing << std::endl;
#else
    check ((double) slow <= 0.01 * (double) sorted.size(), f.name, timing);
#endif
}

void checkTexts (Format& f)
{
    auto p = f.load();

    if (p == nullptr)
        return;

    struct Case { const char* name; const char* text; float plain; };
    const Case cases[] = { { "Sensitivity", "75", 75.0f }, { "Amount", "12", 12.0f }, { "Frequency", "220", 220.0f }, { "Output", "-3.5", -3.5f } };
    bool ok = true;

    for (const auto& c : cases)
    {
        setText (*p, c.name, c.text);
        auto* param = parameters (*p)[c.name];
        ok = ok && param != nullptr && std::abs (param->getText (param->getValue(), 100).getFloatValue() - c.plain) < 0.051f;
    }

    setText (*p, "Listen", "On");
    ok = ok && parameters (*p)["Listen"]->getText (parameters (*p)["Listen"]->getValue(), 100) == "On";
    setText (*p, "Bypass", "Bypass");
    ok = ok && parameters (*p)["Bypass"]->getText (parameters (*p)["Bypass"]->getValue(), 100) == "Bypass";
    check (ok, f.name, "every parameter set through its text reads back");
}

void checkBadSamples (Format& f)
{
    auto bad = f.load();
    auto clean = f.load();

    if (bad == nullptr || clean == nullptr)
        return;

    settle (*bad, 48000.0, 512);
    settle (*clean, 48000.0, 512);
    const int latency = bad->getLatencySamples();

    // Silence, a full-scale square, denormals, then NaN and infinities, then speech-like noise.
    const int length = 48000;
    juce::AudioBuffer<float> in (2, length), zeroed (2, length);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    const int badFrom = 20000, badTo = 20500;

    for (int i = 0; i < length; ++i)
    {
        float v = i < 4800 ? 0.0f : i < 14400 ? ((i / 100) % 2 ? 1.0f : -1.0f) : i < badFrom ? 1.0e-40f : noise (rng);
        float z = v;

        if (i >= badFrom && i < badTo)
        {
            const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity() };
            v = poison[i % 3];
            z = 0.0f;
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            in.setSample (ch, i, v);
            zeroed.setSample (ch, i, z);
        }
    }

    juce::MidiBuffer midi;

    for (int pos = 0; pos < length; pos += 512)
    {
        const int n = std::min (512, length - pos);
        juce::AudioBuffer<float> a (in.getArrayOfWritePointers(), 2, pos, n), b (zeroed.getArrayOfWritePointers(), 2, pos, n);
        bad->processBlock (a, midi);
        clean->processBlock (b, midi);
    }

    check (allFinite (in), f.name, "silence, a full-scale square, denormals, NaN and infinities: output finite");

    float after = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = badTo + latency; i < length; ++i)
            after = std::max (after, std::abs (in.getSample (ch, i) - zeroed.getSample (ch, i)));

    check (after < 1.0e-6f, f.name, "normal again within the look-ahead after the bad samples end (largest difference "
                                        + juce::String (after) + ")");
}

void checkManyInstances (Format& f)
{
    std::vector<std::unique_ptr<juce::AudioProcessor>> instances;

    for (int i = 0; i < 16; ++i)
        if (auto p = f.load())
            instances.push_back (std::move (p));

    bool ok = instances.size() == 16;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (auto& p : instances)
    {
        p->prepareToPlay (48000.0, 512);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        p->processBlock (buffer, midi);
        ok = ok && allFinite (buffer);
    }

    check (ok, f.name, "16 instances at once");
}

void checkEditors (Format& f)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::cout << "SKIP " << f.name << ": editor checks need a display" << std::endl;
        return;
    }

    auto p = f.load();

    if (p == nullptr)
        return;

    settle (*p, 48000.0, 512);
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;

        while (running)
        {
            buffer.clear();
            buffer.setSample (0, 7, 0.5f);
            p->processBlock (buffer, midi);
        }
    });

    bool ok = true;

    for (int i = 0; i < 50; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditorIfNeeded());
        ok = ok && editor != nullptr && editor->getWidth() > 0;

        if (editor != nullptr)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

            // Closed as a host closes a window: hidden and taken off the desktop, its pending
            // events handled, then deleted. (JUCE 7's XEmbedComponent, which embeds the LV2
            // editor, can run a posted X-event callback after it is gone when deleted while
            // still showing: a crash in the hosting side, not in the plug-in.)
            editor->setVisible (false);
            editor->removeFromDesktop();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        }
    }

    running = false;
    audio.join();
    check (ok, f.name, "editor opened and closed 50 times while another thread processes audio");
}

#if JUCE_PLUGINHOST_VST3 && JUCE_PLUGINHOST_LV2
/** The built VST3 and LV2, found and loaded through JUCE's plug-in hosting. */
void addHostedFormats (std::vector<Format>& formats, const juce::String& vst3, const juce::String& lv2Bundle,
                       const juce::String& lv2Uri)
{
    auto hosted = [] (std::shared_ptr<juce::AudioPluginFormat> format, juce::PluginDescription description)
    {
        return [format, description] (double rate, int block, juce::String& error) -> std::unique_ptr<juce::AudioProcessor>
        { return format->createInstanceFromDescription (description, rate, block, error); };
    };

    {
        auto vst3Format = std::make_shared<juce::VST3PluginFormat>();
        juce::OwnedArray<juce::PluginDescription> types;
        vst3Format->findAllTypesForFile (types, vst3);
        check (types.size() == 1, "VST3", "found in " + vst3);

        if (! types.isEmpty())
            formats.push_back ({ "VST3", hosted (vst3Format, *types[0]) });
    }

    {
        if (const auto copies = systemCopiesOf (lv2Uri); ! copies.isEmpty())
        {
            std::cout << "LV2: skipped: an installed copy (" << copies.joinIntoString (", ")
                      << ") would be hosted in place of the build; remove it to check the LV2\n";
            return;
        }

        std::shared_ptr<juce::AudioPluginFormat> lv2 = lv2FormatSeeingOnly (juce::File (lv2Bundle).getParentDirectory());
        juce::OwnedArray<juce::PluginDescription> types;
        lv2->findAllTypesForFile (types, lv2Uri);
        check (types.size() == 1, "LV2", "found as " + lv2Uri);

        if (! types.isEmpty())
            formats.push_back ({ "LV2", hosted (lv2, *types[0]) });
    }
}
#endif

} // namespace

int main (int argc, char** argv)
{
    testsupport::forgiveXErrors();

    const juce::ScopedJuceInitialiser_GUI juceInit;
    std::vector<Format> formats;
    const bool direct = argc > 1 && juce::String (argv[1]) == "--direct";

    if (direct)
    {
        formats.push_back ({ "Processor", [] (double rate, int block, juce::String&) -> std::unique_ptr<juce::AudioProcessor>
                             {
                                 auto p = std::make_unique<PlosiveProcessor>();
                                 p->setRateAndBufferSizeDetails (rate, block);
                                 return p;
                             },
                             true });
    }
    else
    {
#if JUCE_PLUGINHOST_VST3 && JUCE_PLUGINHOST_LV2
        addHostedFormats (formats, argc > 1 ? argv[1] : DABRELLE_VST3_PATH, argc > 2 ? argv[2] : DABRELLE_LV2_PATH,
                          argc > 3 ? argv[3] : DABRELLE_LV2URI);
#else
        std::cout << "this build has no plug-in hosting: run it with --direct" << std::endl;
        return 2;
#endif
    }

    for (auto& f : formats)
    {
        checkStateBeforePrepare (f);
        checkRatesAndLatency (f);
        checkBlocksAndThreads (f, juce::AudioChannelSet::stereo());
        checkBlocksAndThreads (f, juce::AudioChannelSet::mono());
        checkTexts (f);
        checkBadSamples (f);
        checkManyInstances (f);
        checkEditors (f);
    }

    std::cout << (failures == 0 ? "validation passed" : "validation FAILED: " + std::to_string (failures) + " checks") << std::endl;
    return failures == 0 ? 0 : 1;
}
