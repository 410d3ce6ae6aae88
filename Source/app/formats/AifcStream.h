#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

// An AIFF-C file written through JUCE's AIFF writer.
namespace app
{
/** Turns what JUCE's AIFF writer writes into an uncompressed AIFF-C file (compression type
    NONE), as recorders and sox write it: the form type AIFC, the FVER chunk the format asks
    for, and the COMM chunk's compression fields. Everything after JUCE's COMM chunk (its
    markers, comments and instrument chunks, then the sound) moves 32 bytes on; the writer
    sees the positions it expects. */
class AifcStream final : public juce::OutputStream
{
public:
    explicit AifcStream (std::unique_ptr<juce::OutputStream> file);

    void flush() override { file->flush(); }
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t bytes) override;

    /** Where JUCE's AIFF header ends (FORM, its size and type, and an 18-byte COMM chunk),
        and how much longer the AIFF-C header is. */
    static constexpr size_t kAiffHeader = 38;
    static constexpr juce::int64 kGrowth = 32;

private:
    bool writeHeader();

    std::unique_ptr<juce::OutputStream> file;
    std::array<char, kAiffHeader> aiff {}; // JUCE's header as last written
    juce::int64 position = 0;              // where the writer thinks it is
};
} // namespace app
