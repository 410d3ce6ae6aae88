#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace app
{
/** Makes a folder and its parents, or says why it could not, in the system's words. Other
    jobs may be making some of them at the same moment, and a step that finds its folder
    already made fails, so it tries again. */
juce::Result makeFolder (const juce::File& folder);

/** What the move into place does with a target that is already there. */
enum class Existing
{
    replace, // replaced, keeping the mode of the file it replaces
    keep     // left as it is, and the write fails: even one that appeared while the write ran
};

/** Writes `target` whole or not at all: makes its folder, has `write` fill a temporary file
    beside it, and moves that into place only when `write` says it succeeded. Whatever
    fails, no partial file is left, and an existing target is untouched. The folder is made
    first: call makeFolder before to learn why it could not be. The file is synced to the
    disk before it is moved, so that a crash leaves the old target or the whole new one. A
    new target gets the mode the user's umask leaves of read and write for all; one replaced
    keeps its own. When the move itself fails, `whyNot` (if given) says why, in the system's
    words or "it is already there". */
bool writeThroughTemporary (const juce::File& target, const std::function<bool (const juce::File& temporary)>& write,
                            Existing existing = Existing::replace, juce::String* whyNot = nullptr);

/** The message of a move refused because its target is already there. */
constexpr const char* kAlreadyThere = "it is already there";

/** True for a temporary file that writeThroughTemporary left behind when its run was killed
    before it could remove it. */
bool isUnfinishedOutput (const juce::File& file);

/** Writes `file` anew with what `encode` puts in a stream, and says whether every byte was
    written through to the file's close, with the system's reason when one was not ("No
    space left on device"); writeThroughTemporary makes it durable before it moves it. JUCE's
    File::replaceWithText does not say when its write fails, and its FileOutputStream says
    nothing of a short last write, so a full disk would pass for success. */
juce::Result writeFile (const juce::File& file, const std::function<bool (juce::OutputStream& out)>& encode);

/** A file written whole through a temporary one (writeThroughTemporary, writeFile), or the
    error that names it: "cannot write the report r.json: No space left on device". */
juce::String writeWholeFile (const juce::File& target, const juce::String& what,
                             const std::function<bool (juce::OutputStream& out)>& encode);
/** A new file's output stream, buffered, that keeps the reason of its first failed write, in
    the system's words ("No space left on device"), where its owner reads it after an audio
    writer, which owns the stream, has deleted it: the last writes and the header's happen as
    the writer closes. JUCE's FileOutputStream says nothing of a short write, which is how a
    disk that fills up mid-file fails, and makes each flush an fsync; this one leaves the
    file's one fsync to the move into place (writeThroughTemporary). */
class ReportingFileStream final : public juce::OutputStream
{
public:
    ReportingFileStream (const juce::File& file, juce::Result& failure);
    ~ReportingFileStream() override;

    bool openedOk() const { return fd >= 0; }
    juce::Result getStatus() const { return status; }

    void flush() override;
    bool setPosition (juce::int64 position) override;
    juce::int64 getPosition() override { return written + (juce::int64) buffered; }
    bool write (const void* data, size_t bytes) override;

private:
    bool writeOut (const char* data, size_t bytes);
    bool drain();
    void fail();

    static constexpr size_t kBufferSize = 1 << 16;
    int fd = -1;
    juce::HeapBlock<char> buffer;
    size_t buffered = 0;
    juce::int64 written = 0; // where the file stands, before what is buffered
    juce::int64 handedOver = 0; // how much of the file the disk was told to start writing
    static constexpr juce::int64 kHandOver = 4 << 20;
    juce::Result status = juce::Result::ok();
    juce::Result& firstFailure;
};
} // namespace app
