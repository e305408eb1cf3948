// Tests of the text-engine inputs read from a layer's text metadata, and of the geometry
// key forms.
#include "psd/text/text_engine_inputs.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "psd/text/text_engine_block.h"
#include "psd/text/text_layer_metadata.h"
#include "support/comma_decimal_locale.h"

namespace kestro::psd {
namespace {

// The 1 x 1 pixel buffer is only a carrier. Sizes come from the rectangle passed beside the layer,
// and a key left out of the map is absent from the metadata, not empty.
Layer inputs_text_layer(std::map<std::string, std::string> keys) {
  Layer layer(1, "text", PixelBuffer(1, 1, PixelFormat::rgba8()));
  for (auto& [key, value] : keys) layer.metadata()[key] = value;
  return layer;
}

// Position first, then width and height. Text without a usable box of its own is expected to
// report 120 x 40.
const Rect kRect{5, 6, 120, 40};

// The engine text gains a closing CR, but the runs count just the 2 units of the layer's text.
// Missing and empty text both give no inputs at all.
TEST(TextEngineInputs, TextAloneGivesOneBaseRun) {
  const auto inputs = text_engine_inputs_for_layer(inputs_text_layer({{"kestro.text", "Hi"}}), kRect);
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->engine_text, "Hi\r");
  ASSERT_EQ(inputs->style_runs.size(), 1u);
  // Only the length is set, so the comparison also requires every other compared field of the run
  // to keep its default.
  PsdTextStyleRun expected;
  expected.length = 2;
  EXPECT_EQ(inputs->style_runs[0], expected);
  ASSERT_EQ(inputs->paragraph_runs.size(), 1u);
  EXPECT_EQ(inputs->paragraph_runs[0].length, 2);
  EXPECT_EQ(inputs->paragraph_runs[0].auto_leading, 1.2);
  EXPECT_EQ(inputs->font_names, std::vector<std::string>{"Arial"});
  EXPECT_FALSE(inputs->box_text);
  EXPECT_EQ(inputs->box_width, 120);
  EXPECT_EQ(inputs->box_height, 40);
  EXPECT_FALSE(text_engine_inputs_for_layer(inputs_text_layer({{"kestro.text", ""}}), kRect));
  EXPECT_FALSE(text_engine_inputs_for_layer(inputs_text_layer({}), kRect));
}

// Line feeds become CRs, and a run ends after each line break. In "a\nb" the first line takes
// units 0 and 1, so the second starts at 2 with length 1.
TEST(TextEngineInputs, LinesGiveRunsPerLine) {
  const auto inputs = text_engine_inputs_for_layer(inputs_text_layer({{"kestro.text", "a\nb"}}), kRect);
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->engine_text, "a\rb\r");
  ASSERT_EQ(inputs->style_runs.size(), 2u);
  EXPECT_EQ(inputs->style_runs[1].start, 2);
  ASSERT_EQ(inputs->paragraph_runs.size(), 2u);
  EXPECT_EQ(inputs->paragraph_runs[1].length, 1);

  // One stored run spans all 8 units of three lines. It must be split into one run per line, and
  // each piece must carry the full style, not just the first.
  const auto styled = text_engine_inputs_for_layer(
      inputs_text_layer({{"kestro.text", "ab\ncd\nef"}, {"kestro.text.runs", "v1\n0\t8\t14\t1\t0\t#102030\tCourier"}}), kRect);
  ASSERT_TRUE(styled);
  ASSERT_EQ(styled->style_runs.size(), 3u);
  for (const PsdTextStyleRun& run : styled->style_runs) {
    EXPECT_EQ(run.font_family, "Courier");
    EXPECT_EQ(run.font_size, 14);
    EXPECT_TRUE(run.bold);
  }
}

