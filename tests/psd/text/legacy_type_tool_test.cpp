// Tests of the legacy type-tool block reader.
#include "psd/text/legacy_type_tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "psd/codec/big_endian_writer.h"

namespace kestro::psd {
namespace {

// Builds legacy type-tool blocks byte by byte and checks what the reader makes of them. A Block
// describes the faces, styles and lines; payload serialises it in the order the reader expects,
// and read passes the bytes to the reader. Default values form a readable block, so a test changes
// just the fields it is about. The parts are linked by marks: a Line names a Style by its mark,
// and a Style names a Face by its mark.
struct Face {
  std::uint16_t mark = 1;
  std::string font = "";
  std::string family = "Geneva";
  std::string style = "Regular";
  std::uint32_t axes = 0;  // declared; at most 16 are written
};

// Size and leading are plain numbers, while tracking is a fraction that the reader multiplies by
// 1000. A leading of 0 means automatic leading.
struct Style {
  std::uint16_t mark = 1;
  std::uint16_t face = 1;
  double size = 12;
  double tracking = 0;
  double leading = 0;
};

// One style mark serves the whole line, though payload repeats it after each character.
struct Line {
  std::u16string text;
  std::uint16_t style = 1;
  std::uint16_t orientation = 0;
  std::uint16_t alignment = 0;
};

struct Block {
  std::uint16_t version = 1;
  double first_transform_value = 1;
  std::vector<Face> faces{Face{}};
  // Raw bytes placed between the faces and the style count, to move the styles away from their
  // usual position.
  std::vector<std::uint8_t> before_styles;
  std::vector<Style> styles{Style{}};
  std::vector<Line> lines{Line{u"ab"}};
  std::optional<std::uint32_t> character_count;  // the sum of the lines when absent
  // A 16-bit colour space followed by four 16-bit components, ten bytes in total.
  std::vector<std::uint8_t> colour{0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};  // RGB red
  std::uint8_t anti_alias = 1;
};

// Writes a signed 16.16 fixed-point number: 0.0625 becomes 4096. The value must lie below 32768 to
// fit in 32 bits.
void fixed(BigEndianWriter& out, double value) { write_i32(out, static_cast<std::int32_t>(std::lround(value * 65536))); }

// A length byte and then the characters, without padding; the text must not exceed 255 bytes.
void pascal(BigEndianWriter& out, const std::string& text) {
  out.write_u8(static_cast<std::uint8_t>(text.size()));
  out.write_bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The section counts come from the vectors, so they match what is written. The values that can
// disagree with the data are the ones a test sets on purpose, such as axes and character_count.
std::vector<std::uint8_t> payload(const Block& block) {
  BigEndianWriter out;
  out.write_u16(block.version);
  write_f64(out, block.first_transform_value);
  // With the default first value of 1 this gives an unscaled transform that moves by 10 and 20.
  for (const double v : {0.0, 0.0, 1.0, 10.0, 20.0}) write_f64(out, v);
  out.write_u16(6);
  out.write_u16(static_cast<std::uint16_t>(block.faces.size()));
  for (const Face& face : block.faces) {
    out.write_u16(face.mark);
    out.write_u32(0);
    pascal(out, face.font);
    pascal(out, face.family);
    pascal(out, face.style);
    out.write_u16(0);
    out.write_u32(face.axes);
    // The cap lets a test declare four billion axes without writing them, leaving a block whose
    // count runs far past its end.
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(face.axes, 16); ++i) out.write_u32(0);
  }
  out.write_bytes(block.before_styles);
  out.write_u16(static_cast<std::uint16_t>(block.styles.size()));
  for (const Style& style : block.styles) {
    out.write_u16(style.mark);
    out.write_u16(style.face);
    fixed(out, style.size);
    fixed(out, style.tracking);
    fixed(out, 0);
    fixed(out, style.leading);
    fixed(out, 0);
    out.write_u16(0);
  }
  // Counts the characters stored in the lines; the breaks that the reader puts between lines are
  // not included.
  std::uint32_t total = 0;
  for (const Line& line : block.lines) total += static_cast<std::uint32_t>(line.text.size());
  out.write_u16(0);
  out.write_u32(0);
  out.write_u32(block.character_count.value_or(total));
  for (int i = 0; i < 4; ++i) out.write_u32(0);
  out.write_u16(static_cast<std::uint16_t>(block.lines.size()));
  for (const Line& line : block.lines) {
    out.write_u32(static_cast<std::uint32_t>(line.text.size()));
    out.write_u16(line.orientation);
    out.write_u16(line.alignment);
    // Four bytes per character: the UTF-16 unit and the mark of its style.
    for (const char16_t unit : line.text) {
      out.write_u16(unit);
      out.write_u16(line.style);
    }
  }
  out.write_bytes(block.colour);
  out.write_u8(block.anti_alias);
  return out.bytes();
}

const CmykColorConverter kNoTypeToolProfiles;

// An empty result means that the reader rejected the block.
std::optional<LegacyTypeToolInfo> read(const Block& block) {
  return extract_legacy_type_tool(payload(block), kNoTypeToolProfiles);
}

TEST(LegacyTypeTool, ReadsTextRunsAndColour) {
  Block block;
  block.lines = {Line{u"ab", 1, 0, 1}, Line{u"cd", 2, 0, 0xFFFF}};
  block.styles = {Style{1, 1, 0.5, 0.0625, 0}, Style{2, 1, 30, -0.0625, 14}};
  block.faces[0].style = "Bold Italic";
  const auto info = read(block);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->text, "ab\ncd");
  EXPECT_EQ(info->transform, (std::array<double, 6>{1, 0, 0, 1, 10, 20}));
  EXPECT_EQ(info->color, (RgbColor{255, 0, 0}));
  EXPECT_EQ(info->anti_alias, 1);
  EXPECT_FALSE(info->vertical);
  ASSERT_EQ(info->style_runs.size(), 2u);
  // The line break takes the style of the character before it.
  EXPECT_EQ(info->style_runs[0].length, 3);
  // The stored 0.5 comes out as 1.
  EXPECT_EQ(info->style_runs[0].font_size, 1);
  // 0.0625 x 1000 = 62.5, rounded away from zero to 63; the negative value in the second run gives
  // -63 in the same way.
  EXPECT_EQ(info->style_runs[0].tracking, 63);
  EXPECT_TRUE(info->style_runs[0].auto_leading);
  EXPECT_FALSE(info->style_runs[0].leading);
  EXPECT_EQ(info->style_runs[0].font_family, "Geneva");
  EXPECT_EQ(info->style_runs[0].secondary_font_name, "Bold Italic");
  EXPECT_TRUE(info->style_runs[0].bold);
  EXPECT_TRUE(info->style_runs[0].italic);
  EXPECT_EQ(info->style_runs[1].tracking, -63);
  EXPECT_EQ(info->style_runs[1].leading, 14);
  ASSERT_EQ(info->paragraph_runs.size(), 2u);
  EXPECT_EQ(info->paragraph_runs[0].length, 3);
  // Stored alignment 1 becomes justification 2, and 0xFFFF, which is -1 as a signed number,
  // becomes 1.
  EXPECT_EQ(info->paragraph_runs[0].justification, 2);
  EXPECT_EQ(info->paragraph_runs[1].start, 3);
  EXPECT_EQ(info->paragraph_runs[1].length, 2);
  EXPECT_EQ(info->paragraph_runs[1].justification, 1);
  // The info keeps the stored byte, as checked above with 1. This function does the conversion to
  // the newer scale, where 0 stays 0 and the other values tried give 4.
  EXPECT_EQ(legacy_type_tool_anti_alias(0), 0);
  EXPECT_EQ(legacy_type_tool_anti_alias(1), 4);
  EXPECT_EQ(legacy_type_tool_anti_alias(255), 4);
}

TEST(LegacyTypeTool, RunsNeverReachPastTheText) {
  Block single;
  // Here the CR is part of the line's own characters. It is removed from the text, and the run
  // must shrink from 3 to 2 with it.
  single.lines = {Line{u"ab\r"}};
  const auto one = read(single);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->text, "ab");
  ASSERT_EQ(one->paragraph_runs.size(), 1u);
  EXPECT_EQ(one->paragraph_runs[0].length, 2);

