// A folder's files, each once, whatever links lead back into the folder or around it.
#include "app/cli/FolderScan.h"

#include <algorithm>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace app
{
namespace
{
/** Where a path really is: its device and inode, through any links. */
struct Identity
{
    dev_t device {};
    ino_t inode {};

    // A strict order for std::set: the device decides first, since an inode number is unique only
    // within its device. Device 1 inode 9 sorts before device 2 inode 3.
    bool operator< (const Identity& o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

// Follows links, so a link and its target give the same identity, and a dangling link gives none.
// On failure `regular` keeps the value the caller set.
std::optional<Identity> identityOf (const juce::File& f, bool* regular = nullptr)
{
    struct stat s {};

    if (stat (f.getFullPathName().toRawUTF8(), &s) != 0)
        return {};

    if (regular != nullptr)
        *regular = S_ISREG (s.st_mode);

    return Identity { s.st_dev, s.st_ino };
}

bool isLink (const juce::File& f)
{
    struct stat s {};
    return lstat (f.getFullPathName().toRawUTF8(), &s) == 0 && S_ISLNK (s.st_mode);
}

struct Found
{
    juce::File file;
    std::optional<Identity> identity;
    bool link = false;
};

class Scanner
{
public:
    Scanner (std::atomic<size_t>* foundSoFar, const std::atomic<bool>* stop) : counter (foundSoFar), cancel (stop) {}

    FolderScan run (const juce::File& root)
    {
        if (const auto id = identityOf (root))
            scanned.insert (*id);

        scan (root);

        // Links to folders are followed once every folder reached without one is scanned, so
        // that a folder's files are listed under its own path where the scan finds it.
        for (size_t i = 0; i < folderLinks.size(); ++i)
        {
            // A copy, and the loop goes by index: scanning this folder can append to folderLinks
            // and move its elements.
            const auto folder = folderLinks[i];
            const auto id = identityOf (folder);

            // A folder with no identity is still passed to scan(), which names it as unreadable if
            // it can't be entered.
            if (id.has_value() && ! scanned.insert (*id).second)
                result.loops.push_back (folder);
            else
                scan (folder);
        }

        listFiles();
        std::sort (result.loops.begin(), result.loops.end());
        std::sort (result.repeats.begin(), result.repeats.end());
        std::sort (result.broken.begin(), result.broken.end());
        std::sort (result.unreadable.begin(), result.unreadable.end());
        std::sort (result.special.begin(), result.special.end());
        return std::move (result);
    }

private:
    void scan (const juce::File& folder)
    {
        // A folder that may not be listed, or entered, is named: it would look empty.
        if (access (folder.getFullPathName().toRawUTF8(), R_OK | X_OK) != 0)
        {
            result.unreadable.push_back (folder);
            return;
        }

        // Gathered here and scanned after the loop, so this folder's listing is finished before
        // the recursion starts.
        std::vector<juce::File> subfolders;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            // A cancelled scan still gives back what it gathered so far; the caller has to look at
            // its own flag to know the lists are partial.
            if (cancel != nullptr && cancel->load())
                return;

            // Counts each entry met, folders and links too, so it can exceed the number of files
            // listed.
            if (counter != nullptr)
                ++*counter;

            const auto f = entry.getFile();
            const bool link = isLink (f);

            if (! entry.isDirectory())
            {
                // Stays true when the lookup fails, so an entry that is no link but can't be
                // looked up is listed, without an identity.
                bool regular = true;
                const auto id = identityOf (f, &regular);

                if (link && ! id.has_value())
                    result.broken.push_back (f);
                else if (! regular)
                    result.special.push_back (f);
                else
                    found.push_back ({ f, id, link });

                continue;
            }

            if (link)
                folderLinks.push_back (f);
            else if (const auto id = identityOf (f); ! id.has_value() || scanned.insert (*id).second)
                subfolders.push_back (f);
        }

        for (const auto& sub : subfolders)
            scan (sub);
    }

    /** Each real file once: by a path without a link where there is one, else the first. */
    void listFiles()
    {
        // Paths without a link come first, so they claim the identity: if a/x.wav links to
        // b/y.wav, b/y.wav is listed and a/x.wav is a repeat. Of two hard links, the earlier path
        // wins.
        std::sort (found.begin(), found.end(), [] (const Found& a, const Found& b)
                   { return a.link != b.link ? ! a.link : a.file.getFullPathName() < b.file.getFullPathName(); });
        std::set<Identity> taken;

        for (const auto& f : found)
        {
            if (f.identity.has_value() && ! taken.insert (*f.identity).second)
                result.repeats.push_back (f.file);
            else
                result.files.push_back (f.file);
        }

        std::sort (result.files.begin(), result.files.end());
    }

    std::atomic<size_t>* counter;
    const std::atomic<bool>* cancel;
    FolderScan result;
    std::set<Identity> scanned;
    std::vector<juce::File> folderLinks;
    std::vector<Found> found;
};
} // namespace

FolderScan scanFolder (const juce::File& root, std::atomic<size_t>* found, const std::atomic<bool>* cancel)
{
    return Scanner (found, cancel).run (root);
}

bool isSameOrInside (const juce::File& folder, const juce::File& outer)
{
    const auto target = identityOf (outer);

    if (! target.has_value())
        return false;

    // Climbs to the root, which is its own parent. Levels that don't exist yet are passed over:
    // for a missing in/new/out, the climb still reaches in.
    for (auto f = folder;; f = f.getParentDirectory())
    {
        if (const auto id = identityOf (f); id.has_value() && ! (*id < *target) && ! (*target < *id))
            return true;

        if (f == f.getParentDirectory())
            return false;
    }
}
} // namespace app