// The family PSD TEXT is not taken as a font name and gives way to Arial. Sizes are held within 1
// to 8192, so 0 becomes 1 and 9000 becomes 8192. Text that is no number gives the default 36, and
// 36.5 comes out as a whole 36.
TEST(TextEngineInputs, DefaultKeysAndTheirFallbacks) {
  const struct {
    const char* name;
    std::map<std::string, std::string> keys;
    std::string family;
    double size;
  } cases[] = {
      {"psd text family", {{"kestro.text.font", "PSD TEXT"}}, "Arial", 36},
      {"size 0", {{"kestro.text.size", "0"}}, "Arial", 1},
      {"size 9000", {{"kestro.text.size", "9000"}}, "Arial", 8192},
      {"size abc", {{"kestro.text.size", "abc"}}, "Arial", 36},
      {"size 36.5", {{"kestro.text.font", "Zapf"}, {"kestro.text.size", "36.5"}}, "Zapf", 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto keys = c.keys;
    keys["kestro.text"] = "x";
    const auto inputs = text_engine_inputs_for_layer(inputs_text_layer(keys), kRect);
    ASSERT_TRUE(inputs);
    EXPECT_EQ(inputs->style_runs[0].font_family, c.family);
    EXPECT_EQ(inputs->style_runs[0].font_size, c.size);
  }
}

TEST(TextEngineInputs, AutoLeadingBoxAndOrientation) {
  const auto factor = [](std::map<std::string, std::string> keys) {
    keys["kestro.text"] = "ab";
    return text_engine_inputs_for_layer(inputs_text_layer(keys), kRect)->paragraph_runs[0].auto_leading;
  };
  // The factor is kept to six decimals, so 1.3333333333 becomes 1.333333.
  EXPECT_EQ(factor({{"kestro.text.auto_leading", "1.3333333333"}}), 1.333333);
  // With the photoshop layout the stored factor is passed over for 1.2, although 1.3 is usable by
  // itself. In the next case 12 is refused for its size.
  EXPECT_EQ(factor({{"kestro.text.auto_leading", "1.3"}, {"kestro.text.layout", "photoshop"}}), 1.2);
  EXPECT_EQ(factor({{"kestro.text.auto_leading", "12"}}), 1.2);

  // Box text takes its size from the keys and ignores the rectangle. A width of 0 is raised to 1,
  // while 77 passes unchanged.
  const auto box = text_engine_inputs_for_layer(
      inputs_text_layer({{"kestro.text", "ab"}, {"kestro.text.flow", "box"}, {"kestro.text.box_width", "0"},
                  {"kestro.text.box_height", "77"}, {"kestro.text.orientation", "vertical"}}),
      kRect);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->box_text);
  EXPECT_EQ(box->box_width, 1);
  EXPECT_EQ(box->box_height, 77);
  EXPECT_TRUE(box->vertical);
  // Without the box flow the box_width key has no effect. The width is the rectangle's 120, not
  // the 1 that the same key gave above.
  const auto point = text_engine_inputs_for_layer(
      inputs_text_layer({{"kestro.text", "ab"}, {"kestro.text.box_width", "0"}}), kRect);
  EXPECT_EQ(point->box_width, 120);
}

// Writers take runs as consecutive pieces; runs with gaps or overlaps would shift every
// later run, so the inputs lay them end to end.
// A run read from a file names its font as the file's font set did, and the text-engine
// block the writer authors lists that name, not the family.
TEST(TextEngineInputs, FontsKeepTheirFontSetNames) {
  // The first run's row ends with a font-set name, Arial-BoldMT, which wins over its family,
  // Arial. The second row stops at the family, so the family itself serves as the name.
  const auto inputs = text_engine_inputs_for_layer(
      inputs_text_layer({{"kestro.text", "abcd\n"},
                         {"kestro.text.runs", "v8\n0\t2\t10\t1\t0\t#000000\tArial\tauto\t0\t1\t1\t0\t\t0\t0\t"
                                              "Arial-BoldMT\n2\t3\t10\t0\t0\t#000000\tsans-serif"}}),
      kRect);
  ASSERT_TRUE(inputs);
  EXPECT_EQ(inputs->font_names, (std::vector<std::string>{"Arial-BoldMT", "sans-serif"}));
  // A closing line break stays a paragraph of its own before the engine text's closing CR.
  EXPECT_EQ(inputs->engine_text, "abcd\r\r");

  TextEngineBlock block = TextEngineBlock::from_template();
  ASSERT_EQ(block.append_object(*inputs), 0u);
  const EngineNode* fonts = block.root.at_path({"0", "1", "0"});
  ASSERT_NE(fonts, nullptr);
  // The template brings two fonts, so the layer's two names land at indices 2 and 3 in run order.
  ASSERT_EQ(fonts->items.size(), 4u);
  EXPECT_EQ(fonts->items[2].at_path({"0", "0", "0"})->string_utf8(), "Arial-BoldMT");
  EXPECT_EQ(fonts->items[3].at_path({"0", "0", "0"})->string_utf8(), "sans-serif");
}

