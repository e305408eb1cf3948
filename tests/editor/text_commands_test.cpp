// Tests of the "set_text" command: the text layer it makes, what it writes to PSD, and its
// failures.
#include "editor/text_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "editor/editor_test_support.h"
#include "model/layer_locks.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/document/document_io.h"
#include "psd/text/golden_engine_data.h"
#include "psd/text/text_engine_block.h"
#include "psd/text/type_tool_geometry.h"
#include "render_difference.h"
#include "support/corpus_bytes.h"
#include "support/psd_tools_text.h"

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
  // The origin lies on the first baseline, 36 below the top of the 40 x 30 box.
  std::string expected_engine_data = psd::test::golden_hi_engine_data("0.000000 -36.000000 40.000000 -6.000000");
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
  EXPECT_NE(output.find("TRANSFORM 1.0 0.0 0.0 1.0 5.0 42.0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("BOUNDS 0.0 -36.0 40.0 -6.0\n"), std::string::npos) << output;
  EXPECT_NE(output.find("BOX 40.0 30\n"), std::string::npos) << output;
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
  // No face of sans-serif is known: the bold is faux.
  EXPECT_EQ(meta(layer, "kestro.text.runs"), "v4\n0\t3\t36.5\t1\t0\t#ff8000\tsans-serif\tauto\t0\t1\t1\t1");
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

// The document written to DAZO_BINARY_DIR/text_commands/<name>.psd; its path.
std::string saved_text_file(Editor& editor, const std::string& name) {
  const std::filesystem::path directory = std::filesystem::path(DAZO_BINARY_DIR) / "text_commands";
  std::filesystem::create_directories(directory);
  const std::vector<std::uint8_t> bytes = written_psd(editor);
  const std::filesystem::path path = directory / (name + ".psd");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path.string();
}

// The "text" objects of the text layers the snapshot of the file reports, bottom first.
std::vector<json> reopened_texts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  DazoEditor* handle = dazo_editor_open_psd(bytes.data(), bytes.size());
  EXPECT_NE(handle, nullptr) << dazo_editor_last_error();
  if (handle == nullptr) return {};
  char* text = dazo_editor_snapshot(handle);
  const json snapshot = json::parse(text);
  dazo_editor_free(text);
  dazo_editor_close(handle);
  std::vector<json> out;
  for (const json& layer : snapshot.at("layers")) {
    if (layer.at("type") == "text") out.push_back(layer.at("text"));
  }
  return out;
}

json snapshot_text_of(Editor& editor, std::uint64_t id) {
  char* text = dazo_editor_snapshot(text_handle_of(editor));
  const json snapshot = json::parse(text);
  dazo_editor_free(text);
  for (const json& layer : snapshot.at("layers")) {
    if (layer.at("id") == std::to_string(id)) return layer.at("text");
  }
  return nullptr;
}

// "bold" and "italic" reach the file as the face the layer's text was read with when it is
// known, and as faux bold and italic for what that face lacks; psd-tools reads them, and the
// snapshot reports them before and after the file is opened again.
TEST(TextCommands, BoldAndItalicAreWrittenAsKnownFacesOrFaux) {
  const std::string faces =
      "v8\n0\t1\t36\t0\t0\t#000000\tArial\tauto\t0\t1\t1\t0\t\t0\t0\tArialMT\n"
      "1\t1\t36\t1\t0\t#000000\tArial\tauto\t0\t1\t1\t0\t\t0\t0\tArial-BoldMT";
  const std::string bold_face_only = "v8\n0\t2\t36\t1\t0\t#000000\tArial\tauto\t0\t1\t1\t0\t\t0\t0\tArial-BoldMT";
  const struct {
    const char* name;
    std::string runs;  // the layer's runs before the command; empty: a plain layer
    const char* family;  // null: the default
    bool bold;
    bool italic;
    std::string font;  // what psd-tools reads
    bool faux_bold;
    bool faux_italic;
  } cases[] = {
      {"regular_face", faces, "Arial", false, false, "ArialMT", false, false},
      {"bold_face", faces, "Arial", true, false, "Arial-BoldMT", false, false},
      {"bold_face_faux_italic", faces, "Arial", true, true, "Arial-BoldMT", false, true},
      {"regular_face_faux_italic", faces, "Arial", false, true, "ArialMT", false, true},
      {"bold_face_is_not_drawn_regular", bold_face_only, "Arial", false, false, "Arial", false, false},
      {"other_family_faux_bold", faces, "Times New Roman", true, false, "Times New Roman", true, false},
      {"default_family_faux_both", "", nullptr, true, true, "sans-serif", true, true},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(60, 40);
    Layer& base = editor->current.document.layers().front();
    if (!c.runs.empty()) {
      base.metadata()["kestro.text"] = "Hi";
      base.metadata()["kestro.text.runs"] = c.runs;
    }
    json command = {{"op", "set_text"}, {"layerId", base.id()}, {"text", "Hi"}, {"bold", c.bold}, {"italic", c.italic}};
    if (c.family != nullptr) command["fontFamily"] = c.family;
    ASSERT_EQ(set_text(*editor, command), "");
    const json reported = snapshot_text_of(*editor, base.id());
    EXPECT_EQ(reported.at("bold"), c.bold);
    EXPECT_EQ(reported.at("italic"), c.italic);
    paths.push_back(saved_text_file(*editor, c.name));
    const std::vector<json> reopened = reopened_texts(paths.back());
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened[0].at("fontFamily"), c.family != nullptr ? c.family : "sans-serif");
    EXPECT_EQ(reopened[0].at("bold"), c.bold);
    EXPECT_EQ(reopened[0].at("italic"), c.italic);
  }
  const auto peers = test::psd_tools_text_layers_of(paths);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto peer = peers.find(paths[i]);
    ASSERT_NE(peer, peers.end());
    ASSERT_EQ(peer->second.size(), 1u);
    ASSERT_EQ(peer->second[0].runs.size(), 1u);
    const test::PsdToolsTextRun& run = peer->second[0].runs[0];
    EXPECT_EQ(run.font_in_effect, cases[i].font);
    EXPECT_EQ(run.faux_bold, cases[i].faux_bold);
    EXPECT_EQ(run.faux_italic, cases[i].faux_italic);
  }
}

