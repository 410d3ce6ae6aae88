/*
 * Tests saving and restoring through the processor: the exact bytes written, what a restore
 * accepts, and what it leaves alone. Most tests build a text with paramsXml(), wrap it with
 * blockFor(), hand it to a PlosiveProcessor and then read the parameters back or save again.
 * setNonDefaults() runs before a restore where doing nothing must be told apart from returning to
 * defaults. restoreState() is called where the test needs to know whether the block was taken,
 * setStateInformation() where it goes the way a host does.
 */
#include "StateBlocks.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using testsupport::plain;
using testsupport::setPlain;

juce::MemoryBlock save (PlosiveProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** The XML text inside a saved block. */
juce::String xmlOf (const juce::MemoryBlock& block)
{
    // Skips the eight bytes of magic and length and leaves out the final zero byte, so a block of
    // 109 bytes yields 100 bytes of text. The block must hold at least nine bytes.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** A block in the saved format around `xml`, with the length word as given. */
juce::MemoryBlock blockFor (const juce::String& xml, std::int64_t lengthWord = -1, juce::uint32 magic = 0x21324356)
{
    return stateblocks::blockFor (xml.toStdString(), lengthWord, magic);
}

// Produces the same frame as the writer, including the single space after the declaration, so only
// the root tag and the children vary between cases.
juce::String paramsXml (const juce::String& rootTag, const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + rootTag + ">" + children + "</" + rootTag + ">";
}

// All six values differ from the defaults. The ids are in alphabetical order, as the writer puts
// them, and "sens" comes last, which the child-order test relies on when it cuts that child off.
const juce::String kAllChildren = "<PARAM id=\"amount\" value=\"20\"/><PARAM id=\"bypass\" value=\"1\"/>"
                                  "<PARAM id=\"freq\" value=\"200\"/><PARAM id=\"listen\" value=\"1\"/>"
                                  "<PARAM id=\"out\" value=\"-6.5\"/><PARAM id=\"sens\" value=\"80\"/>";

/** Moves every parameter away from its default so a restore that does nothing is visible. */
void setNonDefaults (PlosiveProcessor& p)
{
    // The four float values also differ from those in kAllChildren, so an unwanted restore shows
    // as clearly as an unwanted reset. "bypass" and "listen" have only two states and are 1 in
    // both sets.
    setPlain (p, "bypass", 1.0f);
    setPlain (p, "sens", 12.0f);
    setPlain (p, "amount", 34.0f);
    setPlain (p, "freq", 222.0f);
    setPlain (p, "listen", 1.0f);
    setPlain (p, "out", 7.5f);
}

// Collects the plain values by id, so two processors, or one before and after a restore, can be
// compared in one step.
std::map<std::string, float> values (PlosiveProcessor& p)
{
    std::map<std::string, float> v;

    for (const char* id : { "bypass", "sens", "amount", "freq", "listen", "out" })
        v[id] = plain (p, id);

    return v;
}
} // namespace

TEST (State, DefaultBlockByteForByte)
{
    PlosiveProcessor p;
    const auto block = save (p);
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = block.getSize();

    // The sizes below subtract 9 from an unsigned number, so a shorter block has to stop the test
    // here.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length word counts the text alone, without the eight header bytes and the closing zero
    // byte.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (size - 9));
    EXPECT_EQ (bytes[size - 1], 0);

    const std::string xml (bytes + 8, size - 9);
    // Children are sorted by id rather than in host order, and whole numbers keep a decimal, as in
    // "70.0". A change to either breaks this comparison even if restoring still works.
    EXPECT_EQ (xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VXPlosive>"
                    "<PARAM id=\"amount\" value=\"70.0\"/><PARAM id=\"bypass\" value=\"0.0\"/>"
                    "<PARAM id=\"freq\" value=\"150.0\"/><PARAM id=\"listen\" value=\"0.0\"/>"
                    "<PARAM id=\"out\" value=\"0.0\"/><PARAM id=\"sens\" value=\"50.0\"/></VXPlosive>");
}

TEST (State, RoundTripThroughASecondInstance)
{
    PlosiveProcessor a;
    setNonDefaults (a);
    const auto block = save (a);

    PlosiveProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (values (b), values (a));
    // Comparing the blocks as well as the values also covers the tree behind the parameters, down
    // to the text of each number.
    EXPECT_EQ (save (b), block);
}

TEST (State, RestoresEveryParameterFromAnyChildOrder)
{
    PlosiveProcessor p;
    // Cuts "sens" from the end of kAllChildren and puts it in front, so there are still six
    // children with no duplicate, but out of the writer's order.
    const auto block = blockFor (paramsXml ("VXPlosive", "<PARAM id=\"sens\" value=\"80\"/>" + kAllChildren.upToLastOccurrenceOf ("<PARAM id=\"sens\"", false, false)));
    p.setStateInformation (block.getData(), (int) block.getSize());

    const std::map<std::string, float> expected { { "amount", 20.0f }, { "bypass", 1.0f }, { "freq", 200.0f },
                                                  { "listen", 1.0f },  { "out", -6.5f },   { "sens", 80.0f } };
    EXPECT_EQ (values (p), expected);
}

// Each block here must be refused as a whole: restoreState() returns false, and neither the
// parameters nor the next saved block may change. Many cases carry the complete, valid
// kAllChildren next to the one bad part, so a partial restore would be noticed.
TEST (State, BadBlocksChangeNothing)
{
    const auto good = paramsXml ("VXPlosive", kAllChildren);
    const auto goodBlock = blockFor (good);

    struct Case { const char* what; juce::MemoryBlock block; };
    std::vector<Case> cases;
    cases.push_back ({ "empty", {} });
    // Exactly the header: the length word promises a text, but not one byte of it follows.
    cases.push_back ({ "eight bytes", juce::MemoryBlock (goodBlock.getData(), 8) });
    // Differs from the right magic by one in the lowest byte, so the block starts with "W" instead
    // of "V".
    cases.push_back ({ "wrong magic", blockFor (good, -1, 0x21324357) });
    cases.push_back ({ "zero length", blockFor (good, 0) });
    // As a 64-bit number this is positive, so blockFor() does not swap in the real length; cast to
    // int it is stored as -256.
    cases.push_back ({ "negative length", blockFor (good, 0xffffff00) });
    cases.push_back ({ "unparsable xml", blockFor ("<?xml version=\"1.0\"?> <VXPlosive><PARAM id=") });
    cases.push_back ({ "not xml", blockFor ("hello") });
    cases.push_back ({ "processing instruction in the body", blockFor (paramsXml ("VXPlosive", kAllChildren + "<?pi x?>")) });
    cases.push_back ({ "wrong root tag", blockFor (paramsXml ("VXCompressor", kAllChildren)) });
    // Character references cut by the end of the text, in content and in an attribute value;
    // the first sends JUCE 7's parser past the end of the text and into an endless loop.
    cases.push_back ({ "hex reference cut by the end of the text", blockFor ("<a>&#x") });
    cases.push_back ({ "hex reference at the end of the content",
                       blockFor ("<?xml version=\"1.0\"?> <VXPlosive>" + kAllChildren + "&#x") });
    cases.push_back ({ "hex reference at the end of an attribute",
                       blockFor ("<?xml version=\"1.0\"?> <VXPlosive>" + kAllChildren + "<PARAM id=\"sens\" value=\"&#x") });
    cases.push_back ({ "hex reference without its semicolon", blockFor (paramsXml ("VXPlosive", kAllChildren + "&#x41 ")) });
    // An unknown entity whose "name" runs to a later ';' is parsed again as markup, and ends
    // in a hex reference cut by that ';' (the fuzzer's read past the end of the text).
    cases.push_back ({ "unknown entity holding a cut reference",
                       blockFor ("<a><b>\"=<c=\"s=&#x0e0;=&<a><b>\"=<c=\"s=&#x0e0;s0;") });
    // Only the "sens" value is replaced; the other five children stay valid and must still not be
    // applied.
    cases.push_back ({ "value with a ten-digit exponent",
                       blockFor (paramsXml ("VXPlosive", kAllChildren.replace ("value=\"80\"", "value=\"1e3333333333\""))) });
    cases.push_back ({ "unknown named entity", blockFor (paramsXml ("VXPlosive", kAllChildren + "&nbsp;")) });
    cases.push_back ({ "value that is not a number",
                       blockFor (paramsXml ("VXPlosive", kAllChildren.replace ("value=\"80\"", "value=\"junk\""))) });
    // The cases keep pointers into these names through c_str(), so the vector has to live until
    // the loop over the cases is done.
    const auto hostile = stateblocks::hostileBlocks();
    for (auto& [what, block] : hostile)
        cases.push_back ({ what.c_str(), block });
    {
        // Text whose last character is a euro sign cut after two of its three bytes.
        const std::string text = paramsXml ("VXPlosive", kAllChildren).toStdString() + "\xe2\x82";
        // Built by hand rather than with blockFor() so that no zero byte follows: the cut sequence
        // ends exactly where the block ends, and a decoder looking for the third byte would leave
        // the block.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        cases.push_back ({ "text ending inside a UTF-8 sequence", out.getMemoryBlock() });
    }
    // Ill-formed UTF-8 inside an attribute the restore would otherwise carry along: an
    // overlong 'm' (JUCE's string copy then writes past its buffer), a UTF-16 surrogate, a
    // code point above U+10FFFF.
    for (const char* bad : { "\xc1\xad", "\xed\xa0\x80", "\xf4\x90\x80\x80" })
    {
        // The bad bytes are appended after the conversion to std::string, so no juce::String ever
        // has to hold ill-formed UTF-8.
        const auto text = ("<?xml version=\"1.0\"?> <VXPlosive>" + kAllChildren + "<NOTE text=\"").toStdString() + bad
                          + "\"/></VXPlosive>";
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        cases.push_back ({ "ill-formed UTF-8 in an attribute", out.getMemoryBlock() });
    }

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlosiveProcessor p;
        setNonDefaults (p);
        const auto before = values (p);
        // The saved block shows changes the six values cannot, such as a foreign child left in the
        // tree by a refused restore.
        const auto savedBefore = save (p);
        // Both ways in are tried on the same processor: this one reports the refusal, and the
        // host's call below has no result, so only the unchanged state can show it.
        EXPECT_FALSE (p.restoreState (c.block.getData(), (int) c.block.getSize()));
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (values (p), before);
        EXPECT_EQ (save (p), savedBefore);
    }
}