// A covers 0 to 2, B 4 to 6 and C 5 to 8. The gap at 2 and the tail at 8 are filled with the base
// style, and C loses its first unit to B, which came earlier, so it starts at 6.
TEST(TextEngineInputs, GapsAndOverlapsAreNormalised) {
  const auto inputs = text_engine_inputs_for_layer(
      inputs_text_layer({{"kestro.text", "abcdefghij"},
                  {"kestro.text.font", "Base"},
                  {"kestro.text.runs",
                   "v1\n0\t2\t10\t0\t0\t#000000\tA\n4\t2\t11\t0\t0\t#000000\tB\n5\t3\t12\t0\t0\t#000000\tC"},
                  {"kestro.text.paragraph_runs", "v1\n0\t3\tright\n5\t5\tcenter\n6\t1\tleft"}}),
      kRect);
  ASSERT_TRUE(inputs);
  const std::vector<std::pair<std::int32_t, std::string>> styles = {
      {0, "A"}, {2, "Base"}, {4, "B"}, {6, "C"}, {8, "Base"}};
  ASSERT_EQ(inputs->style_runs.size(), styles.size());
  // Holds the end of the previous run. Each start must equal it, which rules out gaps and
  // overlaps, and its final value of 10 shows that the runs reach the end of the text.
  std::int32_t next = 0;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    EXPECT_EQ(inputs->style_runs[i].start, next);
    EXPECT_EQ(inputs->style_runs[i].start, styles[i].first);
    EXPECT_EQ(inputs->style_runs[i].font_family, styles[i].second);
    EXPECT_EQ(inputs->font_names[i], styles[i].second);
    next = inputs->style_runs[i].start + inputs->style_runs[i].length;
  }
  EXPECT_EQ(next, 10);
  // Paragraph gaps are closed differently from style gaps: the right-aligned run grows from 3 to 5
  // to meet the next one. The third run lies inside the second, so it is dropped.
  ASSERT_EQ(inputs->paragraph_runs.size(), 2u);
  EXPECT_EQ(inputs->paragraph_runs[0].length, 5);
  EXPECT_EQ(inputs->paragraph_runs[0].justification, 1);
  EXPECT_EQ(inputs->paragraph_runs[1].start, 5);
  EXPECT_EQ(inputs->paragraph_runs[1].length, 5);
}

TEST(TextEngineInputs, GeometryKeyFormsInAnyLocale) {
  const auto check = [] {
    // Doubles are written with up to 17 significant digits, enough to read back the same value, so
    // 0.1 shows its binary rounding. Whole numbers get no decimal point.
    EXPECT_EQ(serialize_text_bounds({0.1, -2, 1e-300, 36}), "0.10000000000000001 -2 1e-300 36");
    EXPECT_EQ(serialize_double_array(std::array<double, 6>{1, 0, 0, 1, 10.5, 20}), "1 0 0 1 10.5 20");
    EXPECT_EQ(serialize_int_array({-1, 0, 7, 2147483647}), "-1 0 7 2147483647");
    EXPECT_FALSE(parse_text_bounds_metadata("1 2 3"));
    // Spaces, tabs and line ends all separate numbers, and a fifth number is ignored. Fewer than
    // four, or a word among the first four, gives no bounds.
    const auto five = parse_text_bounds_metadata(" 1\t2\r\n3  4 5");
    ASSERT_TRUE(five);
    EXPECT_EQ(five->bottom, 4);
    EXPECT_FALSE(parse_text_bounds_metadata("1 2 x 4"));
    EXPECT_EQ(parse_double_array6("1 0 0 1 0.5 -0.25"), (std::array<double, 6>{1, 0, 0, 1, 0.5, -0.25}));
    // A comma is not a decimal point, whatever the locale says.
    EXPECT_EQ(parse_double_array6("1,5 0 0 1 0 0"), (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
  };
  check();
  CommaDecimalLocale comma;
  // If the locale could not be set, the second pass would only repeat the first and prove nothing,
  // so the test stops here.
  ASSERT_TRUE(comma.active());
  check();
}

}  // namespace
}  // namespace kestro::psd
