// The numbers that generated type-tool EngineData writes for each style and paragraph run,
// against strings worked out by hand from their definition: sizes, leading, tracking,
// scales and colour of style runs; justification, indents, spacing, hanging, automatic
// leading and direction of paragraph runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/text/text_runs.h"
#include "psd/text/type_tool_writer.h"

namespace kestro::psd {
namespace {

// Returns the EngineData text of the layer's generated payload. The reads before the descriptor
// only move the reader forward, by 2 + 6 * 8 + 2 + 4 = 56 bytes, and must keep this order and
// these widths for the descriptor to be found.
std::string style_values_engine_data(const Layer& layer) {
  const auto payload = photoshop_type_tool_payload_for_layer(layer, Rect{0, 0, 80, 40}, 0);
  // An ASSERT can't be used in a function that returns a value, so a missing payload is recorded
  // here and an empty string returned. The search below then finds no pieces, and the caller's
  // comparison fails too.
  EXPECT_TRUE(payload);
  if (!payload) return {};
  BigEndianReader reader(*payload);
  reader.read_u16();
  for (int i = 0; i < 6; ++i) read_f64(reader);
  reader.read_u16();
  reader.read_u32();
  const DescriptorObject text = read_descriptor(reader);
  const std::vector<std::uint8_t>& raw = descriptor_value(text, "EngineData")->raw;
  return {raw.begin(), raw.end()};
}

// The pieces of the run array between `key` and its /RunLengthArray, each from `from` to
// its closing " >> >> " (style runs) or " >> /Adjustments " (paragraph runs).
std::vector<std::string> style_values_pieces(const std::string& data, const std::string& key,
                                             const std::string& from, const std::string& to) {
  std::vector<std::string> out;
  const std::size_t start = data.find(key);
  const std::size_t end = data.find("/RunLengthArray", start);
  // A failed search gives npos, which is not below the end, so the loop stops by the same test
  // that keeps it inside this run array.
  for (std::size_t at = data.find(from, start); at < end; at = data.find(from, at + 1)) {
    // The piece keeps the opening text and leaves out the closing one.
    out.push_back(data.substr(at, data.find(to, at) - at));
  }
  return out;
}

TEST(TextStyleValues, StyleRunNumbersAreWrittenAsDefined) {
  std::vector<PsdTextStyleRun> runs(4);
  runs[0].length = 3;
  runs[0].font_size = 24;
  // Colour parts are written as fractions of 255 with six decimals: 128 / 255 = 0.501961, and in
  // the runs below 51 / 255 = 0.200000 and 17 / 255 = 0.066667.
  runs[0].color = {255, 128, 0};
  runs[0].leading = 30.0;
  // Tracking is written as a whole number, the nearest one: 49.6 becomes 50. The -12.5 further
  // down becomes -13, so halves go away from zero.
  runs[0].tracking = 49.6;
  runs[0].horizontal_scale = 1.25;
  runs[0].vertical_scale = 0.8;
  runs[1].start = 3, runs[1].length = 3;
  runs[1].font_size = 10;
  runs[1].color = {0, 51, 255};
  // Not above 1e-4, so the key is left out altogether, as is the horizontal scale on the next
  // line, only 0.00005 from 1. Run 3 shows the other side: its tracking passes the threshold and
  // is written, even as 0.
  runs[1].tracking = 0.00005;
  runs[1].horizontal_scale = 1.00005;
  runs[2].start = 6, runs[2].length = 2;
  // The automatic leading follows the raised size, not the given one: 1 * 1.2 = 1.200000. Likewise
  // 10 gives 12 and 13.5 gives 16.2.
  runs[2].font_size = 0.25;  // raised to 1
  runs[2].leading = 0.0;     // not above 0: automatic
  runs[2].tracking = -12.5;
  runs[2].vertical_scale = 1.5;
  runs[3].start = 8, runs[3].length = 2;
  runs[3].font_size = 13.5;
  runs[3].leading = 20.0;
  runs[3].auto_leading = true;  // automatic despite the leading
  runs[3].color = {17, 34, 51};
  runs[3].tracking = 0.003;  // above 1e-4: written, rounded to 0
  Layer layer(1, "text", PixelBuffer(1, 1, PixelFormat::rgba8()));
  layer.metadata()["kestro.text"] = "abcdefghij";
  // The runs reach the writer through their text form, so a number lost in that form would fail
  // this test as well.
  layer.metadata()["kestro.text.runs"] = serialize_kestro_text_runs(runs);
  const std::string data = style_values_engine_data(layer);
  // The closing text ends the fill colour and the dictionary around it, so a piece stops right
  // after the bracket of the colour values.
  const std::vector<std::string> sheets = style_values_pieces(data, "/StyleRun", "/FontSize", " >> >> ");
  const std::vector<std::string> expected = {
      "/FontSize 24.000000 /FauxBold false /FauxItalic false /AutoLeading false /Leading 30.000000"
      " /Tracking 50 /HorizontalScale 1.250000 /VerticalScale 0.800000 /AutoKerning true /Kerning 0"
      " /FillColor << /Type 1 /Values [ 1.0 1.000000 0.501961 0.000000 ]",
      "/FontSize 10.000000 /FauxBold false /FauxItalic false /AutoLeading true /Leading 12.000000"
      " /AutoKerning true /Kerning 0 /FillColor << /Type 1 /Values [ 1.0 0.000000 0.200000 1.000000 ]",
      "/FontSize 1.000000 /FauxBold false /FauxItalic false /AutoLeading true /Leading 1.200000"
      " /Tracking -13 /VerticalScale 1.500000 /AutoKerning true /Kerning 0"
      " /FillColor << /Type 1 /Values [ 1.0 0.000000 0.000000 0.000000 ]",
      "/FontSize 13.500000 /FauxBold false /FauxItalic false /AutoLeading true /Leading 16.200000"
      " /Tracking 0 /AutoKerning true /Kerning 0 /FillColor << /Type 1 /Values [ 1.0 0.066667 0.133333 0.200000 ]",
  };
  EXPECT_EQ(sheets, expected);
  // Run lengths: the last one grows to cover the final CR.
  EXPECT_NE(data.find("/RunLengthArray [ 3 3 2 3 ]"), std::string::npos);
}

TEST(TextStyleValues, ParagraphRunNumbersAreWrittenAsDefined) {
  std::vector<PsdTextParagraphRun> paragraphs(3);
  paragraphs[0].length = 4;
  paragraphs[0].justification = 2;
  // A negative first line with a positive start indent makes the paragraph hanging. The third
  // paragraph has the negative first line but a start of -2, and must give false.
  paragraphs[0].first_line_indent = -10;
  paragraphs[0].start_indent = 10;
  paragraphs[0].end_indent = 3.5;
  // Below one millionth, so it is written as 0.0.
  paragraphs[0].space_before = 1e-7;
  paragraphs[0].space_after = 6.25;
  paragraphs[0].auto_leading = 1.5;
  // Gives /ParagraphDirection 1, and "ltr" in the last paragraph gives 0. The match is by exact
  // case, and without one the key is missing rather than set to a default.
  paragraphs[0].direction = "rtl";
  paragraphs[1].start = 4, paragraphs[1].length = 3;
  paragraphs[1].justification = 1;  // right
  paragraphs[1].first_line_indent = 12.125;
  paragraphs[1].auto_leading = 12;  // unusable: 1.2
  paragraphs[1].direction = "LTR";  // not exactly "ltr": left out
  paragraphs[2].start = 7, paragraphs[2].length = 2;
  paragraphs[2].justification = 3;  // justify
  paragraphs[2].start_indent = -2;
  paragraphs[2].first_line_indent = -3;  // negative first line, but no positive start: not hanging
  paragraphs[2].auto_leading = 0.75;
  paragraphs[2].direction = "ltr";
  Layer layer(1, "text", PixelBuffer(1, 1, PixelFormat::rgba8()));
  layer.metadata()["kestro.text"] = "abcdefghij";
  layer.metadata()["kestro.text.paragraph_runs"] = serialize_kestro_paragraph_runs(paragraphs);
  const std::string data = style_values_engine_data(layer);
  // The closing text begins with the brackets of the enclosing dictionary, so a piece keeps those
  // of its own properties; that is why the expected strings end in " >>".
  const std::vector<std::string> props =
      style_values_pieces(data, "/ParagraphRun", "<< /Justification", " >> /Adjustments ");
  // These settings come out the same for all three paragraphs. The text stops right before the
  // factor, which differs between them, and the tail below fills the part between the hanging flag
  // and the optional direction.
  const std::string fixed =
      " /AutoHyphenate true /HyphenatedWordSize 6 /PreHyphen 2 /PostHyphen 2 /ConsecutiveHyphens 8"
      " /Zone 36.0 /WordSpacing [ 0.8 1.0 1.33 ] /LetterSpacing [ 0.0 0.0 0.0 ]"
      " /GlyphSpacing [ 1.0 1.0 1.0 ] /AutoLeading ";
  const std::string tail = " /Burasagari false /KinsokuOrder 0 /EveryLineComposer false";
  const std::vector<std::string> expected = {
      "<< /Justification 2 /FirstLineIndent -10.0 /StartIndent 10.0 /EndIndent 3.5 /SpaceBefore 0.0"
      " /SpaceAfter 6.25" + fixed + "1.5 /LeadingType 0 /Hanging true" + tail + " /ParagraphDirection 1 >>",
      "<< /Justification 1 /FirstLineIndent 12.125 /StartIndent 0.0 /EndIndent 0.0 /SpaceBefore 0.0"
      " /SpaceAfter 0.0" + fixed + "1.2 /LeadingType 0 /Hanging false" + tail + " >>",
      "<< /Justification 3 /FirstLineIndent -3.0 /StartIndent -2.0 /EndIndent 0.0 /SpaceBefore 0.0"
      " /SpaceAfter 0.0" + fixed + "0.75 /LeadingType 0 /Hanging false" + tail + " /ParagraphDirection 0 >>",
  };
  EXPECT_EQ(props, expected);
  // The runs cover 4 + 3 + 2 = 9 of the 10 letters. The last one grows from 2 to 4, taking in the
  // uncovered letter and the final CR, so the lengths add up to 11.
  EXPECT_NE(data.find("/RunLengthArray [ 4 3 4 ]"), std::string::npos);
}

// The editor's automatic-leading factor, rounded to six decimals, replaces every
// paragraph's own unless the layout is Photoshop's.
TEST(TextStyleValues, EditorLeadingFactorIsRoundedToSixDecimals) {
  // The trailing space in the expected text ends the number, so an unrounded 1.3333333333 can't
  // pass as 1.333333. 2.00000051 goes up to 2.000001 as its seventh decimal is 5. The factor 12 is
  // unusable and leaves 1.2, as does the photoshop layout.
  const struct {
    const char* value;
    const char* layout;
    const char* written;
  } cases[] = {{"1.3333333333", nullptr, "/AutoLeading 1.333333 "},
               {"2.00000051", nullptr, "/AutoLeading 2.000001 "},
               {"1.3333333333", "photoshop", "/AutoLeading 1.2 "},
               {"12", nullptr, "/AutoLeading 1.2 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Layer layer(1, "text", PixelBuffer(1, 1, PixelFormat::rgba8()));
    layer.metadata()["kestro.text"] = "abc";
    layer.metadata()["kestro.text.auto_leading"] = c.value;
    // Cases with a null layout leave the key out of the metadata instead of storing an empty
    // value.
    if (c.layout) layer.metadata()["kestro.text.layout"] = c.layout;
    const std::string data = style_values_engine_data(layer);
    const std::vector<std::string> props =
        style_values_pieces(data, "/ParagraphRun", "<< /Justification", " >> /Adjustments ");
    // Stops the test before the index below when no paragraph was found. No paragraph runs are set
    // on the layer, so the one expected here is made by the writer from the text alone.
    ASSERT_EQ(props.size(), 1u);
    EXPECT_NE(props[0].find(c.written), std::string::npos) << props[0];
  }
}

}  // namespace
}  // namespace kestro::psd
