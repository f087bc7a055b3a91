/*
 * Tests the XML parser wrapper: how FindChild numbers and finds children, how adjacent CDATA
 * sections form one value, and how failed loads are reported. Root loads a text and returns its
 * root element, recording a failure if either step fails. FindChild takes a name, a node type,
 * flags choosing which of the two to test, an output node and a start position, and returns the
 * child's position or -1.
 */
#include <gtest/gtest.h>

#include <string>

#include "Printers.h"
#include "exchange/XMLParser.h"

namespace dvx {
namespace {

// Meant for texts that must load; a failure is recorded, but the test goes on.
XMLElement Root(XMLParser& parser, std::u16string_view text) {
    XMLElement root;
    EXPECT_TRUE(parser.LoadXML(text)) << ToUtf8(text);
    EXPECT_TRUE(parser.GetRootElement(root));
    return root;
}

TEST(XMLFindChild, PositionsCountEveryKeptNodeButNotBlankText) {
    XMLParser parser;
    const XMLElement root = Root(parser,
                                 u"<r>\n  <a/>\n  <!-- note -->\n  <b/>\n  <![CDATA[x]]>\n  <?pi data?>\n"
                                 u"  text\n  <a/>\n</r>");
    XMLNode found;
    // Whitespace-only text is not counted, so the positions are a 0, comment 1, b 2, CDATA 3,
    // instruction 4, text 5 and a 6. Starting at 1 skips the first a and finds the one at 6.
    EXPECT_EQ(root.FindChild("a", kXMLElement, 3, found, 0), 0);
    EXPECT_EQ(root.FindChild("b", kXMLElement, 3, found, 0), 2);
    EXPECT_EQ(root.FindChild("a", kXMLElement, 3, found, 1), 6);
    // Flags 2 test only the type, so the empty name is never compared.
    EXPECT_EQ(root.FindChild("", kXMLCDATA, 2, found, 0), 3);
    EXPECT_EQ(root.FindChild("", kXMLProcessingInstruction, 2, found, 0), 4);
    EXPECT_EQ(root.FindChild("", kXMLText, 2, found, 0), 5);
    EXPECT_EQ(root.FindChild("", kXMLComment, 2, found, 0), 1);
}

TEST(XMLFindChild, Misses) {
    XMLParser parser;
    const XMLElement root = Root(parser, u"<r><status/><Status/><empty/></r>");
    XMLNode empty;
    // empty is the third child, at position 2, and is reused below as a node with no children.
    ASSERT_EQ(root.FindChild("empty", kXMLElement, 3, empty, 0), 2);

    struct Case {
        const char* what;
        const XMLNode& node;
        const char* name;
        int type;
        int flags;
        int start;
        int expected;
    } cases[] = {
        {"start at the number of children", root, "status", kXMLElement, 3, 3, -1},
        {"start past the end", root, "status", kXMLElement, 3, 9, -1},
        {"negative start", root, "status", kXMLElement, 3, -1, -1},
        {"element without children", empty, "x", kXMLElement, 3, 0, -1},
        {"names are case-sensitive", root, "STATUS", kXMLElement, 3, 0, -1},
        {"second of a differently cased pair", root, "Status", kXMLElement, 3, 0, 1},
        {"name-only search never matches", root, "status", kXMLElement, 1, 0, -1},
        {"no test requested", root, "status", kXMLElement, 0, 0, -1},
        {"type-only search ignores the name", root, "nonsense", kXMLElement, 2, 1, 1},
        {"wrong type", root, "status", kXMLCDATA, 3, 0, -1},
    };
    // Flags 3 test both name and type; a hit fills out, and a miss leaves it empty.
    for (const Case& c : cases) {
        XMLNode out;
        EXPECT_EQ(c.node.FindChild(c.name, c.type, c.flags, out, c.start), c.expected) << c.what;
        EXPECT_EQ(out.IsEmpty(), c.expected < 0) << c.what;
    }
    XMLNode nothing;
    // An empty node finds nothing, and the miss leaves empty, passed here as the output,
    // untouched.
    EXPECT_EQ(nothing.FindChild("a", kXMLElement, 3, empty, 0), -1);
    EXPECT_EQ(empty.GetName(), u"empty") << "a miss leaves the output as it was";
}

// A search continues from the child found last; one that starts before it must still see every
// child, whatever was searched for in between.
TEST(XMLFindChild, AnyOrderOfSearchesGivesWhatAFreshNodeGives) {
    XMLParser parser;
    const XMLElement root = Root(parser, u"<r><a/><b/><!--c--><a/><b/><b/><![CDATA[d]]><a/></r>");
    // Runs the same search on a newly fetched root that has not searched before.
    const auto fresh = [&](const char* name, int type, int start) {
        XMLElement copy;
        parser.GetRootElement(copy);
        XMLNode out;
        return copy.FindChild(name, type, 3, out, start);
    };
    struct Step {
        const char* name;
        int type;
        int start;
    } steps[] = {{"a", kXMLElement, 0}, {"a", kXMLElement, 1}, {"b", kXMLElement, 0}, {"a", kXMLElement, 4},
                 {"a", kXMLElement, 8}, {"b", kXMLElement, 2}, {"", kXMLComment, 0}, {"b", kXMLElement, 5},
                 {"a", kXMLElement, 0}, {"x", kXMLElement, 0}, {"b", kXMLElement, 4}, {"a", kXMLElement, 7}};
    // The steps move forwards, backwards, past the end and to non-element types, so a remembered
    // position must never hide a child before it.
    for (const Step& step : steps) {
        XMLNode out;
        const int at = root.FindChild(step.name, step.type, 3, out, step.start);
        EXPECT_EQ(at, fresh(step.name, step.type, step.start)) << step.name << " from " << step.start;
        if (at >= 0) {
            // A hit's name must be the name searched for; the comment step searches with an empty
            // name and gets that.
            EXPECT_EQ(out.GetName(), String::FromUtf8(step.name)) << step.name << " from " << step.start;
        }
    }
}

// A value is its first section and the sections right after it: "]]>" can only travel split.
TEST(XMLValues, AdjacentCDATASectionsAreOneValue) {
    // Plain text yields no value and nodes before the first section are skipped. An empty first
    // section still joins the next one, and a comment ends the run; "a]]" followed by ">b" gives
    // "a]]>b".
    struct Case {
        const char16_t* xml;
        const char16_t* expected;
    } cases[] = {
        {u"<v><![CDATA[42]]></v>", u"42"},
        {u"<v>42</v>", u""},
        {u"<v/>", u""},
        {u"<v><![CDATA[one]]><![CDATA[two]]></v>", u"onetwo"},
        {u"<v><![CDATA[a]]]]><![CDATA[>b]]></v>", u"a]]>b"},
        {u"<v><![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]></v>", u"]]>]]>"},
        {u"<v>lead<!-- c --><![CDATA[it's <b>&amp;</b>]]></v>", u"it's <b>&amp;</b>"},
        {u"<v><![CDATA[]]><![CDATA[late]]></v>", u"late"},
        {u"<v><![CDATA[kept]]><!-- c --><![CDATA[not adjacent]]></v>", u"kept"},
        {u"<v><![CDATA[gr\u00fc\u00dfe \U0001F600]]></v>", u"gr\u00fc\u00dfe \U0001F600"},
    };
    for (const Case& c : cases) {
        XMLParser parser;
        const XMLElement root = Root(parser, c.xml);
        EXPECT_EQ(root.GetCDATAText(), c.expected) << ToUtf8(c.xml);
        std::string joined;
        // GetCDATAUtf8 fills joined and returns the same value in UTF-8, which must match the
        // UTF-16 form, including characters outside the basic plane.
        EXPECT_EQ(String::FromUtf8(root.GetCDATAUtf8(joined)), c.expected) << ToUtf8(c.xml);
    }
}

TEST(XMLErrors, FailedLoadsReportCodePositionAndLine) {
    XMLParser parser;
    // The closing tag </c> does not match <b> on the second line.
    EXPECT_FALSE(parser.LoadXML(u"<a>\n  <b>x</c>\n</a>"));
    XMLElement root;
    EXPECT_FALSE(parser.GetRootElement(root));
    XMLError error;
    ASSERT_TRUE(parser.GetParseError(error));
    EXPECT_NE(error.code, 0u);
    // Lines count from 1, and source holds that line's text without its newline.
    EXPECT_EQ(error.line, 2);
    EXPECT_EQ(error.source, u"  <b>x</c>");

    const std::string text = FormatXMLError(error).ToUtf8();
    char code[16];
    // The code is printed as eight upper-case hex digits, so the text starts with "XML Error #",
    // those digits, then the quoted description.
    std::snprintf(code, sizeof code, "%08X", error.code);
    EXPECT_EQ(text.rfind(std::string("XML Error #") + code + ": '", 0), 0u) << text;
    EXPECT_NE(text.find("' at line 2, column "), std::string::npos) << text;
    EXPECT_EQ(text.back(), '.');
    // The form with source appends the offending line after the sentence's full stop.
    EXPECT_NE(FormatXMLErrorWithSource(error).ToUtf8().find(". Source = '  <b>x</c>'"), std::string::npos);
}

TEST(XMLErrors, TextsThatAreNotDocuments) {
    // Empty or blank text, a lone comment, an unclosed element and a mismatched element each fail
    // with a non-zero code.
    for (const char16_t* text : {u"", u"   ", u"<!-- only a comment -->", u"<a>", u"<a></b>"}) {
        XMLParser parser;
        EXPECT_FALSE(parser.LoadXML(text)) << ToUtf8(text);
        XMLError error;
        parser.GetParseError(error);
        EXPECT_NE(error.code, 0u) << ToUtf8(text);
    }
}

TEST(XMLErrors, ALoadAfterAFailureStartsClean) {
    XMLParser parser;
    EXPECT_FALSE(parser.LoadXML(u"<a>"));
    EXPECT_TRUE(parser.LoadXML(u"<a><![CDATA[1]]></a>"));
    XMLError error;
    parser.GetParseError(error);
    // A successful load resets the error code to zero.
    EXPECT_EQ(error.code, 0u);
    XMLElement root;
    ASSERT_TRUE(parser.GetRootElement(root));
    EXPECT_EQ(root.GetName(), u"a");
}

}  // namespace
}  // namespace dvx