// Each line break the host sends ("\r\n", "\n" or "\r") is one paragraph break in the layer
// text, in the file psd-tools reads and in the document opened again; a text of line breaks
// only stays a text layer.
TEST(TextCommands, EachLineBreakIsOneParagraphBreak) {
  const struct {
    const char* name;
    const char* sent;
    const char* layer_text;
    const char* peer_text;  // CR line breaks
  } cases[] = {
      {"crlf", "one\r\ntwo", "one\ntwo", "one\rtwo"},
      {"lf", "one\ntwo", "one\ntwo", "one\rtwo"},
      {"cr", "one\rtwo", "one\ntwo", "one\rtwo"},
      {"lone_break", "\n", "\n", "\r"},
      {"two_crlf", "\r\n\r\n", "\n\n", "\r\r"},
      {"closing_crlf", "end\r\n", "end\n", "end\r"},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(60, 40);
    ASSERT_EQ(set_text(*editor, {{"op", "set_text"}, {"text", c.sent}}), "");
    EXPECT_EQ(meta(text_active_layer(*editor), "kestro.text"), c.layer_text);
    paths.push_back(saved_text_file(*editor, std::string("breaks_") + c.name));
    const std::vector<json> reopened = reopened_texts(paths.back());
    ASSERT_EQ(reopened.size(), 1u);
    EXPECT_EQ(reopened[0].at("text"), c.layer_text);
  }
  const auto peers = test::psd_tools_text_layers_of(paths);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto peer = peers.find(paths[i]);
    ASSERT_NE(peer, peers.end());
    ASSERT_EQ(peer->second.size(), 1u);
    EXPECT_EQ(peer->second[0].text, cases[i].peer_text);
    // The runs cover the text and its closing CR.
    int covered = 0;
    for (const test::PsdToolsTextRun& run : peer->second[0].runs) covered += run.length;
    EXPECT_EQ(covered, static_cast<int>(std::string(cases[i].peer_text).size()) + 1);
  }
}

// The host draws the glyphs, so it sends the whole model it drew: on an existing text layer
// a member left out takes its default, as on a new layer, not the layer's present value;
// only the position and the name stay the layer's.
TEST(TextCommands, MembersLeftOutTakeTheirDefaultsOnAnExistingLayer) {
  auto editor = new_canvas_editor(120, 80);
  ASSERT_EQ(set_text(*editor, {{"op", "set_text"}, {"text", "styled"}, {"name", "Title"}, {"fontFamily", "Arial"},
                               {"fontSize", 20}, {"color", "#12ab34"}, {"bold", true}, {"italic", true},
                               {"alignment", 2}, {"autoLeading", 2}, {"baseline", 15}, {"textWidth", 90},
                               {"x", 7}, {"y", 9}}),
            "");
  const std::uint64_t id = *editor->current.document.active_layer_id();
  ASSERT_EQ(set_text(*editor, {{"op", "set_text"}, {"layerId", std::to_string(id)}, {"text", "plain"}}, 30, 20), "");
  // The same command on a new layer is the reference.
  ASSERT_EQ(set_text(*editor, {{"op", "set_text"}, {"text", "plain"}}, 30, 20), "");
  const std::uint64_t fresh = *editor->current.document.active_layer_id();
  ASSERT_NE(fresh, id);
  const json edited = snapshot_text_of(*editor, id);
  EXPECT_EQ(edited, snapshot_text_of(*editor, fresh));
  EXPECT_EQ(edited, (json{{"alignment", 0}, {"autoLeading", 1.2}, {"baseline", 36.0}, {"bold", false},
                          {"color", "#000000"}, {"fontFamily", "sans-serif"},
                          {"fontSize", 36.0}, {"imported", false}, {"italic", false}, {"text", "plain"},
                          {"textWidth", 30.0}}));
  const Layer& layer = *editor->current.document.find_layer(id);
  const Layer& reference = *editor->current.document.find_layer(fresh);
  for (const char* key : {"kestro.text.runs", "kestro.text.paragraph_runs", "kestro.text.html",
                          "kestro.text.auto_leading", "kestro.text.box_width"}) {
    EXPECT_EQ(meta(layer, key), meta(reference, key)) << key;
  }
  EXPECT_EQ(meta(layer, "kestro.text.paragraph_runs"), "v1\n0\t5\tleft");
  EXPECT_EQ(meta(layer, "kestro.text.transform"), "1 0 0 1 7 9");
  EXPECT_EQ(layer.bounds(), (Rect{7, 9, 30, 20}));
  EXPECT_EQ(layer.name(), "Title");
}

