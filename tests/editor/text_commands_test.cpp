// Tests of the "set_text" command: the text layer it makes, what it writes to PSD, and its
// failures.
#include "editor/text_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "editor/editor_test_support.h"
#include "model/layer_locks.h"
#include "psd/big_endian_reader.h"
#include "psd/descriptor_reader.h"
#include "psd/document_io.h"
#include "psd/text/golden_engine_data.h"
#include "psd/text/type_tool_geometry.h"

namespace kestro {
namespace {

DazoEditor* text_handle_of(Editor& editor) { return reinterpret_cast<DazoEditor*>(&editor); }

// A width x height image whose left half is opaque black.
std::vector<std::uint8_t> rendered_text(int width, int height) {
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width / 2; ++x) rgba[(std::size_t(y) * width + x) * 4 + 3] = 255;
  }
  return rgba;
}

std::string set_text(Editor& editor, const json& command, int width = 40, int height = 30) {
  const std::vector<std::uint8_t> rgba = rendered_text(width, height);
  if (dazo_editor_put_pixels(text_handle_of(editor), command.dump().c_str(), rgba.data(), width, height, width * 4) == 1) {
    return "";
  }
  return dazo_editor_last_error();
}

const Layer& text_active_layer(const Editor& editor) {
  return *editor.current.document.find_layer(*editor.current.document.active_layer_id());
}

std::string meta(const Layer& layer, const std::string& key) {
  const auto it = layer.metadata().find(key);
  return it == layer.metadata().end() ? "<absent>" : it->second;
}

std::vector<std::uint8_t> written_psd(Editor& editor) {
  std::size_t length = 0;
  std::uint8_t* bytes = dazo_editor_write_psd(text_handle_of(editor), 0, &length);
  EXPECT_NE(bytes, nullptr) << dazo_editor_last_error();
  std::vector<std::uint8_t> out(bytes, bytes + length);
  dazo_editor_free(bytes);
  return out;
}

// The payload of the first layer block with the key, found by walking the layer records.
std::vector<std::uint8_t> first_layer_block(const Document& document, const char* key) {
  for (const Layer& layer : document.layers()) {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
      if (block.key == key) return block.payload;
    }
  }
  return {};
}

