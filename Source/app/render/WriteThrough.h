#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace app
{
/** Makes a folder and its parents. Other jobs may be making some of them at the same
    moment, and a step that finds its folder already made fails, so it tries again. */
bool makeFolder (const juce::File& folder);

/** Writes `target` whole or not at all: makes its folder, has `write` fill a temporary file
    beside it, and moves that over the target only when `write` says it succeeded. Whatever
    fails, no partial file is left, and an existing target is untouched. */
bool writeThroughTemporary (const juce::File& target, const std::function<bool (const juce::File& temporary)>& write);

/** True for a temporary file that writeThroughTemporary left behind when its run was killed
    before it could remove it. */
bool isUnfinishedOutput (const juce::File& file);

/** Writes `file` anew with what `encode` puts in a stream, and says whether every byte
    reached the disk through to the file's close, with the system's reason when one did not
    ("No space left on device"). JUCE's File::replaceWithText does not say when its write
    fails, and its FileOutputStream says nothing of a short last write, so a full disk would
    pass for success. */
juce::Result writeFile (const juce::File& file, const std::function<bool (juce::OutputStream& out)>& encode);

/** A file written whole through a temporary one (writeThroughTemporary, writeFile), or the
    error that names it: "cannot write the report r.json: No space left on device". */
juce::String writeWholeFile (const juce::File& target, const juce::String& what,
                             const std::function<bool (juce::OutputStream& out)>& encode);
} // namespace app