  // An empty last line: its CR is removed from the end of the text, and the line before
  // must not keep counting it.
  Block trailing;
  trailing.lines = {Line{u"ab"}, Line{u""}};
  const auto two = read(trailing);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->text, "ab");
  // The empty last line leaves no run of its own.
  ASSERT_EQ(two->paragraph_runs.size(), 1u);
  EXPECT_EQ(two->paragraph_runs[0].length, 2);
  ASSERT_EQ(two->style_runs.size(), 1u);
  EXPECT_EQ(two->style_runs[0].length, 2);
}

TEST(LegacyTypeTool, FaceFallbacksAndAttempts) {
  Block regular;
  regular.faces[0].font = "Geneva-Bold";
  regular.faces[0].style = "Regular";
  const auto named = read(regular);
  ASSERT_TRUE(named);
  EXPECT_EQ(named->style_runs[0].font_family, "Geneva");
  EXPECT_EQ(named->style_runs[0].postscript_name, "Geneva-Bold");  // the face's font name is kept
  // The style "Regular" is not reported as a secondary name. It also decides the weight: the run
  // is not bold although the font name ends in -Bold.
  EXPECT_TRUE(named->style_runs[0].secondary_font_name.empty());
  EXPECT_FALSE(named->style_runs[0].bold);

  Block unmatched;
  unmatched.styles[0].face = 9;  // names no face: only the third attempt reads it
  // Without a family name, both family and weight are derived from the font name.
  unmatched.faces[0].family = "";
  unmatched.faces[0].font = "Futura-Bold";
  const auto third = read(unmatched);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->style_runs[0].font_family, "Futura");
  EXPECT_TRUE(third->style_runs[0].bold);

  Block shifted;
  // Two zero bytes where the style count is expected would read as no styles, so the reader has to
  // find the section further on.
  shifted.before_styles = {0, 0};
  EXPECT_TRUE(read(shifted));

  Block vertical;
  vertical.lines[0].orientation = 1;
  const auto turned = read(vertical);
  ASSERT_TRUE(turned);
  EXPECT_TRUE(turned->vertical);
}

