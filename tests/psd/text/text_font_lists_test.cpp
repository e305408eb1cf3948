// The font lists that generated text data carries: every font once, in the order runs first
// use it, and each run pointing at its own font. Checked on the type-tool EngineData of a
// layer and on the objects authored into the document's text-engine block.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/text/text_engine_block.h"
#include "psd/text/text_runs.h"
#include "psd/text/type_tool_writer.h"

namespace kestro::psd {
namespace {

// The EngineData text of a generated type-tool payload.
std::string font_lists_engine_data(const std::vector<std::uint8_t>& payload) {
  BigEndianReader reader(payload);
  reader.read_u16();
  for (int i = 0; i < 6; ++i) read_f64(reader);
  reader.read_u16();
  reader.read_u32();
  const DescriptorObject text = read_descriptor(reader);
  const std::vector<std::uint8_t>& raw = descriptor_value(text, "EngineData")->raw;
  return {raw.begin(), raw.end()};
}

// A UTF-16BE string token's text (ASCII names only).
std::string font_lists_token_text(const std::string& data, std::size_t open) {
  std::string out;
  std::size_t i = open + 3;  // "(", FE, FF
  while (i + 1 < data.size() && data[i] != ')') {
    if (data[i] == '\\') ++i;
    out.push_back(data[i + 1]);
    i += 2;
  }
  return out;
}

// The names of the resource dictionary's font set, in order.
std::vector<std::string> font_lists_font_set(const std::string& data) {
  std::vector<std::string> names;
  const std::size_t set = data.find("/FontSet [");
  const std::size_t end = data.find(']', set);
  for (std::size_t at = data.find("<< /Name (", set); at < end; at = data.find("<< /Name (", at + 1)) {
    names.push_back(font_lists_token_text(data, at + 9));
  }
  return names;
}

// The /Font index of every style run of the run array, in order.
std::vector<int> font_lists_run_fonts(const std::string& data) {
  std::vector<int> fonts;
  const std::size_t runs = data.find("/StyleRun");
  const std::size_t end = data.find("/RunLengthArray", runs);
  for (std::size_t at = data.find("/Font ", runs); at < end; at = data.find("/Font ", at + 1)) {
    fonts.push_back(std::stoi(data.substr(at + 6)));
  }
  return fonts;
}

TEST(TextFontLists, GeneratedEngineDataListsEachFamilyOnceInOrderOfUse) {
  struct Case {
    const char* name;
    std::vector<std::string> families;
    std::vector<int> fonts;  // the expected index of each run's font
  };
  const Case cases[] = {
      {"one family", {"Verdana", "Verdana"}, {1, 1}},
      {"repeats apart", {"Arial", "Times", "Arial", "Verdana", "Times"}, {1, 2, 1, 3, 2}},
      {"repeats together", {"Georgia", "Georgia", "Courier", "Courier", "Georgia"}, {1, 1, 2, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PsdTextStyleRun> runs;
    std::string text;
    for (std::size_t i = 0; i < c.families.size(); ++i) {
      PsdTextStyleRun run;
      run.start = std::int32_t(2 * i);
      run.length = 2;
      run.font_family = c.families[i];
      runs.push_back(run);
      text += "ab";
    }
    Layer layer(1, "text", PixelBuffer(1, 1, PixelFormat::rgba8()));
    layer.metadata()["kestro.text"] = text;
    layer.metadata()["kestro.text.runs"] = serialize_kestro_text_runs(runs);
    const auto payload = photoshop_type_tool_payload_for_layer(layer, Rect{0, 0, 40, 20}, 0);
    ASSERT_TRUE(payload);
    const std::string data = font_lists_engine_data(*payload);

    const std::vector<std::string> set = font_lists_font_set(data);
    const std::set<std::string> distinct_families(c.families.begin(), c.families.end());
    ASSERT_EQ(set.size(), 1 + distinct_families.size());
    EXPECT_EQ(set[0], "AdobeInvisFont");
    EXPECT_EQ(std::set<std::string>(set.begin(), set.end()).size(), set.size()) << "a font twice";
    EXPECT_EQ(font_lists_run_fonts(data), c.fonts);
    // Runs of one family name one font, and runs of different families different fonts.
    std::map<std::string, std::string> font_of_family;
    for (std::size_t i = 0; i < c.families.size(); ++i) {
      const std::string& font = set.at(std::size_t(c.fonts[i]));
      const auto [it, added] = font_of_family.emplace(c.families[i], font);
      EXPECT_EQ(it->second, font);
    }
  }
}

// The document block's font list is extended by the fonts of authored objects, each once;
// the runs of an object refer to them by index.
TEST(TextFontLists, AuthoredObjectsAddEachFontOnce) {
  TextEngineBlock block = TextEngineBlock::from_template();
  TextEngineInputs inputs;
  inputs.engine_text = "abcdefgh\r";  // 9 units
  inputs.style_runs.resize(4);
  for (PsdTextStyleRun& run : inputs.style_runs) run.length = 2;
  inputs.style_runs[3].length = 3;
  inputs.font_names = {"Courier", "MyriadPro-Regular", "Courier", "Georgia"};
  block.append_object(inputs);
  block.append_object(inputs);  // a second object adds nothing new

  const EngineNode* list = block.root.at_path({"0", "1", "0"});
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->items.size(), 4u);  // AdobeInvisFont, MyriadPro-Regular, Courier, Georgia
  const EngineNode& object = block.objects()->items[1];
  std::vector<std::int64_t> fonts;
  for (int i = 0; i < 4; ++i) {
    const EngineNode* sheet =
        object.at_path({"0", "6", "0", std::to_string(i), "0", "0", "6"});
    ASSERT_NE(sheet, nullptr);
    fonts.push_back(sheet->find("0")->integer().value_or(-1));
  }
  EXPECT_EQ(fonts, (std::vector<std::int64_t>{2, 1, 2, 3}));
  EXPECT_EQ(block.font_index("Georgia"), 3);
}

}  // namespace
}  // namespace kestro::psd
