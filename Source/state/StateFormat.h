#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

/** The language of a saved-state block, checked before any of its bytes reach an XML parser.

        block    := magic "VC2!", length word L, L bytes of text, a zero byte
        text     := decl? misc root misc
        decl     := "<?xml" (S attr)+ S? "?>"          (version "1.0", encoding "UTF-8",
                                                        standalone "yes" or "no")
        misc     := (S | comment)*
        comment  := "<!--" characters without "--" "-->"
        root     := element
        element  := "<" Name (S attr)* S? ( "/>" | ">" misc (element misc)* "</" Name S? ">" )
        attr     := Name S? "=" S? ( '"' chars '"' | "'" chars "'" )
        chars    := characters other than '<', '&' and the quote, or a reference
        ref      := "&amp;" | "&lt;" | "&gt;" | "&quot;" | "&apos;"
                  | "&#" 1-8 digits ";" | "&#x" 1-8 hex digits ";"   (naming an XML character)
        Name     := ASCII letter, '_' or ':', then letters, digits, '_', ':', '.', '-'
        S        := spaces, tabs, line feeds and carriage returns

    The processor's writer makes a root with empty children; a later version may nest
    children, write an empty element long-hand or add comments, and its blocks still restore
    the parameters this version knows. Elements nest at most kMaxDepth deep; there is no text
    content, processing instruction (but the declaration), CDATA or DOCTYPE, and the text is
    well-formed UTF-8. A `value` attribute of a child of the root holds a plain decimal number
    once its references are read: an optional sign, digits with an optional fraction, and an
    exponent of at most three digits. Everything else is refused: JUCE's recursive parser has
    overflowed its stack, looped for ever or read past the text on such input. */
namespace stateformat
{
/** Limits far above anything the writer produces (about 250 bytes and six children for the
    current parameters) yet small enough that checking and parsing stay trivial in time and
    memory. A later version may add parameters and carry other children along, so there is
    room for many. */
constexpr std::size_t kMaxTextBytes = 64 * 1024;
constexpr int kMaxChildren = 256;        // elements below the root, at any depth
constexpr int kMaxDepth = 8;             // the root is 1; its children 2
constexpr int kMaxAttributes = 16;       // per element; the writer's children have two
constexpr std::size_t kMaxNameBytes = 64; // tag and attribute names
constexpr std::size_t kMaxValueBytes = 1024; // one attribute value as written
constexpr std::size_t kMaxNumberBytes = 40;  // a `value` number once read

/** True when the text (without the block's header and zero byte) is in the language above. */
bool isStateText (std::string_view text);

/** The XML text of a block when the block is a saved state in the language above: it begins
    with the magic, its length word is positive, and its text (the bytes the length word
    names, or as many as the block holds, up to a zero byte) passes isStateText. */
std::optional<std::string_view> stateText (const void* data, std::size_t sizeInBytes);
} // namespace stateformat
