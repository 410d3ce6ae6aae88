#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vx
{
/** The house palette. */
inline const juce::Colour kBg { 0xFF10131C };    // background, text on lit buttons
inline const juce::Colour kPanel { 0xFF181D2A }; // control surfaces
inline const juce::Colour kCyan { 0xFF19F0D8 };  // accent: arcs, lit buttons, outlines
inline const juce::Colour kCream { 0xFFF7ECD2 }; // text, knob pointer
inline const juce::Colour kBlue { 0xFF3D8BFF };  // on-colour of power and link buttons

/** The plug-in accent used for the cut: knob arc, readouts and bars. */
inline const juce::Colour kOrange { 0xFFFF9F43 };

/** The platform's default sans-serif at `height` points. */
inline juce::Font font (float height, bool bold = false)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, bold ? juce::Font::bold : juce::Font::plain));
   #else
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
   #endif
}

/** Width of `text` set in `f`, in pixels. */
inline float textWidth (const juce::Font& f, const juce::String& text)
{
   #if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (f, text);
   #else
    return f.getStringWidthFloat (text);
   #endif
}
} // namespace vx
