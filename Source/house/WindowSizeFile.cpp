#include "WindowSizeFile.h"

namespace vx
{
juce::File uiScaleFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Velmora")
        .getChildFile ("window-size.txt");
}

namespace
{
/** The leading decimal integer of `text` as atoi reads it (optional sign, then digits; none
    gives 0), held at a billion either way so that no text can overflow it. */
long long leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    long long value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (value * 10 + (*p - '0'), 1000000000LL);

    return negative ? -value : value;
}
} // namespace

float readUiScale (const juce::File& file)
{
    // loadFileAsString gives empty text for a missing or unreadable file.
    switch (leadingInteger (file.loadFileAsString().trim()))
    {
        case 85: return 0.85f;
        case 75: return 0.75f;
        default: return 1.0f;
    }
}
} // namespace vx