TEST(LegacyTypeTool, MalformedBlocksGiveNothing) {
  // Returns true when the changed block was still read, so EXPECT_FALSE below means that it was
  // rejected.
  const auto broken = [](auto change) {
    Block block;
    change(block);
    return read(block).has_value();
  };
  EXPECT_FALSE(broken([](Block& b) { b.version = 2; }));
  EXPECT_FALSE(broken([](Block& b) { b.first_transform_value = std::numeric_limits<double>::infinity(); }));
  EXPECT_FALSE(broken([](Block& b) { b.faces.clear(); }));
  EXPECT_FALSE(broken([](Block& b) { b.styles[0].size = 0; }));
  // Just above the largest accepted size, 8192.
  EXPECT_FALSE(broken([](Block& b) { b.styles[0].size = 8192.01; }));
  EXPECT_FALSE(broken([](Block& b) { b.styles[0].tracking = 10.5; }));
  EXPECT_FALSE(broken([](Block& b) { b.styles[0].leading = -1; }));
  EXPECT_FALSE(broken([](Block& b) { b.faces[0].axes = 0xFFFFFFFF; }));
  EXPECT_FALSE(broken([](Block& b) { b.lines.clear(); }));
  // The colour breaks off after five of its ten bytes, and the anti-alias byte follows at once.
  EXPECT_FALSE(broken([](Block& b) { b.colour.resize(5); }));
  // Character counts whose byte size wraps in 32 bits: 4 x 0x40000001 is 4 modulo 2^32.
  EXPECT_FALSE(broken([](Block& b) { b.character_count = 0x40000001; }));
  // Declares one character while the default line stores two.
  EXPECT_FALSE(broken([](Block& b) { b.character_count = 1; }));

  const std::vector<std::uint8_t> good = payload(Block{});
  // Cuts the valid block at each length short of the full one, including zero. The last cut lacks
  // just the anti-alias byte, so even that one may not be assumed present.
  for (std::size_t length = 0; length < good.size(); ++length) {
    EXPECT_FALSE(extract_legacy_type_tool({good.data(), length}, kNoTypeToolProfiles)) << length;
  }
}

}  // namespace
}  // namespace kestro::psd
