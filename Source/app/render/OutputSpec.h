#pragma once

#include "app/render/InputFile.h"
#include "app/render/RenderResult.h"
#include "app/formats/WavCarry.h"

#include <optional>

// Choosing the output (format, depth, speaker layout, metadata), and what the result says of
// it before any audio.
namespace app
{
/** What the output will be. */
struct OutputSpec
{
    juce::File file;
    juce::AudioFormat* format = nullptr;
    int bits = 0;
    bool integer32 = false; // a 32-bit output of integers (WAV only), which JUCE writes as float first
    bool integerTooLong = false; // 32-bit integers were asked for, but the output is RF64, written as float
    juce::AudioChannelSet layout; // empty: the channel count alone
    bool aifc = false;            // an AIFF written as uncompressed AIFF-C
    bool narrowedFrom64 = false;  // a 64-bit float input written as 32-bit float, the most written here
    juce::StringPairArray metadata;
    std::optional<CarriedWav> carried; // a WAV output of a WAV input: the input's chunks, around the audio
    std::optional<juce::MemoryBlock> aiffChunks; // an AIFF output of an AIFF input: the input's chunks, after COMM
    juce::StringArray chunkNotes;      // the input's chunks left out of the output, and why

    bool isWav() const { return format->getFormatName() == "WAV file"; }
    bool isFlac() const { return format->getFormatName() == "FLAC file"; }
};

/** The output's format from its name (an analysis's is a WAV that nothing is written to),
    its depth, its speaker layout and the metadata carried into it. */
juce::String chooseOutput (const Input& input, const RenderOptions& options, OutputSpec& spec);

/** The Vorbis comment that holds a FLAC output's record. */
constexpr const char* kRecordKey = "ENCODER";

/** The record of this program in `input`, where an output of it carries one (the INFO
    software entry, a line of the bext chunk's coding history, a FLAC file's ENCODER
    comment): what made it, or empty. */
juce::String recordIn (const Input& input);

/** What the result says of the output before any audio: its depth, and why it is not the
    one asked for. */
void describeOutput (const OutputSpec& spec, const RenderOptions& options, RenderResult& result);

/** Where an analysis writes its audio: nowhere. The encoder still runs, so that what an
    output at the input's depth would clip is counted the same way. */
struct DiscardingStream : juce::OutputStream
{
    void flush() override {}
    bool setPosition (juce::int64 p) override { position = p; return true; }
    juce::int64 getPosition() override { return position; }
    bool write (const void*, size_t n) override { position += (juce::int64) n; return true; }

    juce::int64 position = 0;
};
} // namespace app
