#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

// A Vorbis comment added to a FLAC file as JUCE's writer writes it, and read back.
namespace app
{
/** Adds the comment KEY=value to the Vorbis comment block that libFLAC writes after the
    stream info (with its vendor string and no comments), as the file is written: the
    metadata is held until its last block has come, then written with the comment, and the
    audio frames after it move on by the comment's size. The writer sees the positions it
    expects: it comes back only to the stream info, which does not move. A stream whose
    metadata has no comment block is written as it comes. */
class FlacCommentStream final : public juce::OutputStream
{
public:
    FlacCommentStream (std::unique_ptr<juce::OutputStream> file, const juce::String& comment);
    ~FlacCommentStream() override;

    void flush() override;
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t bytes) override;

private:
    bool releaseHead();

    std::unique_ptr<juce::OutputStream> file;
    juce::MemoryBlock comment;
    juce::MemoryBlock head;         // the metadata, held until its last block is whole
    bool holding = true;
    juce::int64 position = 0;       // where the writer thinks it is
    juce::int64 headEnd = 0;        // where the writer's metadata ends
    juce::int64 commentsEnd = -1;   // where its comment block ends, which moves what follows it
    juce::int64 growth = 0;
};

/** The value of a FLAC file's Vorbis comment KEY (the first, its key in any case), or none. */
std::optional<juce::String> flacComment (const juce::File& flac, const juce::String& key);
} // namespace app
