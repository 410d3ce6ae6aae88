// The built VST3, as users get it, in a host of JUCE's VST3 hosting built with RealtimeSanitizer:
// every block goes through a process call declared nonblocking on an audio thread of its own,
// so the sanitizer reports any allocation, lock or system call made inside it (the hosting's,
// JUCE's VST3 wrapper's or the processor's), with the editor closed, open, and closed again,
// while the message thread moves parameters as a user would.
//
//   dabrelle_vst3_rtsan_host BUNDLE.vst3 [WARM_UP]
//
// With WARM_UP, the first WARM_UP blocks run outside the nonblocking call: what is reported
// then happens block after block, not once as the first blocks arrive.
//
// Run it with RTSAN_OPTIONS=halt_on_error=0 to see every report; check_vst3_rtsan.sh sorts
// them by whose code made them.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** The same call, unchecked: the warm-up blocks. */
void processUnchecked (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    plugin.processBlock (buffer, midi);
}

/** The host's process call: the region the sanitizer holds to real-time rules. */
void processOneBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    plugin.processBlock (buffer, midi);
}

/** Blocks of a quiet tone with a pop now and then, on a thread of its own until told to stop. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& p, int warmUpBlocks) : plugin (p), warmUp (warmUpBlocks), buffer (2, kBlock)
    {
        midi.ensureSize (256);
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    int blocksDone() const { return blocks.load(); }

private:
    void run()
    {
        for (int n = 0; ! stop.load(); ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i, 0.1f * std::sin ((float) (n * kBlock + i) * 0.05f) + (i == 0 && n % 20 == 0 ? 0.8f : 0.0f));

            if (n < warmUp)
                processUnchecked (plugin, buffer, midi);
            else
                processOneBlock (plugin, buffer, midi);
            blocks.fetch_add (1);

            // As a sound card paces its callbacks (outside the nonblocking call).
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& plugin;
    const int warmUp;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

/** The message loop for `ms`, moving a parameter now and then as a user's drag would. */
void runMessages (juce::AudioPluginInstance& plugin, int ms)
{
    auto& params = plugin.getParameters();

    for (int t = 0; t < ms; t += 20)
    {
        if (! params.isEmpty() && (t / 20) % 5 == 0)
        {
            auto* p = params[(t / 100) % params.size()];
            p->beginChangeGesture();
            p->setValueNotifyingHost ((float) ((t / 100) % 10) / 10.0f);
            p->endChangeGesture();
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

int fail (const juce::String& why)
{
    std::fprintf (stderr, "vst3_rtsan_host: %s\n", why.toRawUTF8());
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return fail ("usage: dabrelle_vst3_rtsan_host BUNDLE.vst3 [WARM_UP]");

    const int warmUp = argc == 3 ? std::atoi (argv[2]) : 0;

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (juce::String (argv[1])).getFullPathName());

    if (types.size() != 1)
        return fail ("no single plug-in in " + juce::String (argv[1]));

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], kRate, kBlock, error);

    if (plugin == nullptr)
        return fail ("cannot instantiate: " + error);

    plugin->enableAllBuses();
    plugin->setPlayConfigDetails (2, 2, kRate, kBlock);
    plugin->prepareToPlay (kRate, kBlock);

    int blocks[3] = {};

    {
        AudioThread audio (*plugin, warmUp);
        runMessages (*plugin, 1500); // the editor closed
        blocks[0] = audio.blocksDone();

        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());

        if (editor == nullptr)
            return fail ("no editor");

        editor->addToDesktop (0);
        editor->setVisible (true);
        runMessages (*plugin, 2500); // the editor open, its meters and screen running
        blocks[1] = audio.blocksDone() - blocks[0];

        editor->setVisible (false);
        editor->removeFromDesktop();
        editor.reset();
        runMessages (*plugin, 1000); // closed again
        blocks[2] = audio.blocksDone() - blocks[0] - blocks[1];
    }

    plugin->releaseResources();
    plugin.reset();
    std::printf ("vst3_rtsan_host: %d blocks with the editor closed, %d open, %d closed again\n", blocks[0], blocks[1], blocks[2]);
    std::fflush (stdout);
    return blocks[0] > 0 && blocks[1] > 0 && blocks[2] > 0 ? 0 : fail ("the audio thread stalled");
}
