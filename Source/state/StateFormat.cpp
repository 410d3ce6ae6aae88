// The checker of a saved-state block's language, before any of its bytes reach the XML parser.
#include "state/StateFormat.h"
#include "state/WellFormedUtf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace stateformat
{
namespace
{
bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isLetter (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isNameStart (char c) { return isLetter (c) || c == '_' || c == ':'; }
bool isNameChar (char c) { return isNameStart (c) || isDigit (c) || c == '.' || c == '-'; }

int hexValue (char c)
{
    if (isDigit (c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/** A character an XML document may hold, as a reference may name it. */
bool isXmlChar (std::uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}

/** An optional sign, digits with an optional fraction (or a fraction alone), and an optional
    exponent of one to three digits: what the writer puts in a `value`. */
bool isPlainNumber (std::string_view s)
{
    if (s.empty() || s.size() > kMaxNumberBytes)
        return false;

    size_t i = 0;
    const auto digits = [&]
    {
        const auto start = i;
        while (i < s.size() && isDigit (s[i]))
            ++i;
        return i - start;
    };

    if (s[i] == '-' || s[i] == '+')
        ++i;

    auto mantissa = digits();

    if (i < s.size() && s[i] == '.')
    {
        ++i;
        mantissa += digits();
    }

    if (mantissa == 0)
        return false;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;

        const auto exponent = digits();
        if (exponent == 0 || exponent > 3)
            return false;
    }

    return i == s.size();
}

/** "1.0": digits, a point, digits. */
bool isVersion (std::string_view s)
{
    const auto point = s.find ('.');

    if (point == std::string_view::npos || point == 0 || point + 1 == s.size() || s.size() > 8)
        return false;

    for (size_t i = 0; i < s.size(); ++i)
        if (i != point && ! isDigit (s[i]))
            return false;

    return true;
}

/** "UTF-8" in any case: the only encoding the text can be in. */
bool isUtf8Name (std::string_view s)
{
    constexpr std::string_view name = "utf-8";

    if (s.size() != name.size())
        return false;

    for (size_t i = 0; i < s.size(); ++i)
        if ((char) (isLetter (s[i]) ? (s[i] | 0x20) : s[i]) != name[i])
            return false;

    return true;
}

/** Walks the text once, front to back, with no recursion: every rule of the language is one
    member function, and each either consumes what it matched or reports failure. */
class Checker
{
public:
    explicit Checker (std::string_view t) : text (t) {}

    bool document()
    {
        if (startsWith ("<?xml") && ! declaration())
            return false;

        if (! spaceAndComments() || ! root() || ! spaceAndComments())
            return false;

        return pos == text.size();
    }

private:
    struct Attribute
    {
        std::string_view name;
        std::string value; // with its references read
    };

    bool declaration()
    {
        pos += 5;
        int count = 0;
        std::array<Attribute, kMaxAttributes> attributes;

        if (! attributeList (attributes, count) || count == 0 || ! consume ("?>"))
            return false;

        // JUCE's parser ends the declaration at the first "?>" whatever it is inside, so the
        // values are held to what they can mean.
        for (int i = 0; i < count; ++i)
        {
            const auto& [n, v] = attributes[(size_t) i];
            const bool known = (n == "version" && isVersion (v)) || (n == "encoding" && isUtf8Name (v))
                               || (n == "standalone" && (v == "yes" || v == "no"));
            if (! known)
                return false;
        }

        return true;
    }

    /** The root and everything in it, walked with a stack of open tags instead of recursion:
        an element is at most kMaxDepth deep (the root is 1), and there are at most
        kMaxChildren elements below the root. */
    bool root()
    {
        std::array<std::string_view, kMaxDepth> open {};
        int depth = 0, below = 0;

        for (;;)
        {
            if (depth > 0)
            {
                if (! spaceAndComments())
                    return false;

                if (consume ("</"))
                {
                    std::string_view closing;

                    if (! name (closing) || closing != open[(size_t) depth - 1])
                        return false;

                    skipSpace();

                    if (! consume (">"))
                        return false;

                    if (--depth == 0)
                        return true;

                    continue;
                }

                if (depth == kMaxDepth || ++below > kMaxChildren)
                    return false;
            }

            std::string_view tag;
            int count = 0;
            std::array<Attribute, kMaxAttributes> attributes;

            if (! consume ("<") || ! name (tag) || ! attributeList (attributes, count))
                return false;

            // The root's children are where the parameters are read from.
            for (int i = 0; i < count && depth == 1; ++i)
                if (attributes[(size_t) i].name == "value" && ! isPlainNumber (attributes[(size_t) i].value))
                    return false;

            if (consume ("/>"))
            {
                if (depth == 0)
                    return true;

                continue;
            }

            if (! consume (">"))
                return false;

            open[(size_t) depth++] = tag;
        }
    }

    /** (S | comment)*: what may stand between elements. */
    bool spaceAndComments()
    {
        for (;;)
        {
            skipSpace();

            if (! consume ("<!--"))
                return true;

            // A comment ends at the first "--", which must be its end.
            const auto dashes = text.find ("--", pos);

            if (dashes == std::string_view::npos || text.substr (dashes, 3) != "-->")
                return false;

            pos = dashes + 3;
        }
    }

    /** (S attr)* S?, names distinct. */
    bool attributeList (std::array<Attribute, kMaxAttributes>& out, int& count)
    {
        for (;;)
        {
            const auto before = pos;
            skipSpace();

            if (pos == before || pos == text.size() || ! isNameStart (text[pos]))
                return true;

            if (count == kMaxAttributes)
                return false;

            auto& a = out[(size_t) count];

            if (! name (a.name))
                return false;

            for (int i = 0; i < count; ++i)
                if (out[(size_t) i].name == a.name)
                    return false;

            skipSpace();
            if (! consume ("="))
                return false;
            skipSpace();

            if (! quotedValue (a.value))
                return false;

            ++count;
        }
    }

    bool quotedValue (std::string& value)
    {
        if (pos == text.size() || (text[pos] != '"' && text[pos] != '\''))
            return false;

        const char quote = text[pos++];
        const auto start = pos;
        value.clear();

        while (pos < text.size() && text[pos] != quote)
        {
            if (pos - start >= kMaxValueBytes)
                return false;

            const char c = text[pos];

            if (c == '<' || (c >= 0 && c < 0x20 && ! isSpace (c)))
                return false;

            if (c == '&')
            {
                if (! reference (value))
                    return false;
                continue;
            }

            value += c;
            ++pos;
        }

        return consume (std::string_view (&quote, 1));
    }

    /** One of the five predefined entities or a character reference; appends what it stands
        for (a character reference as its code point's low byte when it is ASCII, a marker
        otherwise: only numbers are ever read from the result). */
    bool reference (std::string& out)
    {
        static constexpr std::pair<std::string_view, char> entities[] = {
            { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' }
        };

        for (const auto& [entity, c] : entities)
        {
            if (consume (entity))
            {
                out += c;
                return true;
            }
        }

        if (! consume ("&#"))
            return false;

        const bool hex = consume ("x");
        std::uint32_t code = 0;
        int digits = 0;

        for (; pos < text.size() && digits <= 8; ++pos, ++digits)
        {
            const int d = hex ? hexValue (text[pos]) : (isDigit (text[pos]) ? text[pos] - '0' : -1);
            if (d < 0)
                break;
            code = code * (hex ? 16u : 10u) + (std::uint32_t) d; // a ninth digit is refused below
        }

        if (digits == 0 || digits > 8 || ! consume (";") || ! isXmlChar (code))
            return false;

        out += code < 0x80 ? (char) code : '?';
        return true;
    }

    bool name (std::string_view& out)
    {
        const auto start = pos;

        if (pos == text.size() || ! isNameStart (text[pos]))
            return false;

        while (pos < text.size() && isNameChar (text[pos]))
            if (++pos - start > kMaxNameBytes)
                return false;

        out = text.substr (start, pos - start);
        return true;
    }

    void skipSpace()
    {
        while (pos < text.size() && isSpace (text[pos]))
            ++pos;
    }

    bool startsWith (std::string_view s) const { return text.substr (pos, s.size()) == s; }

    bool consume (std::string_view s)
    {
        if (! startsWith (s))
            return false;
        pos += s.size();
        return true;
    }

    std::string_view text;
    size_t pos = 0;
};
} // namespace

bool isStateText (std::string_view text)
{
    return text.size() <= kMaxTextBytes && isWellFormedUtf8 (text.data(), text.size()) && Checker (text).document();
}

std::optional<std::string_view> stateText (const void* data, std::size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto word = [bytes] (size_t at)
    {
        return (std::uint32_t) bytes[at] | (std::uint32_t) bytes[at + 1] << 8 | (std::uint32_t) bytes[at + 2] << 16
               | (std::uint32_t) bytes[at + 3] << 24;
    };

    if (word (0) != 0x21324356u)
        return {};

    const auto length = (std::int32_t) word (4);

    if (length <= 0)
        return {};

    // The bytes the length word names, or as many as the block holds; the text ends at a
    // zero byte, as a reader of the XML would end it.
    const auto* start = reinterpret_cast<const char*> (bytes + 8);
    const auto available = std::min ((size_t) length, sizeInBytes - 8);
    const auto* zero = static_cast<const char*> (std::memchr (start, 0, available));
    const std::string_view text (start, zero != nullptr ? (size_t) (zero - start) : available);

    if (! isStateText (text))
        return {};

    return text;
}
} // namespace stateformat