// A file whose text-engine block has an object list that is not a list: the text edit is
// taken, but the save fails with a message instead of writing the file without the text,
// and succeeds again once the edit is undone.
TEST(TextCommands, ATextEngineBlockWithoutAnObjectListFailsTheSave) {
  Document document(20, 20, PixelFormat::rgba8());
  document.add_layer(Layer(1, "base", PixelBuffer(20, 20, PixelFormat::rgba8())));
  const std::string block = " /0 << /1 << /0 [ ] >> /8 << /0 [ ] >> >> /1 << /1 << /0 1 >> >>";
  document.metadata().psd_blocks.push_back(UnknownPsdBlock{"Txt2", {block.begin(), block.end()}});
  const std::vector<std::uint8_t> file = psd::DocumentIo::write_layered_rgb8(document, {});
  DazoEditor* handle = dazo_editor_open_psd(file.data(), file.size());
  ASSERT_NE(handle, nullptr) << dazo_editor_last_error();
  const std::vector<std::uint8_t> rgba = rendered_text(10, 10);
  ASSERT_EQ(dazo_editor_put_pixels(handle, R"({"op":"set_text","text":"Hi"})", rgba.data(), 10, 10, 40), 1)
      << dazo_editor_last_error();
  std::size_t length = 0;
  EXPECT_EQ(dazo_editor_write_psd(handle, 0, &length), nullptr);
  EXPECT_EQ(std::string(dazo_editor_last_error()),
            "The document's text-engine data (\"Txt2\") has a text-object list that is not a list, so the text "
            "of layer \"文字\" cannot be written");
  ASSERT_EQ(dazo_editor_dispatch(handle, R"({"op":"undo"})"), 1);
  std::uint8_t* saved = dazo_editor_write_psd(handle, 0, &length);
  EXPECT_NE(saved, nullptr) << dazo_editor_last_error();
  dazo_editor_free(saved);
  dazo_editor_close(handle);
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
      {"alignment out of range", {{"op", "set_text"}, {"text", "a"}, {"alignment", 6.6}}, "参数超出范围：alignment"},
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

// The snapshot's text object holds the paragraph's alignment and automatic leading as
// "set_text" takes them, so that a host sending back the model it drew keeps them: the
// centred text of clip-adjustment.psd (leading 1.75), edited with the snapshot's model, is
// still centred with leading 1.75 once saved and opened again, and psd-tools reads it centred.
TEST(TextCommands, TheSnapshotGivesTheParagraphModelSetTextTakes) {
  test::HostEditor host(test::corpus_bytes("psd-tools/clip-adjustment.psd"));
  ASSERT_TRUE(host.is_open()) << host.open_error();
  const json layers = json::parse(host.snapshot())["layers"];
  const auto text_layer = std::find_if(layers.begin(), layers.end(), [](const json& l) { return l["type"] == "text"; });
  ASSERT_NE(text_layer, layers.end());
  json model = (*text_layer)["text"];
  EXPECT_EQ(model["alignment"], 2);
  EXPECT_EQ(model["autoLeading"], 1.75);

  json command = model;
  command.erase("imported");
  command["op"] = "set_text";
  command["layerId"] = (*text_layer)["id"];
  command["text"] = "ab";
  const std::vector<std::uint8_t> glyphs = rendered_text(12, 10);
  ASSERT_EQ(host.put(command.dump(), glyphs, 12, 10), "");
  const std::string path = saved_text_file(host.editor(), "centred_model");
  const std::vector<json> reopened = reopened_texts(path);
  ASSERT_EQ(reopened.size(), 1u);
  EXPECT_EQ(reopened[0]["alignment"], 2);
  EXPECT_EQ(reopened[0]["autoLeading"], 1.75);
  const auto peers = test::psd_tools_text_layers_of({path});
  ASSERT_EQ(peers.count(path), 1u);
  ASSERT_EQ(peers.at(path).size(), 1u);
  EXPECT_EQ(peers.at(path)[0].justification, 2);

  // Each alignment "set_text" takes (the justified ones too), and paragraphs read from a file.
  const struct {
    const char* paragraph_runs;  // null: set by the command
    double sent;
    int alignment;
    double auto_leading;
  } cases[] = {
      {nullptr, 0, 0, 0.5},
      {nullptr, 1, 1, 2.5},
      {nullptr, 2, 2, 5.0},
      {nullptr, 3, 3, 1.2},
      {nullptr, 4, 4, 1.2},
      {nullptr, 5, 5, 1.2},
      {nullptr, 5.6, 6, 1.2},
      {"v3\n0\t2\tjustify\t0\t0\t0\t0\t0\t1.5", 0, 3, 1.5},
      {"v3\n0\t2\tjustify-all\t0\t0\t0\t0\t0\t1.5", 0, 6, 1.5},
      {"v3\n0\t2\tright\t0\t0\t0\t0\t0\t9", 1, 1, 5.0},  // a factor beyond the command's range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.paragraph_runs ? c.paragraph_runs : "sent ") + std::to_string(c.sent));
    auto editor = new_canvas_editor(60, 40);
    ASSERT_EQ(set_text(*editor, {{"op", "set_text"}, {"text", "ab"}, {"alignment", c.sent},
                                 {"autoLeading", c.auto_leading}}),
              "");
    Layer& layer = editor->current.document.layers().back();
    if (c.paragraph_runs != nullptr) {
      layer.metadata()["kestro.text.paragraph_runs"] = c.paragraph_runs;
      layer.metadata()["kestro.text.layout"] = "photoshop";
    }
    const json reported = snapshot_text_of(*editor, layer.id());
    EXPECT_EQ(reported["alignment"], c.alignment);
    EXPECT_EQ(reported["autoLeading"], c.auto_leading);
  }
}

// The justification of the first paragraph of the text object that the file's only text
// layer (a root layer) names in its text-engine block ("Txt2"); -1 when there is none.
long long text_object_justification(const std::vector<std::uint8_t>& file) {
  const Document document = psd::DocumentIo::read(file, {});
  const auto text = std::find_if(document.layers().begin(), document.layers().end(),
                                 [](const Layer& layer) { return layer.metadata().count("kestro.psd.text.index") != 0; });
  if (text == document.layers().end()) return -1;
  const std::size_t index = std::stoul(meta(*text, "kestro.psd.text.index"));
  for (const UnknownPsdBlock& block : document.metadata().psd_blocks) {
    if (block.key != "Txt2") continue;
    const std::optional<psd::TextEngineBlock> engine = psd::TextEngineBlock::parse(block.payload);
    const psd::EngineNode* objects = engine ? engine->objects() : nullptr;
    if (objects == nullptr || index >= objects->items.size()) return -1;
    const psd::EngineNode* value = objects->items[index].at_path({"0", "5", "0", "0", "0", "0", "5", "0"});
    return value != nullptr ? value->integer().value_or(-1) : -1;
  }
  return -1;
}

// A justified paragraph from Photoshop stays justified, in each of its four justified
// settings (clip-adjustment.psd with its centred paragraph's "/Justification 2" made 3..6):
// the snapshot reports the setting, "set_text" given the snapshot's model back writes it
// (psd-tools reads it from the type-tool block, the text-engine block holds it, the file
// reopens with it), and so does a save after moving the layer. A model sent without
// "alignment" makes the paragraph left-aligned, as the reference says.
TEST(TextCommands, AJustifiedParagraphFromPhotoshopStaysJustified) {
  const std::vector<std::uint8_t> original = test::corpus_bytes("psd-tools/clip-adjustment.psd");
  const std::string centred = "/Justification 2";
  const auto at = std::search(original.begin(), original.end(), centred.begin(), centred.end());
  ASSERT_NE(at, original.end());
  ASSERT_EQ(std::search(at + 1, original.end(), centred.begin(), centred.end()), original.end());

  std::vector<std::string> paths;
  std::vector<int> expected;  // psd-tools' justification of each file
  for (const int justification : {3, 4, 5, 6}) {
    SCOPED_TRACE(justification);
    // The same length, so no length field of the file changes.
    std::vector<std::uint8_t> file = original;
    file[std::size_t(at - original.begin()) + centred.size() - 1] = std::uint8_t('0' + justification);
    const std::string name = "justification_" + std::to_string(justification);

    test::HostEditor host(file);
    ASSERT_TRUE(host.is_open()) << host.open_error();
    const json layers = json::parse(host.snapshot())["layers"];
    const auto text_layer = std::find_if(layers.begin(), layers.end(), [](const json& l) { return l["type"] == "text"; });
    ASSERT_NE(text_layer, layers.end());
    json model = (*text_layer)["text"];
    EXPECT_EQ(model["alignment"], justification);

    // Unedited and moved, the layer keeps its paragraph.
    paths.push_back(saved_text_file(host.editor(), name + "_unedited"));
    expected.push_back(justification);
    const json move = {{"op", "move_layer"}, {"layerId", (*text_layer)["id"]}, {"x", 3}, {"y", 2}};
    ASSERT_EQ(host.send(move.dump()), "");
    paths.push_back(saved_text_file(host.editor(), name + "_moved"));
    expected.push_back(justification);
    EXPECT_EQ(reopened_texts(paths.back()).at(0)["alignment"], justification);

    // Edited with the snapshot's model, as the reference tells hosts to send it.
    json command = model;
    command.erase("imported");
    command["op"] = "set_text";
    command["layerId"] = (*text_layer)["id"];
    const std::vector<std::uint8_t> glyphs = rendered_text(12, 10);
    ASSERT_EQ(host.put(command.dump(), glyphs, 12, 10), "");
    EXPECT_EQ(snapshot_text_of(host.editor(), std::stoull((*text_layer)["id"].get<std::string>()))["alignment"],
              justification);
    const std::vector<std::uint8_t> edited = written_psd(host.editor());
    EXPECT_EQ(text_object_justification(edited), justification);
    paths.push_back(saved_text_file(host.editor(), name + "_edited"));
    expected.push_back(justification);
    EXPECT_EQ(reopened_texts(paths.back()).at(0)["alignment"], justification);

    // The model without "alignment": left-aligned.
    command.erase("alignment");
    ASSERT_EQ(host.put(command.dump(), glyphs, 12, 10), "");
    EXPECT_EQ(text_object_justification(written_psd(host.editor())), 0);
    paths.push_back(saved_text_file(host.editor(), name + "_without_alignment"));
    expected.push_back(0);
    EXPECT_EQ(reopened_texts(paths.back()).at(0)["alignment"], 0);
  }

  const auto peers = test::psd_tools_text_layers_of(paths);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    ASSERT_EQ(peers.count(paths[i]), 1u);
    ASSERT_EQ(peers.at(paths[i]).size(), 1u);
    EXPECT_EQ(peers.at(paths[i])[0].justification, expected[i]);
  }
}