TEST (State, WellFormedCharacterReferencesStillRestore)
{
    PlosiveProcessor p;
    // "&#x38;0" is "80" and "&#50;0" is "20"; the predefined entities are fine anywhere.
    const auto block = blockFor (paramsXml ("VXPlosive", "<PARAM id=\"sens\" value=\"&#x38;0\"/><PARAM id=\"amount\" value=\"&#50;0\"/>"
                                                         "<NOTE text=\"&amp;&lt;&gt;&quot;&apos;\"/>"));
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (plain (p, "sens"), 80.0f);
    EXPECT_FLOAT_EQ (plain (p, "amount"), 20.0f);
}

TEST (State, LengthWordLongerThanTheBlockReadsWhatIsThere)
{
    PlosiveProcessor p;
    // The length word says 1,048,576 bytes, far more than the block has. The text itself is whole,
    // so it is read up to the end of the block and accepted.
    const auto block = blockFor (paramsXml ("VXPlosive", kAllChildren), 1 << 20);
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (plain (p, "sens"), 80.0f);
}

TEST (State, LowerCaseRootTagIsAcceptedAndSavedBackCanonically)
{
    PlosiveProcessor p;
    const auto block = blockFor (paramsXml ("vxplosive", kAllChildren));
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (plain (p, "sens"), 80.0f);

    const auto saved = save (p);
    // The root tag is taken in lower case, but the next save writes the usual spelling, so the
    // variant does not spread to new blocks.
    EXPECT_TRUE (xmlOf (saved).contains ("<VXPlosive>"));
}

