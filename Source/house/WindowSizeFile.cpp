// The window-size file: where it is, how it is read and how it is written.
#include "house/WindowSizeFile.h"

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
/** The leading decimal integer of the file's text after any white space, as atoi reads it
    (optional sign, then digits; none gives 0), held at a billion either way so that no
    text can overflow it. Works on the raw bytes: digits, signs and white space are ASCII,
    and a UTF-8 byte-order mark at the start is passed over. */
long long leadingInteger (const juce::MemoryBlock& bytes)
{
    const auto* p = static_cast<const unsigned char*> (bytes.getData());
    const auto* end = p + bytes.getSize();

    if (end - p >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;

    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;

    const bool negative = p < end && *p == '-';

    if (p < end && (*p == '-' || *p == '+'))
        ++p;

    long long value = 0;

    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        value = std::min (value * 10 + (*p - '0'), 1000000000LL);

    return negative ? -value : value;
}
} // namespace

float readUiScale (const juce::File& file)
{
    juce::MemoryBlock bytes; // stays empty for a missing or unreadable file

    if (file.existsAsFile())
        file.loadFileAsData (bytes);

    switch (leadingInteger (bytes))
    {
        case 85: return 0.85f;
        case 75: return 0.75f;
        default: return 1.0f;
    }
}
} // namespace vx
