// The saved-state language: what the writer produces is accepted, everything else refused
// before it reaches an XML parser.
#include "StateBlocks.h"
#include "state/StateFormat.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace stateblocks;

// The space at the end puts whitespace between declaration and root in every text built on it.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
// The values are numbers because a PARAM's value must be one; a case that adds to these children
// is then judged by its addition alone.
const std::string kChildren = "<PARAM id=\"amount\" value=\"70.0\"/><PARAM id=\"sens\" value=\"50.0\"/>";

// Nothing is escaped or checked, so a case can put broken markup inside an otherwise good
// document. The root is depth 1, which makes the children given here depth 2.
std::string doc (const std::string& children) { return kDecl + "<VXPlosive>" + children + "</VXPlosive>"; }

bool accepted (const std::string& text) { return stateformat::isStateText (text); }

/** How deep JUCE's parse goes, the root being 1; far beyond any limit for text content. */
int depthOf (const juce::XmlElement& e)
{
    // JUCE's parser keeps text as child elements of their own, and drops text that is only
    // whitespace by default. Returning a huge depth lets one comparison with kMaxDepth catch both
    // stray text and deep nesting, as long as that limit stays under 1000.
    if (e.isTextElement())
        return 1000;

    int deepest = 0;

    for (const auto* child : e.getChildIterator())
        deepest = std::max (deepest, depthOf (*child));

    // An element without children counts 1, as `deepest` is still 0; <A><B/></A> gives 2.
    return 1 + deepest;
}
} // namespace

TEST (StateFormat, TextsInTheLanguage)
{
    // The limit cases land exactly on the limit. The root plus kMaxDepth - 1 nested <a> is
    // kMaxDepth deep, and <A> plus kMaxChildren - 1 <P/> is kMaxChildren elements, since children
    // count together at all depths. The nested CURVE case is 4 deep, so kMaxDepth cannot go below
    // 4. "&#x38;0" is accepted as a number because it resolves to 80. The AT element may hold "any
    // text" as its value: the number rule is for PARAM.
    const std::pair<const char*, std::string> cases[] = {
        { "the writer's form", doc (kChildren) },
        { "no declaration", "<VXPlosive>" + kChildren + "</VXPlosive>" },
        { "declaration alone with version", "<?xml version=\"1.0\"?><VXPlosive/>" },
        { "declaration in other words", "<?xml version='1.1' encoding=\"utf-8\" standalone=\"yes\" ?><VXPlosive/>" },
        { "empty root", kDecl + "<VXPlosive/>" },
        { "empty root with an end tag", kDecl + "<VXPlosive></VXPlosive>" },
        { "whitespace between and around elements", kDecl + "\n<VXPlosive>\r\n\t<PARAM id=\"out\" value=\"1\" />  </VXPlosive >\n" },
        { "single quotes and spaces around '='", doc ("<PARAM id = 'out' value= '-1.5'/>") },
        { "the five entities", doc ("<NOTE text=\"&amp;&lt;&gt;&quot;&apos;\"/>") },
        { "character references", doc ("<PARAM id=\"sens\" value=\"&#x38;0\"/><NOTE t=\"&#233;&#x1F600;\"/>") },
        { "UTF-8 in an attribute", doc ("<NOTE text=\"caf\xc3\xa9 \xe2\x82\xac\"/>") },
        { "numbers of every shape the writer uses", doc ("<PARAM id=\"a\" value=\"-24.0\"/><PARAM id=\"b\" value=\"1e-06\"/>"
                                                         "<PARAM id=\"c\" value=\".5\"/><PARAM id=\"d\" value=\"+3.\"/>"
                                                         "<PARAM id=\"e\" value=\"2.5E+003\"/>") },
        { "a child of another tag", doc ("<NOTE text=\"hi\"/>") },
        { "attributes on the root", kDecl + "<VXPlosive version=\"2\">" + kChildren + "</VXPlosive>" },
        { "the most children", doc (repeat ("<P/>", stateformat::kMaxChildren)) },
        { "the longest value", doc ("<NOTE t=\"" + std::string (stateformat::kMaxValueBytes, 'x') + "\"/>") },
        // What a later version could write.
        { "nested children", doc ("<PARAM id=\"out\" value=\"1\"><CURVE><AT t=\"0.5\" value=\"any text\"/></CURVE></PARAM>") },
        { "the deepest nesting", kDecl + "<VXPlosive>" + repeat ("<a>", stateformat::kMaxDepth - 1) + repeat ("</a>", stateformat::kMaxDepth - 1) + "</VXPlosive>" },
        { "the deepest empty element", kDecl + "<VXPlosive>" + repeat ("<a>", stateformat::kMaxDepth - 2) + "<b/>" + repeat ("</a>", stateformat::kMaxDepth - 2) + "</VXPlosive>" },
        { "an empty element written long-hand", doc ("<PARAM id=\"out\" value=\"1\"></PARAM><PARAM id=\"sens\" value=\"2\" >\n</PARAM >") },
        { "comments between elements", doc ("<!-- note -->" + kChildren + "\n<!-- - - --><!---->") },
        { "comments around the root", kDecl + "<!-- by a later version -->\n<VXPlosive>" + kChildren + "</VXPlosive>\n<!-- end -->\n" },
        { "the most children at any depth", doc ("<A>" + repeat ("<P/>", stateformat::kMaxChildren - 1) + "</A>") },
    };

    for (const auto& [what, text] : cases)
    {
        // An EXPECT, so one refused text does not hide the results of the cases after it.
        EXPECT_TRUE (accepted (text)) << what;

        // And JUCE's parser reads each, as elements no deeper than the limit and without text.
        const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        // depthOf needs a parsed element, so a text JUCE cannot read ends the test here.
        ASSERT_NE (xml, nullptr) << what;
        EXPECT_LE (depthOf (*xml), stateformat::kMaxDepth) << what;
    }
}

