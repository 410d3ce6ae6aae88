// dabrelle_thread_stress [SECONDS]
//
// The plug-in as a host runs it, on three threads at once, for the ThreadSanitizer build: an
// audio thread processes blocks of changing sizes, the message thread runs the editor's two
// timers and paints the whole editor, and an automation thread moves every parameter. Any
// data race ends the run with ThreadSanitizer's report and a non-zero exit.
#include "ForgiveXErrors.h"
#include "Processor.h"

#include <atomic>
#include <iostream>
#include <random>
#include <thread>

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 12.0;
    testsupport::forgiveXErrors();
    const juce::ScopedJuceInitialiser_GUI juceInit;

    PlosiveProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    if (editor == nullptr)
    {
        std::cout << "FAIL: no editor" << std::endl;
        return 1;
    }

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 }, moves { 0 };

    std::thread audio ([&]
    {
        std::mt19937 rng (1);
        std::uniform_int_distribution<int> size (1, 512);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        long frame = 0;

        while (running)
        {
            const int n = size (rng);

            for (int i = 0; i < n; ++i, ++frame)
            {
                // Speech-like noise with a low thump every half second: the detector cuts,
                // so the meters the editor reads keep moving.
                const bool thump = frame % 24000 < 1200;
                const float v = noise (rng) * 0.3f + (thump ? 0.8f * std::sin ((float) frame * 0.0157f) : 0.0f);
                buffer.setSample (0, i, v);
                buffer.setSample (1, i, v);
            }

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
            processor.processBlock (view, midi);
            ++blocks;
        }
    });

    std::thread automation ([&]
    {
        std::mt19937 rng (2);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);

        while (running)
        {
            for (auto* param : processor.getParameters())
            {
                param->beginChangeGesture();
                param->setValueNotifyingHost (value (rng));
                param->endChangeGesture();
            }

            ++moves;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
    });

    // The message thread: timers fire inside the dispatch loop; the whole editor is painted
    // about as often as a host's display would.
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    int paints = 0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        ++paints;
    }

    running = false;
    audio.join();
    automation.join();
    editor.reset();
    processor.releaseResources();

    std::cout << "ran " << seconds << " s: " << blocks << " audio blocks, " << moves << " rounds of parameter moves, " << paints
              << " editor paints" << std::endl;

    const bool ok = blocks > 100 && moves > 100 && paints > 100;
    std::cout << (ok ? "thread stress passed" : "FAIL: a thread did not get to run") << std::endl;
    return ok ? 0 : 1;
}
