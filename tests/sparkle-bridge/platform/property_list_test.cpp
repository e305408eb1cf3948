// Tests of the XML property list reader: every value kind, malformed and truncated documents, nesting.
#include "platform/property_list.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using platform::parse_property_list;
using platform::PropertyValue;
using Kind = platform::PropertyValue::Kind;

// A document with every value kind, both forms of empty elements, references, comments and a repeated key.
const std::string kDocument =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<!-- build 42 -->\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "  <key>CFBundleIdentifier</key><string>com.dazo.editor</string>\n"
    "  <key>Name &amp; &lt;sign&gt;</key><string>&quot;Dazo&quot; &apos;&#20013;&#x6587;&#x1F600;</string>\n"
    "  <key>Build</key><integer>-42</integer>\n"
    "  <key>Scale</key><real>1.5</real>\n"
    "  <key>Released</key><date>2024-05-01T08:00:00Z</date>\n"
    "  <key>Blob</key><data>\n  AAEC\n  </data>\n"
    "  <key>Enabled</key><true/>\n"
    "  <key>Disabled</key><false></false>\n"
    "  <key>Empty</key><string/>\n"
    "  <!-- a comment between entries -->\n"
    "  <key>Types</key><array><string>psd</string><dict><key>Role</key><string>Editor</string></dict><array/></array>\n"
    "  <key>Nothing</key><dict/>\n"
    "  <key>Build</key><integer>43</integer>\n"
    "</dict>\n"
    "</plist>\n";

