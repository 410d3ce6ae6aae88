#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace app
{
/** The samples a FLAC file's frames really hold, found from its last frames, or nothing when
    that cannot be told (not a FLAC file, no frame found near its end).

    A FLAC file cut short (a recorder that lost power, a copy that stopped) still promises
    the whole length in its header, and a decoder simply stops at the cut. Each frame's header
    says where in the stream it starts and how long it is, and each frame ends with a CRC-16
    of all its bytes; so the file holds up to the end of the last frame that is whole. Only
    the file's last megabyte is read. */
std::optional<juce::int64> flacSamplesPresent (juce::InputStream& file);
} // namespace app