TEST(TextCommands, SetTextOfHiOnANewCanvasWritesAnEditableTextLayer) {
  auto editor = new_canvas_editor(100, 80);
  ASSERT_EQ(set_text(*editor, {{"op", "set_text"}, {"text", "Hi"}, {"fontFamily", "Arial"}, {"x", 5}, {"y", 6}}), "");
  const Layer& layer = text_active_layer(*editor);
  EXPECT_EQ(layer.name(), "文字");
  EXPECT_EQ(layer.bounds(), (Rect{5, 6, 40, 30}));
  EXPECT_EQ(editor->current.document.layers().size(), 2u);
  const std::map<std::string, std::string> expected = {
      {"kestro.text", "Hi"},
      {"kestro.text.font", "Arial"},
      {"kestro.text.size", "36"},
      {"kestro.text.color", "#000000"},
      {"kestro.text.runs", "v1\n0\t2\t36\t0\t0\t#000000\tArial"},
      {"kestro.text.paragraph_runs", "v1\n0\t2\tleft"},
      {"kestro.text.raster_status", "kestro_raster"},
      {"kestro.text.bold", "false"},
      {"kestro.text.italic", "false"},
      {"kestro.text.first_baseline", "36.000000"},
      {"kestro.text.raster_top", "0"},
      {"kestro.text.auto_leading", "1.200000"},
      {"kestro.text.transform", "1 0 0 1 5 6"},
      {"kestro.text.flow", "box"},
      {"kestro.text.box_width", "40.000000"},
      {"kestro.text.box_height", "30"},
      {"kestro.text.box_baseline_inset", "0"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(meta(layer, key), value) << key;
  EXPECT_NE(meta(layer, "kestro.text.html").find(">Hi</span>"), std::string::npos);
  EXPECT_EQ(editor->current.warnings,
            std::vector<std::string>{"编辑后的文字由本机字体排版生成；Photoshop 重新排版可能因字体或排版引擎产生差异。"});

  const std::vector<std::uint8_t> file = written_psd(*editor);
  const Document reopened = psd::DocumentIo::read(file, {});
  const Layer& text = reopened.layers().back();
  EXPECT_EQ(meta(text, "kestro.text"), "Hi");
  EXPECT_EQ(meta(text, "kestro.psd.text.transform"), "1 0 0 1 5 6");
  EXPECT_EQ(meta(text, "kestro.psd.text.bounds"), "0 0 40 30");
  EXPECT_EQ(meta(text, "kestro.psd.text.index"), "0");
  EXPECT_EQ(meta(text, "kestro.text.flow"), "box");

  const std::vector<std::uint8_t> tysh = first_layer_block(reopened, "TySh");
  ASSERT_FALSE(tysh.empty());
  EXPECT_EQ(tysh.size() % 2, 0u);
  psd::BigEndianReader reader(tysh);
  reader.skip(56);
  const psd::DescriptorObject descriptor = psd::read_descriptor(reader);
  const std::vector<std::uint8_t>& raw = psd::descriptor_value(descriptor, "EngineData")->raw;
  std::string expected_engine_data = psd::test::golden_hi_engine_data("0.000000 0.000000 40.000000 30.000000");
  if (raw.size() == expected_engine_data.size() + 1) expected_engine_data.push_back('\n');
  EXPECT_EQ(std::string(raw.begin(), raw.end()), expected_engine_data);
  bool has_text_engine_block = false;
  for (const UnknownPsdBlock& block : reopened.metadata().psd_blocks) has_text_engine_block |= block.key == "Txt2";
  EXPECT_TRUE(has_text_engine_block);

  // psd-tools reads the same text and transform from the file.
  const std::string path = std::string(DAZO_BINARY_DIR) + "/set_text_hi.psd";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  const std::string command = "/usr/bin/python3 " DAZO_SOURCE_DIR "/tests/psd/text/psdtools_text_layers.py '" + path + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) output += buffer;
  EXPECT_NE(output.find("LAYER 4869\n"), std::string::npos) << output;
  EXPECT_NE(output.find("TRANSFORM 1.0 0.0 0.0 1.0 5.0 6.0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("BOUNDS 0.0 0.0 40.0 30.0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("BOX 40 30\n"), std::string::npos) << output;
}

TEST(TextCommands, ImportedTextIsReplacedWithTheNewModel) {
  auto editor = new_canvas_editor(50, 50);
  Layer& base = editor->current.document.layers().front();
  base.metadata()["kestro.text"] = "old";
  base.metadata()["kestro.text.warp"] = "warpArc Hrzn 50";
  base.metadata()["kestro.psd.text.index"] = "3";
  base.metadata()["kestro.textual"] = "gone too";
  base.metadata()["kestro.other"] = "kept";
  base.unknown_psd_blocks() = {UnknownPsdBlock{"TySh", {1}}, UnknownPsdBlock{"lyid", {2}}, UnknownPsdBlock{"Txt2", {3}},
                               UnknownPsdBlock{"tySh", {4}}, UnknownPsdBlock{"fxrp", {5}}};
  const std::uint64_t id = base.id();
  ASSERT_EQ(set_text(*editor, {{"op", "set_text"}, {"layerId", id}, {"text", "a\xF0\x9F\x98\x80"}, {"fontSize", 36.5},
                               {"color", "#ff8000cc"}, {"bold", true}, {"alignment", 1.6}, {"autoLeading", 2}}),
            "");
  const Layer& layer = *editor->current.document.find_layer(id);
  EXPECT_EQ(meta(layer, "kestro.text.warp"), "<absent>");
  EXPECT_EQ(meta(layer, "kestro.psd.text.index"), "<absent>");
  EXPECT_EQ(meta(layer, "kestro.textual"), "<absent>");
  EXPECT_EQ(meta(layer, "kestro.other"), "kept");
  EXPECT_EQ(meta(layer, "kestro.text.size"), "37");
  EXPECT_EQ(meta(layer, "kestro.text.color"), "#FF8000");
  EXPECT_EQ(meta(layer, "kestro.text.runs"), "v3\n0\t3\t36.5\t1\t0\t#ff8000\tsans-serif\tauto\t0\t1\t1");
  EXPECT_EQ(meta(layer, "kestro.text.paragraph_runs"), "v3\n0\t3\tcenter\t0\t0\t0\t0\t0\t2");
  EXPECT_EQ(meta(layer, "kestro.text.first_baseline"), "36.500000");
  EXPECT_EQ(meta(layer, "kestro.text.transform"), "1 0 0 1 0 0");
  ASSERT_EQ(layer.unknown_psd_blocks().size(), 2u);
  EXPECT_EQ(layer.unknown_psd_blocks()[0].key, "lyid");
  EXPECT_EQ(layer.unknown_psd_blocks()[1].key, "fxrp");
  EXPECT_EQ(layer.bounds(), (Rect{0, 0, 40, 30}));

  // Undo brings the imported layer back as it was; redo the text again.
  test::must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(meta(*editor->current.document.find_layer(id), "kestro.text"), "old");
  test::must(*editor, R"({"op":"redo"})");
  EXPECT_EQ(meta(*editor->current.document.find_layer(id), "kestro.text"), "a\xF0\x9F\x98\x80");
}

TEST(TextCommands, FailuresLeaveTheEditorUnchanged) {
  auto editor = new_canvas_editor(50, 50);
  test::must(*editor, R"({"op":"add_group"})");
  const std::uint64_t group = test::active_id(*editor);
  const std::uint64_t base = editor->current.document.layers().front().id();
  const std::uint64_t revision = editor->current.revision;
  const struct {
    const char* name;
    json command;
    std::string error;
  } cases[] = {
      {"no text", {{"op", "set_text"}}, "文字内容为空或过长。"},
      {"empty text", {{"op", "set_text"}, {"text", ""}}, "文字内容为空或过长。"},
      {"text too long", {{"op", "set_text"}, {"text", std::string(1'000'001, 'a')}}, "文字内容为空或过长。"},
      {"missing layer", {{"op", "set_text"}, {"text", "a"}, {"layerId", 99}}, "文字图层不存在。"},
      {"group target", {{"op", "set_text"}, {"text", "a"}, {"layerId", group}}, "此图层不能直接改成文字。"},
      {"bad colour", {{"op", "set_text"}, {"text", "a"}, {"color", "red"}}, "颜色必须为 #RRGGBB 或 #RRGGBBAA。"},
      {"size out of range", {{"op", "set_text"}, {"text", "a"}, {"fontSize", 0.5}}, "参数超出范围：fontSize"},
      {"baseline out of range", {{"op", "set_text"}, {"text", "a"}, {"baseline", 30001}}, "参数超出范围：baseline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(set_text(*editor, c.command), c.error);
  }
  set_layer_locked(*editor->current.document.find_layer(base), true);
  EXPECT_EQ(set_text(*editor, {{"op", "set_text"}, {"text", "a"}, {"layerId", base}}), "图层像素已锁定。");
  EXPECT_EQ(editor->current.revision, revision);
  EXPECT_EQ(editor->current.document.layers().size(), 2u);

  EXPECT_EQ(set_text(*editor, {{"op", "set_text"}, {"text", std::string(1'000'000, 'a')}}), "");
}

}  // namespace
}  // namespace kestro
