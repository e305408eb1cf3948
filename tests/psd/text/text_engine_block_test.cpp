// Tests of the document text-engine block: the template, parsing and serializing, its
// accessors, and the authoring of text objects and frames.
#include "psd/text/text_engine_block.h"

#include <gtest/gtest.h>

#include <string>

namespace kestro::psd {
namespace {

using namespace std::string_literals;

// Each char becomes one byte, so a payload with zero bytes must arrive as a std::string made with
// the s suffix. A plain literal would end at its first zero.
std::vector<std::uint8_t> block_bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Serializes one subtree, so a single comparison pins key order, nesting and the spelling of
// numbers together.
std::string node_text(const EngineNode& node) { return serialize_engine_data(node, false); }

// With the closing CR the text is 3 UTF-16 units long, which is where the run lengths of 3 below
// come from. The run lists stay empty, so the block has to fill in default styles.
TextEngineInputs hi_inputs() {
  TextEngineInputs inputs;
  inputs.engine_text = "Hi\r";
  return inputs;
}

TEST(TextEngineBlock, TemplateParsesAndSerializesToItsOwnBytes) {
  const std::span<const std::uint8_t> bytes = text_engine_template_bytes();
  EXPECT_EQ(bytes.size(), 9643u);
  EXPECT_EQ(bytes.front(), ' ');
  EXPECT_EQ(text_of({bytes.end() - 2, bytes.end()}), ">>");
  const TextEngineBlock block = TextEngineBlock::from_template();
  EXPECT_EQ(block.object_count(), 0u);
  EXPECT_EQ(block.serialize(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  // font_index can append to the font list, so it needs a mutable copy. Looking up the two names
  // the template already holds must leave the bytes as they were.
  TextEngineBlock fonts = block;
  EXPECT_EQ(fonts.font_index("AdobeInvisFont"), 0);
  EXPECT_EQ(fonts.font_index("MyriadPro-Regular"), 1);
  EXPECT_EQ(fonts.serialize(), block.serialize());
}

// The lists sit at /0 /1 /0 (fonts), /0 /8 /0 (frames) and /1 /1 (objects). The third to fifth
// payloads each drop one of them and the last is cut off. In the second, /1 /1 is present but is a
// dictionary, which still parses and counts as zero objects.
TEST(TextEngineBlock, ParseNeedsTheThreeLists) {
  const struct {
    const char* payload;
    bool parses;
    std::size_t objects;
  } cases[] = {
      {" /0 << /1 << /0 [ ] >> /8 << /0 [ ] >> >> /1 << /1 [ << /0 << /0 (a) >> >> ] >>", true, 1},
      {" /0 << /1 << /0 [ ] >> /8 << /0 [ ] >> >> /1 << /1 << >> >>", true, 0},
      {" /0 << /1 << /0 [ ] >> >> /1 << /1 [ ] >>", false, 0},
      {" /0 << /8 << /0 [ ] >> >> /1 << /1 [ ] >>", false, 0},
      {" /0 << /1 << /0 [ ] >> /8 << /0 [ ] >> >>", false, 0},
      {" /0 << /1 <<", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const auto block = TextEngineBlock::parse(block_bytes_of(c.payload));
    ASSERT_EQ(block.has_value(), c.parses);
    if (block) {
      EXPECT_EQ(block->object_count(), c.objects);
      EXPECT_EQ(text_of(block->serialize()), c.payload);
    }
  }
}

TEST(TextEngineBlock, AccessorsAndFontIndex) {
  auto block = *TextEngineBlock::parse(block_bytes_of(
      " /0 << /1 << /0 [ ] >> /8 << /0 [ ] >> >> /1 << /1 [ << /0 << /0 (\xFE\xFF\x00H\x00i) >> /1 << /0 [ << "s
      "/0 2 >> ] /2 [ 1 ] >> >> << /1 << /0 [ << /0 -1 >> ] >> >> << /1 << /0 [ << /0 x >> ] /1 5 >> >> ] >>"));
  // The three objects name their frame as 2, -1 and x. Just the first is a usable index; a
  // negative number and a non-number both give no value, as does the text of an object past the
  // end.
  EXPECT_EQ(block.object_text(0), "Hi");
  EXPECT_EQ(block.object_frame_index(0), 2u);
  EXPECT_FALSE(block.object_frame_index(1));
  EXPECT_FALSE(block.object_frame_index(2));
  EXPECT_FALSE(block.object_text(7));
  // Removes /2 under the first object's /1. The frame list beside it and the third object's /1 5
  // must survive.
  block.strip_layout_caches();
  EXPECT_EQ(text_of(block.serialize()),
            " /0 << /1 << /0 [ ] >> /8 << /0 [ ] >> >> /1 << /1 [ << /0 << /0 (\xFE\xFF\x00H\x00i) >> /1 << /0 [ << "s
            "/0 2 >> ] >> >> << /1 << /0 [ << /0 -1 >> ] >> >> << /1 << /0 [ << /0 x >> ] /1 5 >> >> ] >>");

  TextEngineBlock fonts = TextEngineBlock::from_template();
  EXPECT_EQ(fonts.font_index("MyriadPro-Regular"), 1);
  EXPECT_EQ(fonts.font_index("Arial"), 2);
  EXPECT_EQ(fonts.font_index("Arial"), 2);
  // Names are compared with case, so this is a new font and not the entry at 2.
  EXPECT_EQ(fonts.font_index("arial"), 3);
  // Strings are stored as UTF-16BE after the bytes FE FF. The literal is broken before each A or a
  // because a hex escape would otherwise take that letter as another digit.
  EXPECT_EQ(node_text(*fonts.root.at_path({"0", "1", "0", "2"})),
            " << /0 << /99 /CoolTypeFont /0 << /0 (\xFE\xFF\x00"s "A\x00r\x00i\x00"s "a\x00l) /2 1 >> >> >>"s);

  // With no lists to extend, font_index falls back to 1 and append_object returns 0 while the tree
  // stays empty. A returned 0 therefore does not prove that an object was added.
  TextEngineBlock no_fonts;
  no_fonts.root = engine_dict();
  EXPECT_EQ(no_fonts.font_index("Arial"), 1);
  EXPECT_EQ(no_fonts.append_object(hi_inputs()), 0u);
  EXPECT_EQ(text_of(no_fonts.serialize()), " ");
}

TEST(TextEngineBlock, AppendObjectAuthorsTextRunsAndFrame) {
  TextEngineBlock block = TextEngineBlock::from_template();
  EXPECT_EQ(block.append_object(hi_inputs()), 0u);
  EXPECT_EQ(block.object_count(), 1u);
  EXPECT_EQ(block.frames()->items.size(), 1u);
  EXPECT_EQ(block.object_text(0), "Hi\r");
  EXPECT_EQ(block.object_frame_index(0), 0u);
  const EngineNode& object = block.objects()->items[0];
  // A path step is a key in a dictionary and an index in a list. This one goes through /0 /5 /0 to
  // the first paragraph run and its length; /6 in place of /5 leads to the style runs.
  EXPECT_EQ(object.at_path({"0", "5", "0", "0", "1"})->integer(), 3);
  EXPECT_EQ(object.at_path({"1", "1", "0", "0", "1"})->integer(), 3);
  const EngineNode* style = object.at_path({"0", "6", "0", "0", "0", "0", "6"});
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->find("0")->integer(), 2);  // "Arial" appended after the template's two
  EXPECT_EQ(style->find("1")->text, "36.0");
  EXPECT_EQ(style->find("4")->text, "true");
  // Leading is automatic here, so the stored value is computed: 36 x 1.2 = 43.2.
  EXPECT_EQ(style->find("5")->text, "43.2");
  EXPECT_EQ(node_text(*block.frames()->items[0].at_path({"0"})),
            " << /2 << /6 [ -1.0 -1.0 ] /11 << /4 -1 /18 -1.0 /22 .025 >> >> >>");
  // The 0 in the /0 list is the frame's index in the document's frame list, the value
  // object_frame_index reads.
  EXPECT_EQ(node_text(*object.at_path({"1"})),
            " << /4 << /0 7 /1 11 /2 0 /3 (\xFE\xFF\x00P\x00h\x00o\x00t\x00o\x00s\x00h\x00o\x00p) >> /5 0 /0 [ << /0 0 >> ] "s
            "/1 << /0 [ << /0 << /1 1 >> /1 3 >> ] >> >>");
  // Serialized and parsed again, the block is unchanged.
  const auto again = TextEngineBlock::parse(block.serialize());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->serialize(), block.serialize());
}

TEST(TextEngineBlock, PiecesLeadingAndPaint) {
  TextEngineInputs inputs;
  inputs.engine_text = "abcdef\r";  // 7 units
  // The lengths 3 and 2 cover 5 of the 7 units, so the last paragraph run has to grow from 2 to 4.
  inputs.paragraph_runs.resize(2);
  inputs.paragraph_runs[0].length = 3;
  inputs.paragraph_runs[0].auto_leading = 1.5;
  inputs.paragraph_runs[1].length = 2;
  inputs.paragraph_runs[1].auto_leading = 12;  // unusable: 1.2
  inputs.paragraph_runs[1].direction = "RTL";
  // Of the lengths 3, 0 and 9, the empty run is dropped and the last is cut to the 4 units left.
  // Two runs are written, and index 1 below is the third input.
  inputs.style_runs.resize(3);
  inputs.style_runs[0].length = 3;
  inputs.style_runs[0].font_size = 10;
  inputs.style_runs[0].color = {255, 128, 0};
  inputs.style_runs[1].length = 0;
  inputs.style_runs[2].length = 9;
  inputs.style_runs[2].font_size = 10;
  inputs.style_runs[2].leading = 30;
  inputs.style_runs[2].tracking = -12.5;
  inputs.style_runs[2].horizontal_scale = 0;
  // Names pair with style_runs by index, so dropping the empty run must drop its name too, without
  // shifting "Third" onto another run.
  inputs.font_names = {"First", "Zero", "Third"};
  TextEngineBlock block = TextEngineBlock::from_template();
  block.append_object(inputs);
  const EngineNode& object = block.objects()->items[0];
  EXPECT_EQ(object.at_path({"0", "5", "0", "1", "1"})->integer(), 4);  // grown to the end
  EXPECT_EQ(object.at_path({"0", "5", "0", "1", "0", "0", "5", "7"})->text, "1.2");
  EXPECT_EQ(object.at_path({"0", "5", "0", "1", "0", "0", "5", "33"})->text, "0");
  EXPECT_EQ(object.at_path({"0", "6", "0", "1", "1"})->integer(), 4);  // 9 cut to what is left
  const EngineNode* first = object.at_path({"0", "6", "0", "0", "0", "0", "6"});
  const EngineNode* second = object.at_path({"0", "6", "0", "1", "0", "0", "6"});
  EXPECT_EQ(first->find("5")->text, "15.0");  // automatic: 1.5 x 10
  // Alpha comes first, then the channels divided by 255: 128 / 255 = .50196. Fractions are written
  // to five decimals without a leading zero.
  EXPECT_EQ(node_text(*first->find("53")->at_path({"0", "1"})), " [ 1.0 1.0 .50196 0.0 ]");
  EXPECT_EQ(second->find("4")->text, "false");
  EXPECT_EQ(second->find("5")->text, "30.0");
  // A horizontal scale of 0 is unusable and is written as 1.0.
  EXPECT_EQ(second->find("6")->text, "1.0");
  // Tracking is written as an integer, with halves rounded away from zero: -12.5 becomes -13.
  EXPECT_EQ(second->find("8")->text, "-13");
  EXPECT_EQ(block.font_index("First"), 2);
  EXPECT_EQ(block.font_index("Third"), 3);
  EXPECT_EQ(block.root.at_path({"0", "1", "0"})->items.size(), 4u);  // "Zero" was never used
}

TEST(TextEngineBlock, SetObjectReusesOrAppends) {
  TextEngineBlock block = TextEngineBlock::from_template();
  for (int i = 0; i < 3; ++i) block.append_object(hi_inputs());
  // Index 7 is past the three objects, so the call appends and returns the new index, 3, along
  // with a frame of its own.
  EXPECT_EQ(block.set_object(7, hi_inputs()), 3u);
  EXPECT_EQ(block.frames()->items.size(), 4u);

  TextEngineInputs box = hi_inputs();
  box.box_text = true;
  box.vertical = true;
  box.box_width = 200;
  box.box_height = 0.5;
  EXPECT_EQ(block.set_object(1, box), 1u);
  EXPECT_EQ(block.frames()->items.size(), 4u);
  // The outline lists each corner of the box four times, from the origin through (200, 0) and
  // (200, 1) to (0, 1). The height of 0.5 has become 1.0. The old point frame is replaced in
  // place, so the count stays at 4.
  EXPECT_EQ(node_text(*block.frames()->items[1].at_path({"0"})),
            " << /1 << /0 [ 0.0 0.0 0.0 0.0 0.0 0.0 0.0 0.0 200.0 0.0 200.0 0.0 200.0 0.0 200.0 0.0 200.0 1.0 "
            "200.0 1.0 200.0 1.0 200.0 1.0 0.0 1.0 0.0 1.0 0.0 1.0 0.0 1.0 ] >> /2 << /0 1 /1 2 /6 [ -2.0 -2.0 ] "
            "/10 << /0 2 /1 0.0 >> /11 << /4 -2 /18 -2.0 /22 .025 >> >> >>");

  // An object naming a frame that does not exist gets a new one.
  block.objects()->items[2].at_path({"1", "0", "0"})->set("0", engine_integer(9));
  // The object keeps its slot, while its reference changes from the missing frame 9 to the frame
  // just appended at 4.
  EXPECT_EQ(block.set_object(2, hi_inputs()), 2u);
  EXPECT_EQ(block.frames()->items.size(), 5u);
  EXPECT_EQ(block.object_frame_index(2), 4u);
}

TEST(TextEngineBlock, VerticalTextWithRotatedRunsSetsTheDirectionMode) {
  TextEngineInputs inputs = hi_inputs();
  inputs.vertical = true;
  TextEngineBlock block = TextEngineBlock::from_template();
  block.append_object(inputs);
  // Added after the first append, so the two objects differ only in this run, which covers all 3
  // units. Its baseline direction of 2 turns the mode from 1 into 4.
  inputs.style_runs.resize(1);
  inputs.style_runs[0].length = 3;
  inputs.style_runs[0].baseline_direction = 2;
  block.append_object(inputs);
  EXPECT_EQ(block.objects()->items[0].at_path({"0", "10", "0"})->integer(), 1);
  EXPECT_EQ(block.objects()->items[1].at_path({"0", "10", "0"})->integer(), 4);
}

}  // namespace
}  // namespace kestro::psd
