#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <optional>

// An AIFF or AIFF-C file written through JUCE's AIFF writer, with an AIFF input's chunks.
namespace app
{
/** Rewrites the header JUCE's AIFF writer writes. As AIFF-C (`aifc`), it is an uncompressed
    AIFF-C file (compression type NONE), as recorders and sox write it: the form type AIFC,
    the FVER chunk the format asks for, and the COMM chunk's compression fields. `carried`
    (whole chunks, each of even length) follows the COMM chunk: an AIFF input's own chunks,
    byte for byte, where JUCE would write its markers anew (with a 0 added to each name) and
    leave out its name, author, copyright and annotation chunks. Everything after JUCE's COMM
    chunk moves on by what is added; the writer sees the positions it expects. */
class AiffStream final : public juce::OutputStream
{
public:
    AiffStream (std::unique_ptr<juce::OutputStream> file, bool aifc, const juce::MemoryBlock& carried = {});

    void flush() override { file->flush(); }
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t bytes) override;

    /** Where JUCE's AIFF header ends (FORM, its size and type, and an 18-byte COMM chunk),
        and how much longer the AIFF-C header is. */
    static constexpr size_t kAiffHeader = 38;
    static constexpr juce::int64 kAifcGrowth = 32;

private:
    bool writeHeader();

    std::unique_ptr<juce::OutputStream> file;
    const bool aifc;
    const juce::MemoryBlock carried;
    const juce::int64 growth;
    std::array<char, kAiffHeader> aiff {}; // JUCE's header as last written
    juce::int64 position = 0;              // where the writer thinks it is
};

/** The chunks of an AIFF or AIFF-C file that its output carries as they are, in its order,
    each padded to even length: all but the header's own (COMM, SSND, FVER). A chunk cut
    short by the file's end, or too large to hold, is left out and named in `notes`. Nothing
    for a file that is not AIFF. */
std::optional<juce::MemoryBlock> aiffChunks (const juce::File& file, juce::StringArray& notes);
} // namespace app
