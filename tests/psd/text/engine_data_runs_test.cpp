// Tests of style and paragraph run extraction from type-tool EngineData.
#include "psd/text/engine_data_runs.h"

#include <gtest/gtest.h>

#include <string>

#include "psd/text/font_names.h"

namespace kestro::psd {
namespace {

// Feeds small hand-written EngineData texts to the run extractors and checks the runs that come
// back. `style_run` wraps the properties of one run, `style_data` sets the runs, their lengths and
// the resources into a whole document, and `bytes` gives the extractor a view of that text. The
// view owns nothing, so the string behind it must live until the call returns, as a temporary in
// the same expression does. The tests cover how lengths are fitted to the text, where missing or
// extreme values come from, and how fonts are found by index.
std::span<const std::uint8_t> bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string style_run(const std::string& sheet) {
  return "<< /StyleSheet << /StyleSheetData << " + sheet + " >> >> >>";
}

// Sheets and lengths are separate lists matched by position, so a test can make them disagree on
// purpose. `resources` goes into a dictionary beside the runs, where the font set and the normal
// sheet are looked up.
std::string style_data(const std::string& runs, const std::string& lengths, const std::string& resources = "") {
  return "<< /EngineDict << /StyleRun << /RunArray [ " + runs + " ] /RunLengthArray [ " + lengths +
         " ] >> >> /ResourceDict << " + resources + " >> >>";
}

const CmykColorConverter kNoProfiles;

TEST(EngineDataRuns, StyleRunsAreLaidEndToEndAndCutAtTheText) {
  // This text has no enclosing /EngineDict, and the runs must still be found.
  const std::string data = "/StyleRun << /RunArray [ << /StyleSheet << /StyleSheetData << /FontSize 20 >> >> >> ] "
                           "/RunLengthArray [ 6 ] >>";
  const auto runs = extract_engine_text_runs(bytes(data), "Hello", 36, {0, 0, 0}, kNoProfiles);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ((*runs)[0].start, 0);
  // The stated length is 6 but "Hello" has 5 characters, so the run is cut to 5.
  EXPECT_EQ((*runs)[0].length, 5);
  EXPECT_EQ((*runs)[0].font_size, 20);
  EXPECT_EQ((*runs)[0].font_family, "Arial");
  EXPECT_TRUE((*runs)[0].auto_leading);

  // The run of length 0 is dropped together with its sheet, so size 2 goes with length 3. The
  // third length has no sheet and makes no run, which leaves "de" uncovered.
  const auto skipped = extract_engine_text_runs(
      bytes(style_data(style_run("/FontSize 1") + " " + style_run("/FontSize 2"), "0 3 2")), "abcde", 36,
      {0, 0, 0}, kNoProfiles);
  ASSERT_TRUE(skipped);
  ASSERT_EQ(skipped->size(), 1u);
  EXPECT_EQ((*skipped)[0].font_size, 2);
  EXPECT_EQ((*skipped)[0].length, 3);

  const auto cut = extract_engine_text_runs(bytes(style_data(style_run("") + style_run(""), "2 2")), "abc", 36,
                                            {0, 0, 0}, kNoProfiles);
  ASSERT_TRUE(cut);
  ASSERT_EQ(cut->size(), 2u);
  EXPECT_EQ((*cut)[1].start, 2);
  // The runs ask for 2 + 2 characters and the text has 3, so the second keeps only 1.
  EXPECT_EQ((*cut)[1].length, 1);

  // A length past 2^63 after another run is cut at the text like any other, and ends the walk.
  const auto huge = extract_engine_text_runs(
      bytes(style_data(style_run("") + style_run("") + style_run(""), "2 99999999999999999999 2")), "abc", 36,
      {0, 0, 0}, kNoProfiles);
  ASSERT_TRUE(huge);
  ASSERT_EQ(huge->size(), 2u);
  EXPECT_EQ((*huge)[1].start, 2);
  EXPECT_EQ((*huge)[1].length, 1);

  // No runs at all is reported as an empty optional, not as an empty list: first for empty text,
  // then for an empty run array.
  EXPECT_FALSE(extract_engine_text_runs(bytes(style_data(style_run(""), "3")), "", 36, {0, 0, 0}, kNoProfiles));
  EXPECT_FALSE(extract_engine_text_runs(bytes("/StyleRun << /RunArray [ ] >>"), "ab", 36, {}, kNoProfiles));
}

TEST(EngineDataRuns, RunValuesFallBackToTheNormalSheetThenTheDefaults) {
  const std::string normal =
      "/StyleSheetSet [ << /Name (Normal) /StyleSheetData << /FontSize 14 /AutoLeading false /Leading 24 "
      "/Font 1 /FillColor << /Type 1 /Values [ 1 0 0 1 ] >> >> >> ] /TheNormalStyleSheet 0 "
      "/FontSet [ << /Name (ArialMT) >> << /Name (TimesNewRomanPSMT) >> << /Name () >> << /Name (Foo-Bold) >> ]";
  const std::string runs = style_run("/FontSize 0.5 /AutoLeading true") + style_run("/FontSize 9000 /Font 5") +
                           style_run("/Tracking 20000 /HorizontalScale 1.5 /VerticalScale 100 /Font 2") +
                           style_run("/FauxBold true /BaselineDirection 2");
  // The size argument 30 is not expected in any of these runs, because the normal sheet gives 14
  // and comes before it.
  const auto read = extract_engine_text_runs(bytes(style_data(runs, "1 1 1 1", normal)), "abcd", 30,
                                             {0, 0, 0}, kNoProfiles);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 4u);
  const ResolvedPhotoshopFont times = resolve_photoshop_font_name("TimesNewRomanPSMT");
  // Sizes are held within limits: 0.5 is raised to 1 here, and 9000 is lowered to 8192 in the next
  // run.
  EXPECT_EQ((*read)[0].font_size, 1);
  EXPECT_TRUE((*read)[0].auto_leading);
  // The run's own /AutoLeading true overrides the false of the normal sheet, and the inherited
  // /Leading 24 must then not show up.
  EXPECT_FALSE((*read)[0].leading);
  // The run names no font, so /Font 1 of the normal sheet applies and picks the second name of the
  // set.
  EXPECT_EQ((*read)[0].font_family, times.family);
  EXPECT_EQ((*read)[0].postscript_name, "TimesNewRomanPSMT");  // the font set's name is kept
  // The first of the four values is not a colour channel; the other three are red, green and blue
  // from 0 to 1, so 0 0 1 becomes 0, 0, 255.
  EXPECT_EQ((*read)[0].color, (RgbColor{0, 0, 255}));
  EXPECT_EQ((*read)[1].font_size, 8192);
  EXPECT_EQ((*read)[1].font_family, "Arial");  // /Font 5 names no font
  EXPECT_EQ((*read)[1].postscript_name, "");
  // A tracking of 20000 is not cut to a limit but read as 0.
  EXPECT_EQ((*read)[2].tracking, 0);
  EXPECT_EQ((*read)[2].horizontal_scale, 1.5);
  EXPECT_EQ((*read)[2].vertical_scale, 1);
  // The empty name adds nothing, so index 2 is the fourth dictionary.
  EXPECT_EQ((*read)[2].font_family, "Foo");
  EXPECT_EQ((*read)[2].postscript_name, "Foo-Bold");
  // The run sets no /FauxBold, so the bold flag comes from the font name "Foo-Bold".
  EXPECT_TRUE((*read)[2].bold);
  // With no size or leading of its own, this run takes 14, false and 24 from the normal sheet.
  EXPECT_EQ((*read)[3].font_size, 14);
  EXPECT_FALSE((*read)[3].auto_leading);
  EXPECT_EQ((*read)[3].leading, 24);
  EXPECT_TRUE((*read)[3].faux_bold);
  EXPECT_EQ((*read)[3].baseline_direction, 2);

