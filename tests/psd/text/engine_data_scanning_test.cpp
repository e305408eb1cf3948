// Tests of the EngineData scanners: text, font size, fill colour, anti-alias, and the
// byte-level routines they share.
#include "psd/text/engine_data_scanning.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "psd/text/detail/engine_data_scan.h"
#include "support/comma_decimal_locale.h"

namespace kestro::psd {
namespace {

// Feeds small EngineData strings to the scanners and compares the results with literal
// expectations. The extract_ functions take bytes, so their input passes through scanned_bytes;
// the shared key, number and bracket routines are called with text directly. The returned span
// owns nothing: it points into the string it was given, which must outlive the scan. Where a case
// holds a char pointer, the temporary string lives until the end of the call, and that is long
// enough because the results are plain values.
std::span<const std::uint8_t> scanned_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Takes bytes in file order, not 16-bit units, so the caller picks the byte order and writes the
// mark (FE FF or FF FE) itself. Building from an iterator pair keeps the zero bytes at which a C
// string would end.
std::string utf16(std::initializer_list<std::uint8_t> units) { return std::string(units.begin(), units.end()); }

// An escape of three octal digits stops there, so \1012 is "A" and then "2", while an unknown
// escape such as \b loses just its backslash. In UTF-16 a surrogate without its partner becomes
// U+FFFD, and an odd last byte is dropped. CR LF counts as one break, and byte 03 also turns into
// a line feed.
TEST(EngineDataScanning, LayerText) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    // A std::string rather than a char pointer, because the UTF-16 cases contain zero bytes.
    std::string data;
    std::optional<std::string> text;
  } cases[] = {
      {"after a longer key", "/TextIndex 3 /Text (Hello)", "Hello"},
      {"hex string", "/Text <FEFF0041>", std::nullopt},
      {"empty string skipped", "/Text () /Text (Hi)", "Hi"},
      // The closing break of the engine text goes; the text's own breaks stay.
      {"only the closing break", "/Text (\\r) /Text (Hi\\r)", "Hi"},
      {"one line break", "/Text (\\r\\r)", "\n"},
      {"escaped parentheses", "/Text (a\\(b\\)c)", "a(b)c"},
      {"nested parentheses", "/Text (a(b)c)", "a(b)c"},
      {"octal and unknown escapes", "/Text (\\101\\1012\\b\\t)", "AA2b\t"},
      {"UTF-16 with a surrogate pair", "/Text (" + utf16({0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}) + ")",
       "A\xF0\x9F\x98\x80"},
      {"lone surrogate", "/Text (" + utf16({0xFE, 0xFF, 0xD8, 0x3D, 0x00, 0x41}) + ")", "\xEF\xBF\xBD" "A"},
      {"little endian", "/Text (" + utf16({0xFF, 0xFE, 0x41, 0x00, 0x42}) + ")", "A"},
      {"CR LF and trailing breaks", "/Text (one\r\ntwo\x03three\r\r)"s, "one\ntwo\nthree\n"},
      {"unterminated", "/Text (abc", "abc"},
      {"too short", "/Tex", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extract_engine_data_text(scanned_bytes(c.data)), c.text);
  }
}

TEST(EngineDataScanning, FontSizeAntiAliasAndNumbersInAnyLocale) {
  const auto check = [] {
    // Sizes round to whole numbers and are held within 1 to 8192: 12.5 gives 13, 0.2 gives 1.
    // Zero, negative, nan and overflowing values are not clamped but passed over, so the search
    // goes on to the next key.
    const struct {
      const char* data;
      std::optional<int> size;
    } sizes[] = {{"/FontSize 12.5", 13},   {"/FontSize [ 30 ]", 30}, {"/FontSize 0 /FontSize 24", 24},
                 {"/FontSize 100000", 8192}, {"/FontSize 0.2", 1},     {"/FontSize nan", std::nullopt},
                 {"/FontSize -3", std::nullopt}, {"/FontSize 1e999 /FontSize 7", 7}};
    for (const auto& c : sizes) EXPECT_EQ(extract_engine_data_font_size(scanned_bytes(c.data)), c.size) << c.data;
    const struct {
      const char* data;
      // The value is rounded and clamped to 0 to 16, so a negative number gives 0 here where a
      // font size would be rejected. A bracketed number is not accepted either, unlike for the
      // font size.
      std::optional<int> value;
    } anti_alias[] = {{"/AntiAlias 20", 16}, {"/AntiAlias -3", 0}, {"/AntiAlias [1]", std::nullopt},
                      {"/AntiAlias 2.5", 3}};
    for (const auto& c : anti_alias) {
      EXPECT_EQ(extract_engine_data_anti_alias(scanned_bytes(c.data)), c.value) << c.data;
    }
    // Commas and stray words separate numbers without ending the list, and "inf" is not taken as a
    // number. The exponent form .5e1 gives 5.
    EXPECT_EQ(parse_engine_number_array("1, 2 x 3 .5e1 -.25 inf"), (std::vector<double>{1, 2, 3, 5, -0.25}));
    EXPECT_TRUE(parse_engine_number_array("").empty());
    // A key must match as a whole name: /Leading is not found inside /LeadingType, and below /Font
    // is not found in /Font12.
    EXPECT_EQ(engine_number_after_key("/LeadingType 1 /Leading 12", "/Leading"), 12);
    EXPECT_EQ(engine_number_after_key("/FontSize [ 30 ]", "/FontSize"), 30);
    // An occurrence whose value is not a number is passed over in favour of the next one.
    EXPECT_EQ(engine_number_after_key("/Name (abc) /Name 7", "/Name"), 7);
    EXPECT_EQ(engine_number_after_key("/Font12", "/Font"), std::nullopt);
  };
  check();
  CommaDecimalLocale comma;
  // Without this check the second pass could run in the ordinary locale and prove nothing about
  // decimal commas.
  ASSERT_TRUE(comma.active());
  check();
}

