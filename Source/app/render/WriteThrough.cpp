// Files written whole or not at all, through a temporary file moved into place.
#include "WriteThrough.h"

namespace app
{
bool makeFolder (const juce::File& folder)
{
    for (int attempt = 0; attempt < 8 && ! folder.isDirectory(); ++attempt)
        folder.createDirectory();

    return folder.isDirectory();
}

bool writeThroughTemporary (const juce::File& target, const std::function<bool (const juce::File& temporary)>& write)
{
    if (! makeFolder (target.getParentDirectory()))
        return false;

    juce::TemporaryFile temp (target);
    return write (temp.getFile()) && temp.overwriteTargetFileWithTemporary();
}
} // namespace app