  const auto defaults = extract_engine_text_runs(bytes(style_data(style_run(""), "2")), "ab", 30,
                                                 {5, 6, 7}, kNoProfiles);
  ASSERT_TRUE(defaults);
  // Without a normal sheet the size and the colour come from the arguments of the call.
  EXPECT_EQ((*defaults)[0].font_size, 30);
  EXPECT_EQ((*defaults)[0].color, (RgbColor{5, 6, 7}));
}

TEST(EngineDataRuns, FontNamesWithBracketBytesKeepTheirPlace) {
  // "Name]" in UTF-16: the byte 0x5D of the bracket must not end the font set early.
  const std::string bracketed = std::string("(\xFE\xFF\x00N\x00]\x00[", 9) + ")";
  // `bracketed` is built with an explicit count of 9: the parenthesis, the two bytes of the order
  // mark and three characters of two bytes. Without the count the string would stop at its first
  // zero byte.
  const std::string resources = "/FontSet [ << /Name " + bracketed + " >> << /Name (ArialMT) >> ]";
  const auto read = extract_engine_text_runs(bytes(style_data(style_run("/Font 1"), "2", resources)), "ab", 36,
                                             {0, 0, 0}, kNoProfiles);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0].font_family, "Arial");
}

TEST(EngineDataRuns, ParagraphRuns) {
  const std::string data =
      "/ParagraphRun << /RunArray [ << /Justification 7 /FirstLineIndent -3 /AutoLeading 10 >> "
      "<< /Justification -1 /ParagraphDirection 1 /AutoLeading 1.3 >> << /ParagraphDirection 2 >> ] "
      "/RunLengthArray [ 2 2 9 ] >> /ResourceDict << /ParagraphSheetSet [ << /Properties << /AutoLeading 1.5 >> >> ] "
      "/TheNormalParagraphSheet 0 >>";
  const auto runs = extract_engine_paragraph_runs(bytes(data), "abcdef");
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 3u);
  EXPECT_EQ((*runs)[0].justification, 6);  // past the last setting (justify all)
  EXPECT_EQ((*runs)[0].first_line_indent, -3);
  // The run's value 10 is not used; the normal paragraph sheet supplies 1.5. The 1.3 of the second
  // run is kept.
  EXPECT_EQ((*runs)[0].auto_leading, 1.5);
  // -1 is raised to 0, the lower end of the range whose upper end the first run shows.
  EXPECT_EQ((*runs)[1].justification, 0);
  EXPECT_EQ((*runs)[1].direction, "rtl");
  EXPECT_EQ((*runs)[1].auto_leading, 1.3);
  // Of the directions tried here, 1 reads as "rtl" and 2 as "ltr".
  EXPECT_EQ((*runs)[2].direction, "ltr");
  // The first two runs cover 4 of the 6 characters, so the stated 9 is cut to 2.
  EXPECT_EQ((*runs)[2].length, 2);
  EXPECT_FALSE(extract_engine_paragraph_runs(bytes(data), ""));

  // Each alignment the text engine knows reads as itself.
  for (int justification = 0; justification <= 6; ++justification) {
    const std::string one = "/ParagraphRun << /RunArray [ << /Justification " + std::to_string(justification) +
                            " >> ] /RunLengthArray [ 2 ] >>";
    const auto read = extract_engine_paragraph_runs(bytes(one), "ab");
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)[0].justification, justification);
  }
}

}  // namespace
}  // namespace kestro::psd