TEST(EngineDataScanning, Booleans) {
  EXPECT_TRUE(engine_bool_after_key("/FauxBold true", "/FauxBold", false));
  EXPECT_FALSE(engine_bool_after_key("/FauxBold false", "/FauxBold", true));
  // The last argument is the fallback. It comes back for a missing key and for values that are
  // neither word, such as 1 or the cut-off "fal".
  EXPECT_TRUE(engine_bool_after_key("/FauxBold 1", "/FauxBold", true));
  EXPECT_TRUE(engine_bool_after_key("/FauxBold fal", "/FauxBold", true));
  EXPECT_FALSE(engine_bool_after_key("/Other true", "/FauxBold", false));
}

TEST(EngineDataScanning, FillColours) {
  const CmykColorConverter none;
  // The first number of Values is not a colour component. Components up to 1 are scaled by 255, so
  // 0.5 gives 128; one component above 1 puts the whole colour on the 0 to 255 scale, so 1 0.5 2
  // gives 1, 1, 2. An unknown type or too few values moves on to the next /FillColor, and a
  // missing /Type reads as RGB.
  const struct {
    const char* data;
    std::optional<RgbColor> color;
  } cases[] = {
      {"/FillColor << /Type 1 /Values [ 1.0 1.0 0.0 0.0 ] >>", RgbColor{255, 0, 0}},
      {"/FillColor << /Type 1 /Values [ 1 200 100 0 ] >>", RgbColor{200, 100, 0}},
      {"/FillColor << /Type 1 /Values [ 1 1 0.5 2 ] >>", RgbColor{1, 1, 2}},
      {"/FillColor << /Type 0 /Values [ 1 0.5 ] >>", RgbColor{128, 128, 128}},
      {"/FillColor << /Type 2 /Values [ 1 0 1 1 0 ] >>", RgbColor{255, 0, 0}},
      {"/FillColor << /Type 5 /Values [ 1 0 0 0 ] >> /FillColor << /Values [ 1 0 0 1 ] >>", RgbColor{0, 0, 255}},
      {"/FillColor << /Type 1 /Values [ 1 0 ] >> /FillColor << /Type 1 /Values [ 1 0 1 0 ] >>", RgbColor{0, 255, 0}},
      {"/FillColor << /Type 1 >>", std::nullopt},
      {"/FillColor", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(extract_engine_data_fill_color(scanned_bytes(c.data), none), c.color) << c.data;
  }
}

TEST(EngineDataScanning, BracketRangesBalanceAndSkipStrings) {
  const std::string nested = "/A [ 1 [ 2 ] \\] 3 ] tail";
  const auto range = balanced_range_after(nested, "/A", '[', ']');
  ASSERT_TRUE(range);
  // The range is a pair of offsets, end exclusive, without the outer brackets. The escaped bracket
  // does not close it.
  EXPECT_EQ(nested.substr(range->first, range->second - range->first), " 1 [ 2 ] \\] 3 ");
  EXPECT_FALSE(balanced_range_after("/A [ 1 [ 2 ]", "/A", '[', ']'));
  EXPECT_FALSE(balanced_range_after("/A", "/A", '[', ']'));

  // A font name whose UTF-16 holds the byte of "]" (U+005D) or "[" must not end the set.
  const std::string set = "/FontSet [ << /Name (" + utf16({0xFE, 0xFF, 0x00, 0x5D, 0x00, 0x5B}) +
                          ") >> << /Name (b) >> ] /Next";
  const auto font_set = balanced_range_after(set, "/FontSet", '[', ']');
  ASSERT_TRUE(font_set);
  const std::string inside = set.substr(font_set->first, font_set->second - font_set->first);
  EXPECT_EQ(engine_dictionary_ranges(inside).size(), 2u);

  // Ranges keep their own << and >>, and an inner dictionary stays part of the outer one. The >>
  // inside the string closes nothing, and the unclosed << at the end gives no range.
  const std::string dictionaries = "<< /A << /B 1 >> /S (>>) >> junk << /C 2 >> << /D";
  const std::vector<std::string_view> ranges = engine_dictionary_ranges(dictionaries);
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0], "<< /A << /B 1 >> /S (>>) >>");
  EXPECT_EQ(ranges[1], "<< /C 2 >>");
}

}  // namespace
}  // namespace kestro::psd