// Text that shows nothing (a text without pixels, as a file may hold one: a crop keeps a text's
// pixels, and here carries one that has none) stays nothing once saved and opened again,
// whatever the canvas does next, and keeps its place, wherever the canvas left it before the
// save: the reopened document answers the later commands as the unsaved one does (readers
// stand a placeholder in for a text record without pixels, which the canvas must not meet
// when it later grows or turns; new text without "x" and "y" goes where the layer is).
TEST(TextCommands, TextThatShowsNothingStaysNothingAfterSavingAndOpening) {
  const char* const kWhereItIs = R"({"op":"set_text","layerId":"2","text":"Again"})";
  const struct {
    const char* name;
    int x, y;           // of the text on a 400 x 300 canvas
    const char* crop;
    std::vector<const char*> later;  // each sent to both documents in turn
    std::vector<const char*> before_saving = {};  // after the crop
  } cases[] = {
      {"cut away, turned clockwise, saved", 300, 200, R"({"op":"crop","x":0,"y":0,"width":200,"height":150})",
       {kWhereItIs, R"({"op":"rotate","degrees":30})", kWhereItIs},
       {R"({"op":"rotate","degrees":90})"}},
      {"cut away, turned counter-clockwise, saved", 300, 200,
       R"({"op":"crop","x":0,"y":0,"width":200,"height":150})", {kWhereItIs}, {R"({"op":"rotate","degrees":-90})"}},
      {"cut away, turned by a half, saved", 300, 200, R"({"op":"crop","x":0,"y":0,"width":200,"height":150})",
       {kWhereItIs}, {R"({"op":"rotate","degrees":180})"}},
      {"cut away, turned by an angle, saved", 300, 200, R"({"op":"crop","x":0,"y":0,"width":200,"height":150})",
       {kWhereItIs}, {R"({"op":"rotate","degrees":30})"}},
      {"cut away, moved onto the canvas, turned, saved", 300, 200,
       R"({"op":"crop","x":0,"y":0,"width":200,"height":150})", {kWhereItIs},
       {R"({"op":"move_layer","layerId":"2","x":20,"y":30})", R"({"op":"rotate","degrees":90})"}},
      {"cut away, turned, resized, moved, saved", 300, 200,
       R"({"op":"crop","x":10,"y":10,"width":200,"height":150})", {kWhereItIs},
       {R"({"op":"rotate","degrees":-90})", R"({"op":"resize","width":300,"height":400})",
        R"({"op":"move_layer","layerId":"2","x":-70,"y":500})"}},
      {"cut away to the right, turned", 205, 10, R"({"op":"crop","x":0,"y":0,"width":200,"height":150})",
       {R"({"op":"rotate","degrees":30})"}},
      {"turned by other angles", 205, 10, R"({"op":"crop","x":0,"y":0,"width":200,"height":150})",
       {R"({"op":"rotate","degrees":-60})", R"({"op":"rotate","degrees":135})", R"({"op":"rotate","degrees":90})"}},
      {"grown by a resize, then turned", 205, 10, R"({"op":"crop","x":0,"y":0,"width":200,"height":150})",
       {R"({"op":"resize","width":800,"height":600})", R"({"op":"rotate","degrees":30})"}},
      {"moved onto the canvas", 205, 10, R"({"op":"crop","x":0,"y":0,"width":200,"height":150})",
       {R"({"op":"move_layer","layerId":"2","x":20,"y":20})", R"({"op":"rotate","degrees":30})",
        R"({"op":"flip_layer","layerId":"2"})"}},
      {"cut away to the left and above", -100, -40, R"({"op":"crop","x":0,"y":0,"width":300,"height":200})",
       {R"({"op":"rotate","degrees":45})", R"({"op":"resize","width":600,"height":400})",
        R"({"op":"rotate","degrees":-20})"}},
      {"cut away below", 50, 250, R"({"op":"crop","x":20,"y":0,"width":300,"height":220})",
       {R"({"op":"rotate","degrees":30})", R"({"op":"move_layer","layerId":"2","x":-30,"y":0})",
        R"({"op":"rotate","degrees":180})"}},
      {"given new text where it is", 205, 10, R"({"op":"crop","x":0,"y":0,"width":200,"height":150})",
       {R"({"op":"set_text","layerId":"2","text":"Again"})", R"({"op":"rotate","degrees":30})"}},
  };
  const std::vector<std::uint8_t> glyphs = rendered_text(80, 30);
  // The place and type of every layer, as the snapshot reports them.
  const auto places = [](test::HostEditor& editor) {
    std::vector<json> out;
    const json snapshot = json::parse(editor.snapshot());
    for (const json& layer : snapshot["layers"]) {
      out.push_back({layer["id"], layer["type"], layer["x"], layer["y"], layer["width"], layer["height"]});
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HostEditor host(400, 300);
    ASSERT_EQ(host.send(R"({"op":"fill","color":"#ffffff"})"), "");
    const json text = {{"op", "set_text"}, {"text", "Hello"}, {"x", c.x}, {"y", c.y}};
    ASSERT_EQ(host.put(text.dump(), glyphs, 80, 30), "");
    host.empty_pixels(2);
    ASSERT_EQ(host.send(c.crop), "");
    for (const char* command : c.before_saving) ASSERT_EQ(host.send(command), "") << command;
    test::HostEditor reopened(host.write_psd());
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
    EXPECT_EQ(places(reopened), places(host));
    for (const char* command : c.later) {
      SCOPED_TRACE(command);
      // New text for the layer goes with the host's glyphs.
      const bool with_glyphs = std::string_view(command).find("set_text") != std::string_view::npos;
      const auto apply = [&](test::HostEditor& editor) {
        return with_glyphs ? editor.put(command, glyphs, 80, 30) : editor.send(command);
      };
      EXPECT_EQ(apply(reopened), apply(host));
      EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
      EXPECT_EQ(places(reopened), places(host));
    }
  }
}

// Where each layer stands and what its text object says, as a host reads them from the
// snapshot; text read from a file is imported text whoever wrote it.
std::vector<json> hosted_layers(test::HostEditor& editor) {
  std::vector<json> out;
  const json snapshot = json::parse(editor.snapshot());
  for (const json& layer : snapshot["layers"]) {
    json text = layer["text"];
    if (text.is_object()) text.erase("imported");
    out.push_back({layer["id"], layer["type"], layer["x"], layer["y"], layer["width"], layer["height"], text});
  }
  return out;
}

std::vector<json> hosted_place(test::HostEditor& editor, std::uint64_t id) {
  const json snapshot = json::parse(editor.snapshot());
  for (const json& layer : snapshot["layers"]) {
    if (layer["id"] == std::to_string(id)) return {layer["x"], layer["y"], layer["width"], layer["height"]};
  }
  return {};
}

// A text layer keeps its box and place through a save whatever its pixels hold: all
// transparent (a text of spaces), none (as a file may hold it: cropped, it stands where its
// text is, 300 - 50, 200 - 40) or all of them, half off the canvas after a crop, which keeps a
// text's pixels whole; saved as PSD and PSB and opened, it goes on under turns, resizes, crops
// and new text without "x" and "y" as the unsaved document does.
TEST(TextCommands, TextKeepsItsBoxAndPlaceThroughASaveWhateverItsPixelsHold) {
  const char* const kWhereItIs = R"({"op":"set_text","layerId":"2","text":"Again"})";
  // Not a command: the text left without pixels.
  const char* const kEmptied = "emptied";
  const std::vector<std::uint8_t> transparent(24 * 20 * 4, 0);
  const std::vector<std::uint8_t> half = rendered_text(80, 30);
  const struct {
    const char* name;
    int canvas_width, canvas_height;
    const std::vector<std::uint8_t>* image;
    int width, height, x, y;
    const char* text;
    std::vector<const char*> before_saving;
    std::vector<int> place;  // x, y, width, height before the save
    std::vector<const char*> later;
  } cases[] = {
      {"pixels all transparent", 100, 60, &transparent, 24, 20, 50, 20, "   ", {}, {50, 20, 24, 20},
       {R"({"op":"rotate","degrees":90})", R"({"op":"resize","width":50,"height":30})", kWhereItIs}},
      {"pixels all transparent, resized", 100, 60, &transparent, 24, 20, 50, 20, "   ", {}, {50, 20, 24, 20},
       {R"({"op":"resize","width":50,"height":30})", kWhereItIs}},
      {"emptied, then cropped", 400, 300, &half, 80, 30, 300, 200, "Hello",
       {kEmptied, R"({"op":"crop","x":50,"y":40,"width":150,"height":110})"}, {250, 160, 0, 0},
       {R"({"op":"resize","width":300,"height":220})", R"({"op":"crop","x":10,"y":10,"width":200,"height":150})",
        R"({"op":"rotate","degrees":30})", R"({"op":"move_layer","layerId":"2","x":20})", kWhereItIs}},
      {"its opaque half cropped off the canvas", 400, 300, &half, 80, 30, 100, 50, "Hello",
       {R"({"op":"crop","x":140,"y":0,"width":200,"height":200})"}, {-40, 50, 80, 30},
       {R"({"op":"rotate","degrees":90})", kWhereItIs, R"({"op":"rotate","degrees":-30})"}},
  };
  for (const auto& c : cases) {
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (psb ? ", PSB" : ", PSD"));
      test::HostEditor host(c.canvas_width, c.canvas_height);
      ASSERT_EQ(host.send(R"({"op":"fill","color":"#ffffff"})"), "");
      const json text = {{"op", "set_text"}, {"text", c.text}, {"x", c.x}, {"y", c.y}};
      ASSERT_EQ(host.put(text.dump(), *c.image, c.width, c.height), "");
      for (const char* command : c.before_saving) {
        if (command == kEmptied) {
          host.empty_pixels(2);
        } else {
          ASSERT_EQ(host.send(command), "") << command;
        }
      }
      ASSERT_EQ(hosted_place(host, 2), (std::vector<json>(c.place.begin(), c.place.end())));
      test::HostEditor reopened(host.write_psd(psb));
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(hosted_layers(reopened), hosted_layers(host));
      EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
      for (const char* command : c.later) {
        SCOPED_TRACE(command);
        const bool with_glyphs = std::string_view(command).find("set_text") != std::string_view::npos;
        const auto apply = [&](test::HostEditor& editor) {
          return with_glyphs ? editor.put(command, half, 80, 30) : editor.send(command);
        };
        EXPECT_EQ(apply(reopened), apply(host));
        EXPECT_EQ(hosted_layers(reopened), hosted_layers(host));
        EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
      }
    }
  }
}

// A place that a turn and resizes of the canvas left a hair below a half pixel: the file keeps
// the text's origin moved onto its first baseline, and moving it back on reading lands a hair
// above. The document and the file it saved stand the text alike (at y 16), and new text
// without "x" and "y" draws there in both.
TEST(TextCommands, APlaceAHairFromAHalfPixelRoundsAlikeAfterASave) {
  test::HostEditor host(60, 40);
  ASSERT_EQ(host.send(R"({"op":"fill","color":"#ffffff"})"), "");
  ASSERT_EQ(host.put(R"({"op":"set_text","text":"Hi","x":30,"y":20,"fontSize":31,"baseline":31,"textWidth":11})",
                     rendered_text(11, 34), 11, 34),
            "");
  host.empty_pixels(2);
  ASSERT_EQ(host.send(R"({"op":"crop","x":0,"y":0,"width":20,"height":20})"), "");
  // As a turn by 180 degrees and resizes of a small canvas left it.
  host.document().find_layer(2)->metadata()["kestro.text.transform"] =
      "-2.0705128205128207 0 -0 -2.1249999999999996 19 15.499999999999998";
  ASSERT_EQ(hosted_place(host, 2), (std::vector<json>{19, 16, 0, 0}));
  for (const bool psb : {false, true}) {
    SCOPED_TRACE(psb ? "PSB" : "PSD");
    test::HostEditor reopened(host.write_psd(psb));
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_EQ(hosted_place(reopened, 2), (std::vector<json>{19, 16, 0, 0}));
    ASSERT_EQ(reopened.put(R"({"op":"set_text","layerId":"2","text":"Again"})", rendered_text(8, 6), 8, 6), "");
    EXPECT_EQ(hosted_place(reopened, 2), (std::vector<json>{19, 16, 8, 6}));
  }
}

// The payload of the first type-tool block of a written file, found by its key.
std::size_t type_tool_payload_at(const std::vector<std::uint8_t>& file) {
  const std::string key = "8BIMTySh";
  const auto found = std::search(file.begin(), file.end(), key.begin(), key.end());
  EXPECT_NE(found, file.end());
  return std::size_t(found - file.begin()) + key.size() + 4;
}

void put_f64(std::vector<std::uint8_t>& bytes, std::size_t at, double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes[at + i] = std::uint8_t(bits >> (56 - 8 * i));
}

// A text without pixels stands where its type-tool block's transform puts it; a file whose
// transform puts it beyond what commands accept opens with the text at the nearest place
// they do, and a warning, and "set_text" without "x" and "y" draws there. An origin 2^31 or
// more out is no place: the transform is damaged, and the text opens where its record stands
// (the writer parked it at (250, 160)), with the warning that names the layer. The block's
// trailing bounds are no place: set to the whole 32-bit range they change nothing.
TEST(TextCommands, AStoredPlaceBeyondReachOpensWithinIt) {
  const std::string moved =
      "1 text layer that shows nothing was stored at a place beyond the editable range; it was moved to the "
      "nearest place within it.";
  const std::string damaged =
      "文字图层“文字”的变换数据已损坏；文字已不旋转、不缩放地放在图层记录的位置（超出编辑范围时放在范围内最近处）。";
  const struct {
    const char* name;
    double tx, ty;  // the block's translation; NaN: left as written
    bool damaged_tail;
    std::vector<json> place;
    std::string warning;  // none: empty
  } cases[] = {
      {"as written", std::nan(""), std::nan(""), false, {250, 160, 0, 0}, ""},
      {"trailing bounds over the whole range", std::nan(""), std::nan(""), true, {250, 160, 0, 0}, ""},
      // The origin lies on the first baseline, 36 below the box's corner.
      {"beyond the right and the bottom", 1e9, 1e9, true, {60000, 60000, 0, 0}, moved},
      {"beyond the left", -70000, 100, false, {-60000, 64, 0, 0}, moved},
      {"beyond every number", -1e308, 1e308, false, {250, 160, 0, 0}, damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HostEditor host(400, 300);
    ASSERT_EQ(host.put(R"({"op":"set_text","text":"Hello","x":300,"y":200})", rendered_text(80, 30), 80, 30), "");
    host.empty_pixels(2);
    ASSERT_EQ(host.send(R"({"op":"crop","x":50,"y":40,"width":150,"height":110})"), "");
    std::vector<std::uint8_t> file = host.write_psd();
    const std::size_t payload = type_tool_payload_at(file);
    const std::size_t length = (std::size_t(file[payload - 4]) << 24) | (std::size_t(file[payload - 3]) << 16) |
                               (std::size_t(file[payload - 2]) << 8) | file[payload - 1];
    if (!std::isnan(c.tx)) put_f64(file, payload + 2 + 4 * 8, c.tx);
    if (!std::isnan(c.ty)) put_f64(file, payload + 2 + 5 * 8, c.ty);
    if (c.damaged_tail) {
      for (std::size_t i = 0; i < 4; ++i) {
        file[payload + length - 16 + i] = i == 0 ? 0x80 : 0x00;  // left -2^31
        file[payload + length - 12 + i] = i == 0 ? 0x80 : 0x00;  // top
        file[payload + length - 8 + i] = i == 0 ? 0x7F : 0xFF;   // right 2^31 - 1
        file[payload + length - 4 + i] = i == 0 ? 0x7F : 0xFF;   // bottom
      }
    }
    test::HostEditor reopened(file);
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_EQ(hosted_place(reopened, 2), c.place);
    const json warnings = json::parse(reopened.snapshot())["warnings"];
    for (const std::string& warning : {moved, damaged}) {
      EXPECT_EQ(std::count(warnings.begin(), warnings.end(), warning), warning == c.warning ? 1 : 0)
          << warnings.dump();
    }
    ASSERT_EQ(reopened.put(R"({"op":"set_text","layerId":"2","text":"Again"})", rendered_text(80, 30), 80, 30), "");
    EXPECT_EQ(hosted_place(reopened, 2), (std::vector<json>{c.place[0], c.place[1], 80, 30}));
  }
}

// The text object reads back member by member from a saved file (PSD and PSB): a first
// baseline sent, or the font size it defaults to, and a box width with a fraction.
TEST(TextCommands, TheTextModelReadsBackMemberByMember) {
  const std::vector<json> sent = {
      {{"baseline", 33}, {"textWidth", 100.6}},
      {{"baseline", 0}, {"fontSize", 24}, {"alignment", 2}},
      {{"fontSize", 24}, {"textWidth", 7.25}},
  };
  std::vector<std::vector<std::uint8_t>> files;
  for (const json& members : sent) {
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(members.dump() + (psb ? ", PSB" : ", PSD"));
      test::HostEditor host(120, 80);
      json command = {{"op", "set_text"}, {"text", "Hello\nthere"}, {"x", 7}, {"y", 9}};
      command.update(members);
      ASSERT_EQ(host.put(command.dump(), rendered_text(80, 30), 80, 30), "");
      const json text = json::parse(host.snapshot())["layers"][1]["text"];
      EXPECT_EQ(text["baseline"], members.value("baseline", members.value("fontSize", 36)));
      EXPECT_EQ(text["textWidth"], members.value("textWidth", 80.0));
      const std::vector<std::uint8_t> file = host.write_psd(psb);
      test::HostEditor reopened(file);
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(hosted_layers(reopened), hosted_layers(host));
      if (!psb) files.push_back(file);
    }
  }
  // The baseline is in the file: the first two differ in nothing else a host sent but it.
  EXPECT_NE(files[0], files[1]);
}

// An imported text reports its own first baseline, which a save keeps: point text's origin lies
// on it, below the top of its bounds (layer_effects.psd's "Bevel": bounds from -53.624153) or,
// in a block without bounds, below the top of its raster (text.psd: origin at 119.722656, raster
// from row 110); box text that another program laid out gives its font size (CJK.psd, 133).
// Vertical point text keeps its width through a turn and a save (text.psd made vertical: 85;
// no command makes text vertical, and the baseline it was read with as horizontal text is not
// one a vertical text keeps: a vertical text read from a file reports its font size).
TEST(TextCommands, ImportedTextReportsItsOwnBaseline) {
  const struct {
    const char* path;
    const char* orientation;  // set on the layer before anything else; null: as read
    double baseline;
    double width;
  } cases[] = {
      {"psd-tools/layer_effects.psd", nullptr, 53.624153, 200},
      {"psd-tools/text.psd", nullptr, 9.722656, 85},
      {"webtoon-psd/CJK.psd", nullptr, 133, 304},
      {"psd-tools/text.psd", "vertical", 9.722656, 85},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + std::string(c.orientation ? " made vertical" : ""));
    test::HostEditor host(test::corpus_bytes(c.path));
    ASSERT_TRUE(host.is_open()) << host.open_error();
    json layer;
    const json read = json::parse(host.snapshot());
    for (const json& l : read["layers"]) {
      if (l["type"] == "text") {
        layer = l;
        break;
      }
    }
    ASSERT_TRUE(layer.is_object());
    const std::uint64_t id = std::stoull(layer["id"].get<std::string>());
    if (c.orientation != nullptr) host.document().find_layer(id)->metadata()["kestro.text.orientation"] = c.orientation;
    const json edited = json::parse(host.snapshot());
    for (const json& l : edited["layers"]) {
      if (l["id"] == std::to_string(id)) layer = l;
    }
    EXPECT_NEAR(layer["text"]["baseline"].get<double>(), c.baseline, 1e-9);
    EXPECT_EQ(layer["text"]["textWidth"].get<double>(), c.width);
    ASSERT_EQ(host.send(R"({"op":"rotate","degrees":90})"), "");
    test::HostEditor reopened(host.write_psd());
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    std::vector<json> want = hosted_layers(host);
    std::vector<json> got = hosted_layers(reopened);
    if (c.orientation != nullptr) {
      for (std::vector<json>* layers : {&want, &got}) (*layers)[1][6].erase("baseline");
    }
    EXPECT_EQ(got, want);
  }
}

// A shape layer turned into text keeps nothing a reader would draw as the shape: note.psd's
// "Shape 2", given text, opens again as text without a shape and renders as it did.
TEST(TextCommands, AShapeTurnedIntoTextIsWrittenAsText) {
  test::HostEditor host(test::corpus_bytes("psd-tools/note.psd"));
  ASSERT_TRUE(host.is_open()) << host.open_error();
  ASSERT_TRUE(host.document().find_layer(3)->vector_shape());
  const std::vector<std::uint8_t> glyphs = rendered_text(40, 30);
  ASSERT_EQ(host.put(R"({"op":"set_text","layerId":"3","text":"Hi","x":10,"y":10})", glyphs, 40, 30), "");
  test::HostEditor reopened(host.write_psd());
  ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
  EXPECT_FALSE(reopened.document().find_layer(3)->vector_shape());
  EXPECT_EQ(meta(*reopened.document().find_layer(3), "kestro.text"), "Hi");
  EXPECT_EQ(test::render_difference(reopened.render(), host.render()), test::RenderDifference{});
}

}  // namespace
}  // namespace kestro
