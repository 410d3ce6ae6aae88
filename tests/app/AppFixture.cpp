/*
 * Writes and reads audio files for tests, makes noise with sox, loads recorded speech and hands
 * out temporary folders. writeAudio and readAudio share one JUCE format manager: the extension
 * picks the format for writing, and the manager finds the reader. soxNoise and recordedSpeech both
 * go through readAudio and take its first channel. sox writes into a TempDir, which is deleted
 * once the samples are in memory.
 */
#include "AppFixture.h"
#include "app/formats/MakeWriter.h"
#include "TestSupport.h"

#include <cstdlib>

namespace appfixture
{
namespace
{
juce::AudioFormatManager& manager()
{
    static juce::AudioFormatManager m;
    // Initialising this static registers the formats on the first call only; later calls reuse the
    // filled manager.
    static const bool registered = [] { m.registerBasicFormats(); return true; }();
    juce::ignoreUnused (registered);
    return m;
}
} // namespace

void writeAudio (const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate, int bits)
{
    auto* format = manager().findFormatForFileExtension (file.getFileExtension());
    jassert (format != nullptr);
    // A juce::FileOutputStream opens an existing file at its end, so an old file has to go first.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (file);
    const auto writer = app::makeWriter (*format, stream, sampleRate, (int) channels.size(), bits);

    if (writer == nullptr)
        throw std::runtime_error ("cannot write test file");

    std::vector<const float*> ptrs;
    for (const auto& ch : channels)
        ptrs.push_back (ch.data());

    // The first channel's length is used for all, so there must be a channel and no other may be
    // shorter.
    writer->writeFromFloatArrays (ptrs.data(), (int) ptrs.size(), (int) channels.front().size());
}

Audio readAudio (const juce::File& file)
{
    Audio a;
    const std::unique_ptr<juce::AudioFormatReader> reader (manager().createReaderFor (file));

    // An unreadable file gives no channels and a rate of 0, so a caller's channels.at (0) throws.
    if (reader == nullptr)
        return a;

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        a.channels.emplace_back (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());

    a.sampleRate = reader->sampleRate;
    a.bits = (int) reader->bitsPerSample;
    a.format = reader->getFormatName();
    return a;
}

std::vector<float> soxNoise (const juce::StringArray& synth, double seconds, float rmsDb)
{
    TempDir tmp;
    const auto file = tmp.dir.getChildFile ("noise.wav");
    juce::StringArray command { "sox", "-R", "-q", "-n", "-r", "48000", "-b", "24", file.getFullPathName(), "synth",
                                juce::String (seconds) };
    command.addArray (synth);
    juce::ChildProcess sox;

    if (! sox.start (command) || ! sox.waitForProcessToFinish (60000) || sox.getExitCode() != 0)
        return {};

    auto x = readAudio (file).channels.at (0);
    // Target level over measured level: -20 dB is 0.1, so noise measured at 0.25 RMS is scaled by
    // 0.4.
    const auto gain = juce::Decibels::decibelsToGain (rmsDb) / (float) testsupport::rms (x, 0, x.size());

    for (auto& v : x)
        v *= gain;

    return x;
}

std::vector<float> recordedSpeech (const char* name)
{
    const auto clip = readAudio (juce::File (DABRELLE_TEST_DATA_DIR).getChildFile ("speech").getChildFile (name + juce::String (".flac")));
    std::vector<float> x;

    // Samples 0.2, 0.4 become 0.1, 0.1, 0.2, 0.2.
    for (const float v : clip.channels.at (0))
        x.insert (x.end(), 2, 0.5f * v);

    return x;
}

TempDir::TempDir()
{
    // mkdtemp picks and makes the folder in one step: tests run side by side (ctest -j) never
    // get the same one, as a name looked for first and made after could give them.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // mkdtemp replaces the six X in this buffer, which then holds the folder's real path.
    auto pattern = temp.getChildFile ("dabrelle-app-test-XXXXXX").getFullPathName().toStdString();

    if (::mkdtemp (pattern.data()) != nullptr)
        dir = juce::File (pattern);
    else
    {
        dir = temp.getNonexistentChildFile ("dabrelle-app-test", "", false);
        dir.createDirectory();
    }
}

TempDir::~TempDir() { dir.deleteRecursively(); }
} // namespace appfixture
