#pragma once

#include <juce_core/juce_core.h>

namespace app
{
/** True when an Ogg file (Vorbis or Opus) stops without its stream's end mark: the last page
    found lacks the end-of-stream flag, so the file was cut short (a copy that stopped, an
    upload that broke off). Its decoders read what is there without a word, and nothing in
    the file says how long it was meant to be. */
bool oggCutShort (const juce::File& file);
} // namespace app