TEST (StateFormat, TextsOutsideTheLanguage)
{
    // Many cases sit one step past an accepted one, so that a single rule refuses them. The
    // reference of nine digits would be a plain 'A', and only its digit count is wrong.
    // "</VXPlosivf>" has the right length and one wrong letter, so the whole name must be
    // compared. The bytes C1 AD are an overlong form of 'm'. The attribute loop runs to
    // kMaxAttributes inclusive, one too many, with distinct names so that the duplicate rule stays
    // out of it. The last case is harmless spaces, too long only once the tags are added.
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "not XML", "hello" },
        { "nested one too deep", kDecl + "<VXPlosive>" + repeat ("<a>", stateformat::kMaxDepth - 1) + "<b/>" + repeat ("</a>", stateformat::kMaxDepth - 1) + "</VXPlosive>" },
        { "nested 200,000 deep", kDecl + repeat ("<a>", 200000) },
        { "nested elements not closed in order", doc ("<A><B></A></B>") },
        { "text content", doc ("hello" + kChildren) },
        { "text between children", doc ("<A/>x<B/>") },
        { "text in a nested element", doc ("<A><B>x</B></A>") },
        { "comment holding --", doc ("<!-- a -- b -->" + kChildren) },
        { "comment ending in --->", doc ("<!-- a --->" + kChildren) },
        { "unterminated comment", doc ("<!-- note" + kChildren) },
        { "comment inside a tag", doc ("<PARAM <!-- x --> id=\"out\"/>") },
        { "value that is not a number in a long-hand child", doc ("<PARAM id=\"freq\" value=\"junk\"></PARAM>") },
        { "one child too many at depth 3", doc ("<A>" + repeat ("<P/>", stateformat::kMaxChildren) + "</A>") },
        { "processing instruction", doc (kChildren + "<?pi x?>") },
        { "CDATA", doc ("<![CDATA[x]]>") },
        { "DOCTYPE", "<!DOCTYPE VXPlosive><VXPlosive/>" },
        { "declaration not at the start", " " + kDecl + "<VXPlosive/>" },
        { "declaration without attributes", "<?xml?><VXPlosive/>" },
        { "declaration with another attribute", "<?xml version=\"1.0\" x=\"1\"?><VXPlosive/>" },
        { "declaration value holding its end", "<?xml version=\"?>1.0\" encoding=\"UTF-8\"?><VXPlosive/>" },
        { "declaration in another encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><VXPlosive/>" },
        { "declaration with a bad version", "<?xml version=\"1\"?><VXPlosive/>" },
        { "two roots", doc (kChildren) + "<VXPlosive/>" },
        { "unclosed root", kDecl + "<VXPlosive>" + kChildren },
        { "end tag of another name", kDecl + "<VXPlosive>" + kChildren + "</VXPlosivf>" },
        { "unquoted attribute", doc ("<PARAM id=out value=\"1\"/>") },
        { "attribute without space before it", doc ("<PARAM id=\"out\"value=\"1\"/>") },
        { "unclosed attribute", doc ("<PARAM id=\"out/>") },
        { "duplicate attribute", doc ("<PARAM id=\"out\" id=\"sens\"/>") },
        { "'<' in an attribute", doc ("<NOTE t=\"a<b\"/>") },
        { "raw control character in an attribute", doc ("<NOTE t=\"a\x01\"/>") },
        { "unknown entity", doc ("<NOTE t=\"&nbsp;\"/>") },
        { "entity in upper case", doc ("<NOTE t=\"&AMP;\"/>") },
        { "bare '&'", doc ("<NOTE t=\"a & b\"/>") },
        { "hex reference without ';'", doc ("<NOTE t=\"&#x41\"/>") },
        { "hex reference cut by the end", "<a>&#x" },
        { "reference without digits", doc ("<NOTE t=\"&#;\"/>") },
        { "reference of nine digits", doc ("<NOTE t=\"&#000000065;\"/>") },
        { "reference to U+0000", doc ("<NOTE t=\"&#0;\"/>") },
        { "reference to a surrogate", doc ("<NOTE t=\"&#xD800;\"/>") },
        { "reference above U+10FFFF", doc ("<NOTE t=\"&#x110000;\"/>") },
        { "value that is not a number", doc ("<PARAM id=\"freq\" value=\"junk\"/>") },
        { "value with a unit", doc ("<PARAM id=\"freq\" value=\"150 Hz\"/>") },
        { "empty value", doc ("<PARAM id=\"freq\" value=\"\"/>") },
        { "value with a ten-digit exponent", doc ("<PARAM id=\"freq\" value=\"1e3333333333\"/>") },
        { "value with a four-digit exponent", doc ("<PARAM id=\"freq\" value=\"1e1000\"/>") },
        { "value that is a lone sign", doc ("<PARAM id=\"freq\" value=\"-\"/>") },
        { "value of infinity", doc ("<PARAM id=\"freq\" value=\"inf\"/>") },
        { "non-ASCII tag name", doc ("<P\xc3\xa9/>") },
        { "name starting with a digit", doc ("<1P/>") },
        { "space after '<'", doc ("< PARAM/>") },
        { "ill-formed UTF-8", doc ("<NOTE t=\"\xc1\xad\"/>") },
        { "UTF-8 cut at the end", doc (kChildren) + "\xe2\x82" },
        { "one child too many", doc (repeat ("<P/>", stateformat::kMaxChildren + 1)) },
        { "100,000 children", doc (repeat ("<P/>", 100000)) },
        { "attribute value one byte too long", doc ("<NOTE t=\"" + std::string (stateformat::kMaxValueBytes + 1, 'x') + "\"/>") },
        { "attribute value of 10 MB", doc ("<NOTE t=\"" + std::string (10 << 20, 'x') + "\"/>") },
        { "name one byte too long", doc ("<" + std::string (stateformat::kMaxNameBytes + 1, 'P') + "/>") },
        { "too many attributes", doc ("<P " + [] { std::string s; for (int i = 0; i <= stateformat::kMaxAttributes; ++i) s += "a" + std::to_string (i) + "=\"1\" "; return s; }() + "/>") },
        { "text over the size limit", doc (std::string (stateformat::kMaxTextBytes, ' ')) },
    };

    // These texts are not handed to JUCE's parser, which descends by recursion and would have to
    // follow the 200,000 nested elements.
    for (const auto& [what, text] : cases)
        EXPECT_FALSE (accepted (text)) << what;
}