TEST(PropertyList, ReadsEveryValueKind) {
  // The byte order mark, XML declaration, document type and comment in front of the root all have
  // to be skipped to reach the dictionary.
  const PropertyValue root = parse_property_list(kDocument);
  ASSERT_EQ(root.kind, Kind::dictionary);

  struct Case {
    const char* key;
    Kind kind;
    std::string text;
  };
  // Numbers, dates and data keep the text as written, including the line breaks and spaces around
  // the data, while references are decoded in keys as well as values. For example, decimal 20013
  // is hexadecimal 4E2D and becomes the three UTF-8 bytes E4 B8 AD; 1F600 lies above FFFF and
  // takes four. A boolean's text comes from the element's name, whether it is self-closing or has
  // an end tag.
  const Case cases[] = {
      {"CFBundleIdentifier", Kind::string, "com.dazo.editor"},
      {"Name & <sign>", Kind::string, "\"Dazo\" '\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80"},
      {"Build", Kind::integer, "43"},  // the last of a repeated key
      {"Scale", Kind::real, "1.5"},
      {"Released", Kind::date, "2024-05-01T08:00:00Z"},
      {"Blob", Kind::data, "\n  AAEC\n  "},
      {"Enabled", Kind::boolean, "true"},
      {"Disabled", Kind::boolean, "false"},
      {"Empty", Kind::string, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const PropertyValue* value = root.find(c.key);
    // Stops the test before a missing key is dereferenced on the next lines.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, c.kind);
    EXPECT_EQ(value->text, c.text);
  }
  EXPECT_EQ(root.find("Missing"), nullptr);

  const PropertyValue* types = root.find("Types");
  ASSERT_NE(types, nullptr);
  ASSERT_EQ(types->kind, Kind::array);
  // The indexing below is valid only with exactly three items; the self-closing array counts as an
  // item although it is empty.
  ASSERT_EQ(types->items.size(), 3u);
  EXPECT_EQ(types->items[0].text, "psd");
  ASSERT_NE(types->items[1].find("Role"), nullptr);
  EXPECT_EQ(types->items[1].find("Role")->text, "Editor");
  EXPECT_EQ(types->items[2].kind, Kind::array);
  EXPECT_EQ(types->find("Role"), nullptr);  // arrays have no keys
  EXPECT_EQ(root.find("Nothing")->kind, Kind::dictionary);
}

TEST(PropertyList, RejectsMalformedDocuments) {
  struct Case {
    const char* name;
    std::string xml;
  };
  // Leaves out the declaration and document type, so that a case shows just the fault in its body.
  const auto plist = [](const std::string& body) { return "<plist version=\"1.0\">" + body + "</plist>"; };
  // The numeric references test the edges of Unicode: D800 is the first surrogate, and 110000 is
  // one past the last code point, 10FFFF. The reference with too many digits would have the valid
  // value 65, so it is its length that gets it refused. A document type with an internal subset is
  // refused outright, so a document cannot define entities of its own.
  const Case cases[] = {
      {"empty document", ""},
      {"no plist element", "<dict/>"},
      {"empty plist element", "<plist/>"},
      {"plist without a value", plist("")},
      {"two values", plist("<string/><string/>")},
      {"unknown element", plist("<set/>")},
      {"mismatched end tag", plist("<string>a</integer>")},
      {"dictionary value without key", plist("<dict><string>a</string></dict>")},
      {"dictionary key without value", plist("<dict><key>a</key></dict>")},
      {"element inside a string", plist("<string>a<b/></string>")},
      {"unknown entity", plist("<string>&nbsp;</string>")},
      {"unterminated reference", plist("<string>&amp</string>")},
      {"reference to zero", plist("<string>&#0;</string>")},
      {"reference to a surrogate", plist("<string>&#xD800;</string>")},
      {"reference past Unicode", plist("<string>&#x110000;</string>")},
      {"reference with too many digits", plist("<string>&#00000000065;</string>")},
      {"reference with a bad digit", plist("<string>&#x4G;</string>")},
      {"CDATA section", plist("<string><![CDATA[a]]></string>")},
      {"unterminated comment", "<!-- " + plist("<true/>")},
      {"document type with an internal subset", "<!DOCTYPE plist [<!ENTITY a \"b\">]>" + plist("<true/>")},
      {"'<' inside a tag", "<plist <true/></plist>"},
      {"unterminated attribute", "<plist version=\"1.0><true/></plist>"},
      {"content after the plist", plist("<true/>") + "<true/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only this exception type counts as a rejection; another type thrown by the reader would fail
    // the case.
    EXPECT_THROW(parse_property_list(c.xml), std::invalid_argument);
  }
}

TEST(PropertyList, RejectsEveryTruncation) {
  // Marks the position just after the closing plist tag. The line break behind it is left out,
  // because a document cut there is already complete and parses. The longest prefix tried
  // therefore lacks only the final '>'.
  const std::size_t end = kDocument.rfind("</plist>") + std::string("</plist>").size();
  for (std::size_t length = 0; length < end; ++length) {
    SCOPED_TRACE(length);
    // The view ends at the cut, but the rest of the valid document still follows in memory. A
    // reader that looked past the given length would find the missing part and wrongly succeed.
    EXPECT_THROW(parse_property_list(std::string_view(kDocument).substr(0, length)), std::invalid_argument);
  }
}

TEST(PropertyList, LimitsNesting) {
  // Depth counts the arrays inside the plist element, so nested(2) gives two arrays, one within
  // the other, both properly closed. The document is well formed at any depth, so only the limit
  // can refuse it.
  const auto nested = [](std::size_t depth) {
    std::string xml = "<plist>";
    for (std::size_t i = 0; i < depth; ++i) {
      xml += "<array>";
    }
    for (std::size_t i = 0; i < depth; ++i) {
      xml += "</array>";
    }
    return xml + "</plist>";
  };
  // The limit itself is still allowed and one level more is refused. The very deep document has to
  // be refused with the same exception, without the reader exhausting the stack on the way.
  EXPECT_NO_THROW(parse_property_list(nested(platform::kMaxPropertyListDepth)));
  EXPECT_THROW(parse_property_list(nested(platform::kMaxPropertyListDepth + 1)), std::invalid_argument);
  EXPECT_THROW(parse_property_list(nested(100000)), std::invalid_argument);
}

}  // namespace