TEST (State, MissingOrEmptyChildrenReturnToDefault)
{
    PlosiveProcessor p;
    setNonDefaults (p);
    // "out" has no child at all and "listen" has one without a value. Both start away from their
    // defaults, at 7.5 and 1, so ending at 0 proves a reset rather than a value left over from
    // before.
    const auto block = blockFor (paramsXml ("VXPlosive",
                                            "<PARAM id=\"amount\" value=\"20\"/><PARAM id=\"bypass\" value=\"1\"/>"
                                            "<PARAM id=\"freq\" value=\"200\"/><PARAM id=\"listen\"/>"
                                            "<PARAM id=\"sens\" value=\"80\"/>"));
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (plain (p, "out"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "listen"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "amount"), 20.0f);
    EXPECT_FLOAT_EQ (plain (p, "freq"), 200.0f);
}

TEST (State, StoredValuesAreClampedAndSnapped)
{
    struct Case { const char* value; float expected; };
    // The stored number goes through the range of "freq": 500 stops at 300, -4 and 1e-06 rise to
    // 60, and 149.6 snaps to 150. Exponents are read as numbers, so "2.5e2" is 250.
    const Case cases[] = { { "500", 300.0f }, { "149.6", 150.0f }, { "-4", 60.0f }, { "1e-06", 60.0f }, { "2.5e2", 250.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        PlosiveProcessor p;
        const auto block = blockFor (paramsXml ("VXPlosive", juce::String ("<PARAM id=\"freq\" value=\"") + c.value + "\"/>"));
        p.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (plain (p, "freq"), c.expected);
    }
}

TEST (State, ABlockFromALaterVersionRestoresTheParametersThisOneKnows)
{
    // Nested children, an empty element written long-hand and comments: what a later writer
    // could reasonably add.
    const juce::String later = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Dabrelle 3 -->\n<VXPlosive>\n"
                               "  <PARAM id=\"sens\" value=\"80.0\"><AUTOMATION><POINT t=\"1.5\" v=\"0.2\"/></AUTOMATION></PARAM>\n"
                               "  <!-- the amount, long-hand -->\n"
                               "  <PARAM id=\"amount\" value=\"30.0\"></PARAM>\n"
                               "  <PARAM id=\"freq\" value=\"200.0\"/>\n"
                               "  <SIDECHAIN><SOURCE><BUS index=\"2\"/></SOURCE></SIDECHAIN>\n"
                               "</VXPlosive>\n";
    const auto block = blockFor (later.toStdString());

    PlosiveProcessor p;
    setNonDefaults (p);
    ASSERT_TRUE (p.restoreState (block.getData(), (int) block.getSize()));

    // Hides the helper of the same name inside this test, so that the checks below need only the
    // id.
    const auto plain = [&p] (const char* id) { return p.apvts.getRawParameterValue (id)->load(); };
    EXPECT_FLOAT_EQ (plain ("sens"), 80.0f);
    EXPECT_FLOAT_EQ (plain ("amount"), 30.0f);
    EXPECT_FLOAT_EQ (plain ("freq"), 200.0f);
    EXPECT_FLOAT_EQ (plain ("out"), 0.0f) << "missing from the block: its default";

    // What this version does not know is carried along.
    const auto saved = xmlOf (save (p));
    // The BUS element sits two levels down in SIDECHAIN, so finding it shows that the nested
    // content was kept and not just the outer tag.
    EXPECT_TRUE (saved.contains ("<BUS index=\"2\"/>")) << saved;
}

TEST (State, UnknownChildrenAndAttributesAreCarriedAlong)
{
    PlosiveProcessor p;
    // One unknown child is a PARAM with an id the processor lacks, the other a different tag; both
    // must come back in the next save.
    const auto block = blockFor (paramsXml ("VXPlosive", kAllChildren + "<PARAM id=\"future\" value=\"3\"/><NOTE text=\"hi\"/>"));
    p.setStateInformation (block.getData(), (int) block.getSize());

    const auto saved = xmlOf (save (p));
    EXPECT_TRUE (saved.contains ("<PARAM id=\"future\" value=\"3\"/>"));
    EXPECT_TRUE (saved.contains ("<NOTE text=\"hi\"/>"));
}

TEST (State, EveryBlockTheWriterProducesRestoresToTheSameValues)
{
    for (const auto& [what, block] : stateblocks::writerBlocksAtEveryLimit())
    {
        SCOPED_TRACE (what);
        PlosiveProcessor p;
        setNonDefaults (p);
        ASSERT_TRUE (p.restoreState (block.getData(), (int) block.getSize()));
        // Byte equality is stricter than equal values: every number must be written with the same
        // text after a restore, as for -0.1 or 11.9 dB, which a float cannot hold exactly.
        EXPECT_EQ (save (p), block);
    }
}

TEST (State, OnlyParamChildrenSetParameters)
{
    // Another tag with a parameter's id, before, after or instead of its PARAM, is carried
    // along but sets nothing.
    const std::pair<const char*, juce::String> cases[] = {
        { "instead of the PARAM", "<FOO id=\"out\" value=\"3\"/>" },
        { "after the PARAM", "<PARAM id=\"out\" value=\"-2\"/><FOO id=\"out\" value=\"3\"/>" },
        { "before the PARAM", "<FOO id=\"out\" value=\"3\"/><PARAM id=\"out\" value=\"-2\"/>" },
    };

    for (const auto& [what, children] : cases)
    {
        SCOPED_TRACE (what);
        PlosiveProcessor p;
        setNonDefaults (p);
        const auto block = blockFor (paramsXml ("VXPlosive", children));
        ASSERT_TRUE (p.restoreState (block.getData(), (int) block.getSize()));
        // With a PARAM present its -2 wins wherever the FOO stands. With the FOO alone "out"
        // counts as missing and returns to its default of 0, not to the 3 in the FOO or the 7.5
        // set before.
        EXPECT_FLOAT_EQ (plain (p, "out"), children.contains ("PARAM") ? -2.0f : 0.0f);

        // A later change of the parameter moves its PARAM, not the other child.
        setPlain (p, "out", 5.0f);
        const auto saved = xmlOf (save (p));
        EXPECT_TRUE (saved.contains ("<FOO id=\"out\" value=\"3\"/>")) << saved;
        // In the case that had only a FOO, the save also has to add a PARAM for "out", since the
        // restored text brought none.
        EXPECT_TRUE (saved.contains ("<PARAM id=\"out\" value=\"5.0\"/>")) << saved;
    }
}

TEST (State, SavesWhatTheParametersHoldAfterARestore)
{
    // Restored texts that map to the value already held are written back as that value.
    PlosiveProcessor p;
    setPlain (p, "freq", 300.0f);
    setPlain (p, "out", 0.0f);
    save (p); // what the tree holds is now up to date: JUCE sees nothing changed below
    // 500 is clamped to 300 and 0.04 snaps to 0.0, exactly the values already held. The parameters
    // therefore do not change, yet the texts "500" and "0.04" must not survive in the next save.
    const auto block = blockFor (paramsXml ("VXPlosive", "<PARAM id=\"freq\" value=\"500\"/><PARAM id=\"out\" value=\"0.04\"/>"));
    ASSERT_TRUE (p.restoreState (block.getData(), (int) block.getSize()));

    const auto saved = xmlOf (save (p));
    EXPECT_TRUE (saved.contains ("<PARAM id=\"freq\" value=\"300.0\"/>")) << saved;
    EXPECT_TRUE (saved.contains ("<PARAM id=\"out\" value=\"0.0\"/>")) << saved;
}

TEST (State, OneProgramWithAnEmptyName)
{
    PlosiveProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    // There is just one program, so selecting index 3 must leave the current one at 0, and
    // renaming must have no effect on the name read back.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
}