// Ties the language to the real writer: if the processor starts saving something the language
// lacks, this fails before users' sessions are refused.
TEST (StateFormat, EveryBlockTheWriterProducesAtEveryLimitIsAccepted)
{
    for (const auto& [what, block] : writerBlocksAtEveryLimit())
    {
        const auto text = stateformat::stateText (block.getData(), block.getSize());
        // The optional is dereferenced next, so an empty one must end the test.
        ASSERT_TRUE (text.has_value()) << what;
        // The 9 bytes are the magic (4), the length word (4) and the closing zero (1). A block of
        // 100 bytes must give a text of 91, which shows that nothing of the text was dropped.
        EXPECT_EQ (text->size() + 9, block.getSize()) << what;
    }
}

TEST (StateFormat, TheBlockAroundTheText)
{
    const auto text = doc (kChildren);
    const auto good = blockFor (text);
    // The untouched block has to pass first, or the refusals below would prove nothing.
    ASSERT_TRUE (stateformat::stateText (good.getData(), good.getSize()).has_value());

    // The length word may promise more than the block holds when what is there is whole
    // (the reader takes what the block has); a cut text is refused by the language.
    const auto longWord = blockFor (text, 1 << 20);
    // value() throws when the optional is empty, which gtest reports as a failure. The length word
    // says 1,048,576 here, and the text must still come back without the zero byte that follows
    // it.
    EXPECT_EQ (stateformat::stateText (longWord.getData(), longWord.getSize()).value(), text);

    // The text is 126 bytes and the block 135, so half is 67 bytes, or 59 of text after the 8-byte
    // header. The cut falls inside the first PARAM tag, leaving the root unclosed.
    const auto cut = juce::MemoryBlock (longWord.getData(), longWord.getSize() / 2);
    EXPECT_FALSE (stateformat::stateText (cut.getData(), cut.getSize()).has_value());

    // The length word names fewer bytes than the block holds: only those are the text.
    auto shorter = blockFor (text + "<junk");
    // The type must be 32 bits wide to fill the length word exactly.
    const juce::uint32 length = (juce::uint32) text.size();
    // Overwrites bytes 4 to 7, after the magic. blockFor had written 131 there, counting "<junk";
    // with 126 the text ends at the root's end tag. Were the five extra bytes read as text, the
    // language would refuse the whole.
    shorter.copyFrom (&length, 4, 4);
    EXPECT_EQ (stateformat::stateText (shorter.getData(), shorter.getSize()).value(), text);

    // Four bytes end before the length word starts, so the size has to be checked before that word
    // is read.
    const auto magicOnly = juce::MemoryBlock ("VC2!", 4);
    EXPECT_FALSE (stateformat::stateText (magicOnly.getData(), magicOnly.getSize()).has_value());
    // A null pointer is refused whatever size comes with it.
    EXPECT_FALSE (stateformat::stateText (nullptr, 100).has_value());
}
