// dabrelle-snapshot OUT.png [--scale 100|85|75] [--neon]
//
// Builds the plug-in's real editor chain for a processor that has just run a short demo
// signal (so the screen shows columns, a count and a cut) and writes it as a PNG.
#include "Processor.h"
#include "house/Editor.h"
#include "house/ScaledEditor.h"

#include <cstdlib>
#include <iostream>

namespace
{
/** A few seconds of a vowel-like voice with syllables and four low pops, the last one
    still sounding at the end so that the meter shows a cut. */
juce::AudioBuffer<float> demoSignal (double sampleRate)
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const double pops[] = { 0.45, 1.3, 2.25, 3.42 };
    const int length = (int) (3.45 * sampleRate);
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (11);
    double phase = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double pitch = 150.0 + 30.0 * std::sin (twoPi * 0.7 * t);
        phase += twoPi * pitch / sampleRate;
        const double syllable = std::pow (std::max (0.0, std::sin (juce::MathConstants<double>::pi * 2.6 * t)), 0.6);

        double v = 0.0;
        for (int h = 2; h <= 14; ++h)
            v += std::sin (h * phase) / h;

        v = 0.08 * syllable * v + 0.004 * (random.nextDouble() - 0.5);

        for (const double start : pops)
            if (const double u = t - start; u >= 0.0 && u < 0.05)
                v += 0.45 * std::sin (twoPi * 60.0 * u) * std::exp (-u / 0.015);

        buffer.setSample (0, i, (float) v);
        buffer.setSample (1, i, (float) (0.9 * v));
    }

    return buffer;
}

int usage()
{
    std::cerr << "usage: dabrelle-snapshot OUT.png [--scale 100|85|75] [--neon]\n";
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    juce::File out;
    float scale = 1.0f;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);

        if (arg == "--neon")
            setenv ("VX_NEON", "", 1);
        else if (arg == "--scale" && i + 1 < argc)
        {
            const int percent = juce::String (argv[++i]).getIntValue();

            if (percent != 100 && percent != 85 && percent != 75)
                return usage();

            scale = (float) percent / 100.0f;
        }
        else if (out == juce::File() && ! arg.startsWith ("--"))
            out = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
        else
            return usage();
    }

    if (out == juce::File())
        return usage();

    const juce::ScopedJuceInitialiser_GUI juceInit;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;

    PlosiveProcessor processor;
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto signal = demoSignal (sampleRate);
    juce::MidiBuffer midi;

    for (int start = 0; start + blockSize <= signal.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, blockSize);
        processor.processBlock (block, midi);
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    if (auto* scaled = dynamic_cast<vx::ScaledEditor*> (editor.get()))
    {
        scaled->scale = scale; // shown at the asked scale; the user's own choice stays untouched
        scaled->apply();

        if (auto* panel = dynamic_cast<vx::Editor*> (scaled->inner->getChildComponent (0)))
            panel->timerCallback();
    }

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const juce::TemporaryFile temp (out);

    {
        juce::FileOutputStream stream (temp.getFile());

        if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        {
            std::cerr << "dabrelle-snapshot: cannot write " << out.getFullPathName() << "\n";
            return 1;
        }
    }

    if (! temp.overwriteTargetFileWithTemporary())
    {
        std::cerr << "dabrelle-snapshot: cannot write " << out.getFullPathName() << "\n";
        return 1;
    }

    std::cout << "wrote " << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ")\n";
    return 0;
}
