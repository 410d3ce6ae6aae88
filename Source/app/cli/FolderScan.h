#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <vector>

// The files below a folder named on the command line, each real file and folder once.
namespace app
{
struct FolderScan
{
    std::vector<juce::File> files; // sorted by path; a file reached by a link and by its own path is listed by its own
    std::vector<juce::File> loops; // links to a folder already scanned (a loop, or a second way into it): not followed
    std::vector<juce::File> repeats; // links to a file already listed
    std::vector<juce::File> broken; // links to nothing
    std::vector<juce::File> unreadable; // folders the user may not read, the root's too
    std::vector<juce::File> special; // FIFOs, devices and sockets: no files to read, and reading one could wait for ever
};

/** Every file below `root`, hidden ones included, following links to folders and files but
    taking each real folder (told apart by its device and inode) and each real file once.
    `found`, if given, counts the entries as they are found, for progress; when `cancel`
    becomes true the scan stops where it is. */
FolderScan scanFolder (const juce::File& root, std::atomic<size_t>* found = nullptr, const std::atomic<bool>* cancel = nullptr);

/** True when `folder` is `outer`, or lies below it, through any links. */
bool isSameOrInside (const juce::File& folder, const juce::File& outer);
} // namespace app
