// Tests of opening PSD bytes as an editor and saving an editor's document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <span>

#include "editor/dazo_editor.h"
#include "editor/editor_test_support.h"
#include "editor/pixel_access.h"
#include "editor/psd_documents.h"
#include "psd/corpus_failures.h"
#include "psd/document/document_io.h"
#include "psd/psd_builder.h"
#include "support/corpus_bytes.h"
#include "support/styled_corpus_files.h"

namespace kestro::test {
namespace {

using psd::test::Bytes;
using psd::test::image_data_section;

std::string open_error(const std::uint8_t* data, std::size_t size) {
  DazoEditor* editor = dazo_editor_open_psd(data, size);
  dazo_editor_close(editor);
  return editor == nullptr ? dazo_editor_last_error() : "";
}

Bytes header(std::uint32_t width, std::uint32_t height, std::uint16_t depth = 8,
             std::uint16_t mode = 3, std::uint16_t version = 1) {
  using namespace psd::test;
  return concat({bytes_of("8BPS"), u16be(version), Bytes(6, 0), u16be(3), u32be(height),
                 u32be(width), u16be(depth), u16be(mode)});
}

TEST(PsdDocuments, GateRefusesBeforeAnyReaderRuns) {
  const std::string kSize = "PSD 文件为空、损坏或超过 512 MB 限制。";
  const std::string kCanvas = "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t size;  // passed as the byte count; only the gate looks past the bytes
    std::string error;
  };
  const Bytes ok = header(8000, 8000);
  const Case cases[] = {
      {"25 bytes", Bytes(ok.begin(), ok.begin() + 25), 25, kSize},
      {"over 512 MiB", ok, 536'870'913, kSize},
      {"not a PSD", psd::test::concat({psd::test::bytes_of("GIF8"), Bytes(22, 0)}), 26,
       "文件不是可读取的 PSD/PSB。"},
      {"junk after the signature", psd::test::concat({psd::test::bytes_of("8BPS"), Bytes(22, 0)}),
       26, "文件不是可读取的 PSD/PSB。"},
      {"version 3", header(10, 10, 8, 3, 3), 26, "文件不是可读取的 PSD/PSB。"},
      {"too tall", header(10, 30001), 26, "PSD 尺寸超出当前限制。"},
      {"too many pixels", header(8001, 8000), 26, kCanvas},
      {"zero width", header(0, 5), 26, "PSD 文件的画布宽度或高度为 0，文件已损坏。"},
      {"zero height in a PSB", header(5, 0, 8, 3, 2), 26, "PSD 文件的画布宽度或高度为 0，文件已损坏。"},
      // Through the gate: the reader finds that 26 bytes cannot fill the canvas.
      {"8000 x 8000", ok, 26,
       "PSD image data cannot fill the canvas: 8000 x 8000 pixels in 3 channels need at least "
       "186045 bytes, the file has 26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_error(c.bytes.data(), c.size), c.error);
  }
  EXPECT_EQ(open_error(nullptr, 100), kSize);
}

TEST(PsdDocuments, FilesFarSmallerThanTheSizesTheyClaimAreRefusedAtOnce) {
  using namespace psd::test;
  // 44 KB claiming a 2133 x 30000 canvas: 3 x ceil((63,990,000 - 1024) / 1032) = 186,015
  // bytes is the least its composite takes.
  TestPsd canvas;
  canvas.width = 2133;
  canvas.height = 30000;
  canvas.layer_section = false;
  canvas.image_data = concat({u16be(1), Bytes(44000, 0)});
  const Bytes small = build_psd(canvas);
  EXPECT_EQ(open_error(small.data(), small.size()),
            "PSD image data cannot fill the canvas: 2133 x 30000 pixels in 3 channels need at "
            "least 186015 bytes, the file has " + std::to_string(small.size()));
  // 300 KB, enough for the canvas, whose one layer claims all of it with 3 KB of channels.
  TestLayer layer;
  layer.right = 2133;
  layer.bottom = 30000;
  for (const std::int16_t id : {0, 1, 2}) layer.channels.push_back(TestChannel{id, 2, Bytes(1000, 0), std::nullopt});
  canvas.layer_section = true;
  canvas.layers = {layer};
  canvas.image_data = concat({u16be(1), Bytes(300000, 0)});
  const Bytes claimed = build_psd(canvas);
  const std::string error = open_error(claimed.data(), claimed.size());
  EXPECT_EQ(error.substr(0, error.find(" bytes, ") + 8),
            "PSD layer channel data cannot fill the layers: their sizes need at least 186015 bytes, ");
}

TEST(PsdDocuments, OpenWarnsAboutDepthAndColourMode) {
  psd::test::TestPsd psd;
  psd.depth = 16;
  psd.color_mode = 4;
  psd.channels = 4;
  psd.layer_section = false;
  const Bytes bytes = psd::test::build_psd(psd);
  const std::unique_ptr<Editor> editor = open_psd_editor(bytes.data(), bytes.size());
  const std::vector<std::string>& warnings = editor->current.warnings;
  ASSERT_GE(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "此 PSD 为 16 位，将转换为 8 位进行编辑和保存；原文件不会被自动覆盖。");
  EXPECT_EQ(warnings[1], "此 PSD 不是 RGB 模式，将转换为 RGB 进行编辑和保存；原色彩模式不能完整保留。");
  EXPECT_EQ(warnings[2], "Converted 16-bit color to 8-bit; some precision was lost.");
  EXPECT_EQ(editor->current.revision, 0u);
  EXPECT_EQ(editor->saved_revision, 0u);
  EXPECT_EQ(editor->next_revision, 1u);
  EXPECT_TRUE(editor->undo.empty());
  EXPECT_TRUE(editor->current.document.active_layer_id().has_value());
}

TEST(PsdDocuments, CommandsSurviveSavingAndOpeningAgain) {
  psd::test::TestPsd psd;
  psd.width = psd.height = 4;
  psd.layers = {psd::test::solid_layer(0, 0, 4, 4, {10, 20, 30}, "Back"),
                psd::test::solid_layer(1, 1, 2, 2, {200, 0, 0, 255}, "Top")};
  const Bytes bytes = psd::test::build_psd(psd);
  std::unique_ptr<Editor> editor = open_psd_editor(bytes.data(), bytes.size());
  must(*editor, R"({"op":"rename_layer","name":"Renamed"})");
  must(*editor, R"({"op":"set_opacity","opacity":0.5})");
  must(*editor, R"({"op":"set_visible","visible":false})");
  must(*editor, R"({"op":"add_group"})");

  for (const int psb : {0, 1}) {
    SCOPED_TRACE(psb);
    std::size_t length = 0;
    std::uint8_t* written = dazo_editor_write_psd(reinterpret_cast<DazoEditor*>(editor.get()), psb, &length);
    ASSERT_NE(written, nullptr) << dazo_editor_last_error();
    EXPECT_EQ(written[5], psb ? 2 : 1);
    DazoEditor* reopened = dazo_editor_open_psd(written, length);
    dazo_editor_free(written);
    ASSERT_NE(reopened, nullptr) << dazo_editor_last_error();
    const Document& document = reinterpret_cast<Editor*>(reopened)->current.document;
    ASSERT_EQ(document.layers().size(), 3u);
    const Layer& renamed = document.layers()[1];
    EXPECT_EQ(renamed.name(), "Renamed");
    EXPECT_FLOAT_EQ(renamed.opacity(), 128.0f / 255.0f);
    EXPECT_FALSE(renamed.visible());
    EXPECT_EQ(document.layers()[2].kind(), LayerKind::group);
    dazo_editor_close(reopened);
  }
}

TEST(PsdDocuments, PendingEditSavesTheStateBeforeIt) {
  psd::test::TestPsd psd;
  psd.width = psd.height = 8;
  psd.layers = {psd::test::solid_layer(1, 1, 2, 2, {200, 0, 0, 255}, "Top")};
  const Bytes bytes = psd::test::build_psd(psd);
  std::unique_ptr<Editor> editor = open_psd_editor(bytes.data(), bytes.size());
  must(*editor, R"({"op":"begin_edit","kind":"transform"})");
  must(*editor, R"({"op":"move_layer","x":5,"y":5})");
  const psd::ByteBuffer written = write_psd_bytes(*editor, false);
  const Document read = psd::DocumentIo::read({written.data(), written.size()}, {});
  EXPECT_EQ(read.layers()[0].bounds().x, 1);
}

TEST(PsdDocuments, WriteNeedsAnOutputLengthAndAnEditor) {
  std::size_t length = 7;
  EXPECT_EQ(dazo_editor_write_psd(nullptr, 0, nullptr), nullptr);
  EXPECT_STREQ(dazo_editor_last_error(), "输出尺寸指针不能为空。");
  EXPECT_EQ(dazo_editor_write_psd(nullptr, 0, &length), nullptr);
  EXPECT_STREQ(dazo_editor_last_error(), "编辑文档已关闭。");
  EXPECT_EQ(length, 0u);
}

// The reader's failures for the corpus files that cannot open, with the editor's own
// messages for those the header already refuses.
const std::map<std::string, std::string> kCorpusFailures = [] {
  std::map<std::string, std::string> failures = psd::test::corpus_read_failures();
  failures["webtoon-psd/errors/file-empty.psd"] = "PSD 文件为空、损坏或超过 512 MB 限制。";
  for (const char* name : {"file-image-height-300001.psb", "file-image-height-30001.psd",
                           "file-image-width-300001.psb", "file-image-width-30001.psd"}) {
    failures[std::string("webtoon-psd/errors/") + name] = "PSD 尺寸超出当前限制。";
  }
  failures["webtoon-psd/errors/file-signature-invalid.psd"] = "文件不是可读取的 PSD/PSB。";
  failures["webtoon-psd/errors/file-version-invalid.psd"] = "文件不是可读取的 PSD/PSB。";
  return failures;
}();

TEST(PsdDocuments, EveryCorpusFileOpensOrFailsAsListed) {
  const std::filesystem::path root = DAZO_CORPUS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(root));
  int opened = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::string extension = item.path().extension().string();
    if (extension != ".psd" && extension != ".psb") continue;
    const std::string name = std::filesystem::relative(item.path(), root).generic_string();
    SCOPED_TRACE(name);
    std::ifstream in(item.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto expected = kCorpusFailures.find(name);
    const std::string error = open_error(bytes.data(), bytes.size());
    EXPECT_EQ(error, expected == kCorpusFailures.end() ? "" : expected->second);
    opened += error.empty();
  }
  EXPECT_EQ(opened, 299);
}

Bytes image_data_written(DazoEditor* editor, int psb) {
  std::size_t length = 0;
  std::uint8_t* written = dazo_editor_write_psd(editor, psb, &length);
  EXPECT_NE(written, nullptr) << dazo_editor_last_error();
  if (written == nullptr) return {};
  Bytes section = image_data_section({written, length});
  dazo_editor_free(written);
  return section;
}

// Until the first edit, and again once every edit is undone, a saved file carries the
// composite the opened file stored, byte for byte (for features the engine does not draw
// too); an edited document's composite is the engine's render.
TEST(PsdDocuments, UneditedDocumentKeepsTheStoredComposite) {
  for (const StyledFile& file : kStyledFiles) {
    SCOPED_TRACE(file.path);
    const Bytes bytes = corpus_bytes(file.path);
    const Bytes stored = image_data_section(bytes);
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
    EXPECT_EQ(image_data_written(editor, bytes[5] == 2 ? 1 : 0), stored);
    // A red layer over everything shows in the composite written after it.
    ASSERT_EQ(dazo_editor_dispatch(editor, R"({"op":"add_layer"})"), 1);
    ASSERT_EQ(dazo_editor_dispatch(editor, R"({"op":"fill","color":"#ff0000"})"), 1);
    const Bytes edited = image_data_written(editor, 0);
    ASSERT_GE(edited.size(), 2u);
    EXPECT_NE(edited, stored);
    ASSERT_EQ(dazo_editor_dispatch(editor, R"({"op":"undo"})"), 1);
    ASSERT_EQ(dazo_editor_dispatch(editor, R"({"op":"undo"})"), 1);
    EXPECT_EQ(image_data_written(editor, bytes[5] == 2 ? 1 : 0), stored);
    DazoEditor* copy = dazo_editor_clone(editor);
    EXPECT_EQ(image_data_written(copy, bytes[5] == 2 ? 1 : 0), stored);
    dazo_editor_close(copy);
    dazo_editor_close(editor);
  }
}

// Photoshop's adjustment layers of kinds the engine does not draw (the file's own names,
// and psd-tools' reading of it in the corpus manifest, say which) are reported as kept
// adjustment layers, and commands that would give them pixels refuse.
TEST(PsdDocuments, KeptAdjustmentLayersAreReportedAndRefusePixelCommands) {
  const std::set<std::string> kept_names = {"Exposure 1", "Vibrance 1", "Black & White 1",
                                            "Photo Filter 1", "Channel Mixer 1", "Color Lookup 1",
                                            "Gradient Map 1", "Selective Color 1"};
  const Bytes bytes = corpus_bytes("ag-psd/read-write/adjustments/src.psd");
  DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
  ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
  char* text = dazo_editor_snapshot(editor);
  const nlohmann::json snapshot = nlohmann::json::parse(text);
  dazo_editor_free(text);
  const std::vector<std::uint8_t> image(4 * 4 * 4, 255);
  std::set<std::string> reported;
  for (const nlohmann::json& layer : snapshot["layers"]) {
    const std::string name = layer["name"];
    SCOPED_TRACE(name);
    const bool kept = kept_names.contains(name);
    if (layer["type"] != "adjustment") {
      EXPECT_FALSE(kept);
      EXPECT_EQ(layer["adjustmentDrawn"], nullptr);
      continue;
    }
    EXPECT_EQ(layer["adjustmentDrawn"], !kept);
    if (!kept) continue;
    reported.insert(name);
    const std::string id = layer["id"];
    const std::string target = R"(,"layerId":")" + id + "\"}";
    for (const std::string op : {"fill", "stroke", "filter", "convert_smart_object", "flip_layer"}) {
      const std::string command = R"({"op":")" + op + R"(","points":[{"x":1,"y":1}])" + target;
      EXPECT_EQ(dazo_editor_dispatch(editor, command.c_str()), 0) << op;
      EXPECT_STREQ(dazo_editor_last_error(), kKeptAdjustmentMessage) << op;
    }
    for (const std::string op : {"set_layer_pixels", "set_text"}) {
      const std::string command = R"({"op":")" + op + R"(","text":"t")" + target;
      EXPECT_EQ(dazo_editor_put_pixels(editor, command.c_str(), image.data(), 4, 4, 16), 0) << op;
      EXPECT_STREQ(dazo_editor_last_error(), kKeptAdjustmentMessage) << op;
    }
    EXPECT_EQ(dazo_editor_dispatch(editor, (R"({"op":"rasterize_layer")" + target).c_str()), 0);
    EXPECT_STREQ(dazo_editor_last_error(), "分组或调整图层暂不支持单独栅格化。");
    int width = 0, height = 0;
    std::size_t length = 0;
    EXPECT_EQ(dazo_editor_render_layer(editor, id.c_str(), 64, &width, &height, &length), nullptr);
    EXPECT_STREQ(dazo_editor_last_error(), "调整图层没有独立像素缩略图。");
  }
  EXPECT_EQ(reported, kept_names);
  dazo_editor_close(editor);
}

// How many pixels of the composite stored in `saved` differ from what dazo_editor_render
// shows for the editor's document, with its colours matted against white where it is not
// opaque, as Photoshop stores them.
std::size_t saved_composite_unlike_render(DazoEditor* editor, std::span<const std::uint8_t> saved) {
  int width = 0, height = 0;
  std::size_t length = 0;
  std::uint8_t* rgba = dazo_editor_render(editor, 0, &width, &height, &length);
  EXPECT_NE(rgba, nullptr);
  if (rgba == nullptr) return std::size_t(-1);
  psd::ReadOptions options;
  options.composite_only = true;
  const Document composite = psd::DocumentIo::read(saved, options);
  const Layer& layer = composite.layers().at(0);
  std::size_t differing = 0;
  if (layer.pixels().width() != width || layer.pixels().height() != height) {
    differing = std::size_t(-1);
  }
  for (int y = 0; y < height && differing == 0; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* shown = rgba + (std::size_t(y) * width + x) * 4;
      const std::uint8_t* stored = layer.pixels().pixel(x, y);
      const int alpha = layer.mask() ? *layer.mask()->pixels.pixel(x, y) : 255;
      bool same = alpha == shown[3];
      for (int c = 0; c < 3; ++c) {
        same = same && stored[c] == (shown[c] * shown[3] + 255 * (255 - shown[3]) + 127) / 255;
      }
      differing += !same;
    }
  }
  dazo_editor_free(rgba);
  return differing;
}

// After an edit, a saved file's composite is what dazo_editor_render shows for the document,
// with its colours matted against white where it is not opaque, as Photoshop stores them.
TEST(PsdDocuments, EditedDocumentSavesTheRenderAsItsComposite) {
  for (const StyledFile& file : kStyledFiles) {
    SCOPED_TRACE(file.path);
    const Bytes bytes = corpus_bytes(file.path);
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
    // An edit that changes no pixel: the saved composite is rendered all the same.
    ASSERT_EQ(dazo_editor_dispatch(editor, R"({"op":"add_group"})"), 1);
    std::size_t length = 0;
    std::uint8_t* saved = dazo_editor_write_psd(editor, 0, &length);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved_composite_unlike_render(editor, {saved, length}), 0u);
    dazo_editor_free(saved);
    dazo_editor_close(editor);
  }
}

std::int64_t editor_revision(DazoEditor* editor) {
  char* text = dazo_editor_snapshot(editor);
  const std::int64_t revision = nlohmann::json::parse(text)["revision"];
  dazo_editor_free(text);
  return revision;
}

// A seeded session of edits, undos, redos, saves and reopens of files whose stored
// composite shows what the engine does not draw: a save writes the opened file's composite
// byte for byte whenever the document is the one opened (revision 0, also after undos and
// after reopening a save), and the render of the document otherwise.
TEST(PsdDocuments, SeededSessionWritesTheStoredCompositeOnlyForTheOpenedDocument) {
  const char* const edits[] = {R"({"op":"add_layer"})", R"({"op":"fill","color":"#20c040"})",
                               R"({"op":"rename_layer","name":"renamed"})", R"({"op":"undo"})",
                               R"({"op":"redo"})"};
  constexpr std::size_t kSave = std::size(edits);
  constexpr std::size_t kReopen = kSave + 1;
  for (std::size_t f = 0; f < 3; ++f) {
    const StyledFile& file = kStyledFiles[f];
    SCOPED_TRACE(file.path);
    Bytes opened = corpus_bytes(file.path);
    DazoEditor* editor = dazo_editor_open_psd(opened.data(), opened.size());
    ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
    std::mt19937 random(static_cast<unsigned>(17 + f));
    std::size_t kept_saves = 0;
    std::size_t rendered_saves = 0;
    for (int step = 0; step < 40; ++step) {
      const std::size_t action = random() % (kReopen + 1);
      SCOPED_TRACE(step);
      if (action < kSave) {
        // Undo and redo fail with nothing to take back; a fill may meet a layer it cannot
        // paint (a group, say) and leave the document as it was.
        dazo_editor_dispatch(editor, edits[action]);
        continue;
      }
      std::size_t length = 0;
      std::uint8_t* saved = dazo_editor_write_psd(editor, 0, &length);
      ASSERT_NE(saved, nullptr) << dazo_editor_last_error();
      const Bytes bytes(saved, saved + length);
      dazo_editor_free(saved);
      if (editor_revision(editor) == 0) {
        EXPECT_EQ(image_data_section(bytes), image_data_section(opened));
        ++kept_saves;
      } else {
        EXPECT_EQ(saved_composite_unlike_render(editor, bytes), 0u);
        ++rendered_saves;
      }
      if (action == kReopen) {
        dazo_editor_close(editor);
        opened = bytes;
        editor = dazo_editor_open_psd(opened.data(), opened.size());
        ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
      }
    }
    EXPECT_GT(kept_saves, 0u);
    EXPECT_GT(rendered_saves, 0u);
    dazo_editor_close(editor);
  }
}

// The document as dazo_editor_render gives it at full size, with its size.
struct FullRender {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

FullRender full_render(DazoEditor* editor) {
  FullRender out;
  std::size_t length = 0;
  std::uint8_t* rgba = dazo_editor_render(editor, 0, &out.width, &out.height, &length);
  EXPECT_NE(rgba, nullptr) << dazo_editor_last_error();
  if (rgba != nullptr) out.rgba.assign(rgba, rgba + length);
  dazo_editor_free(rgba);
  return out;
}

// The editor's document written as PSD and opened as a new editor (null on failure).
DazoEditor* reopened_copy(DazoEditor* editor) {
  std::size_t length = 0;
  std::uint8_t* bytes = dazo_editor_write_psd(editor, 0, &length);
  EXPECT_NE(bytes, nullptr) << dazo_editor_last_error();
  if (bytes == nullptr) return nullptr;
  DazoEditor* opened = dazo_editor_open_psd(bytes, length);
  dazo_editor_free(bytes);
  EXPECT_NE(opened, nullptr) << dazo_editor_last_error();
  return opened;
}

nlohmann::json snapshot_json(DazoEditor* editor) {
  char* text = dazo_editor_snapshot(editor);
  const nlohmann::json snapshot = nlohmann::json::parse(text);
  dazo_editor_free(text);
  return snapshot;
}

// The text and the rectangle (x, y, width, height) of every text layer, top level first.
std::vector<std::pair<std::string, Rect>> text_layer_places(const nlohmann::json& snapshot) {
  std::vector<std::pair<std::string, Rect>> out;
  for (const nlohmann::json& layer : snapshot["layers"]) {
    if (layer["type"] != "text") continue;
    out.emplace_back(layer["text"]["text"].get<std::string>(),
                     Rect{layer["x"].get<int>(), layer["y"].get<int>(), layer["width"].get<int>(),
                          layer["height"].get<int>()});
  }
  return out;
}

// Writes and reopens the editor's document: the reopened one must render as the editor
// does, keep its text layers, and place none of them on the canvas unless the editor's
// does. Returns the editor's render.
FullRender expect_written_as_shown(DazoEditor* editor) {
  FullRender shown = full_render(editor);
  DazoEditor* reopened = reopened_copy(editor);
  if (reopened == nullptr) return shown;
  const FullRender again = full_render(reopened);
  EXPECT_EQ(again.width, shown.width);
  EXPECT_EQ(again.height, shown.height);
  std::size_t differing = 0;
  int worst = 0;
  for (std::size_t i = 0; i < std::min(again.rgba.size(), shown.rgba.size()); ++i) {
    const int difference = std::abs(int(again.rgba[i]) - int(shown.rgba[i]));
    differing += difference != 0;
    worst = std::max(worst, difference);
  }
  EXPECT_EQ(differing, 0u) << "levels off at most " << worst;
  const Rect canvas = Rect::from_size(shown.width, shown.height);
  const auto before = text_layer_places(snapshot_json(editor));
  const auto after = text_layer_places(snapshot_json(reopened));
  EXPECT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
    SCOPED_TRACE(before[i].first);
    EXPECT_EQ(after[i].first, before[i].first);
    EXPECT_EQ(intersect_rect(after[i].second, canvas).empty(), intersect_rect(before[i].second, canvas).empty());
  }
  dazo_editor_close(reopened);
  return shown;
}

// A text layer moved wholly off the canvas, or cut away by a crop, draws nothing; written
// and opened again it must still draw nothing (readers stand a placeholder in for text
// without pixels, which must not land on the canvas), and so must a pixel layer beside it.
TEST(PsdDocuments, LayersWhollyOffTheCanvasAreWrittenAsShown) {
  // A 60 x 20 blue image and an 80 x 30 text raster whose ink is red at (5..74, 5..24), added
  // at (150, 120) on a white 400 x 300 canvas, moved to the case's places, written and
  // opened; then cropped and written and opened again.
  struct Case {
    const char* name;
    int image_x, image_y;
    int text_x, text_y;
    const char* text;
    Rect crop;
  };
  const Case cases[] = {
      {"text at (300, 250), cropped to 200 x 150", 250, 40, 300, 250, "Hello", {0, 0, 200, 150}},
      // The text is longer than its raster is wide.
      {"off the left", -60, 100, -80, 100, "A LINE OF TEXT LONGER THAN ITS RASTER", {10, 10, 380, 280}},
      {"off the right", 400, 100, 400, 150, "Hello", {10, 10, 380, 280}},
      {"off the top", 100, -20, 150, -30, "Hello", {10, 10, 380, 280}},
      {"off the bottom", 100, 300, 150, 300, "Hello", {10, 10, 380, 280}},
      {"partly on, then cut away", 100, 280, 150, 290, "Hello", {0, 0, 400, 280}},
  };
  const std::uint8_t kImage[4] = {20, 40, 220, 255};
  const std::uint8_t kInk[4] = {200, 30, 30, 255};
  std::vector<std::uint8_t> image(60 * 20 * 4);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = kImage[i % 4];
  std::vector<std::uint8_t> text(80 * 30 * 4, 0);
  for (int y = 5; y < 25; ++y) {
    for (int x = 5; x < 75; ++x) std::copy(kInk, kInk + 4, &text[(std::size_t(y) * 80 + x) * 4]);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DazoEditor* editor = dazo_editor_create(400, 300);
    ASSERT_EQ(dazo_editor_dispatch(editor, R"({"op":"fill","color":"#ffffff"})"), 1);
    ASSERT_EQ(dazo_editor_put_pixels(editor, R"({"op":"add_image","x":150,"y":120})", image.data(), 60, 20, 240), 1)
        << dazo_editor_last_error();
    const std::string move_image = R"({"op":"move_layer","x":)" + std::to_string(c.image_x) +
                                   R"(,"y":)" + std::to_string(c.image_y) + "}";
    ASSERT_EQ(dazo_editor_dispatch(editor, move_image.c_str()), 1);
    const std::string set_text = std::string(R"({"op":"set_text","x":150,"y":120,"text":")") + c.text + "\"}";
    ASSERT_EQ(dazo_editor_put_pixels(editor, set_text.c_str(), text.data(), 80, 30, 320), 1)
        << dazo_editor_last_error();
    const std::string move_text = R"({"op":"move_layer","x":)" + std::to_string(c.text_x) +
                                  R"(,"y":)" + std::to_string(c.text_y) + "}";
    ASSERT_EQ(dazo_editor_dispatch(editor, move_text.c_str()), 1);

    // The render each stage must show: white, the image, the text's ink over it, all moved
    // by the crop's corner and cut to the canvas.
    const auto expected = [&](int width, int height, int dx, int dy) {
      std::vector<std::uint8_t> out(std::size_t(width) * height * 4, 255);
      const auto paint = [&](Rect r, const std::uint8_t* colour) {
        const Rect on = intersect_rect(Rect{r.x - dx, r.y - dy, r.width, r.height}, Rect::from_size(width, height));
        for (int y = on.y; y < on.y + on.height; ++y) {
          for (int x = on.x; x < on.x + on.width; ++x) std::copy(colour, colour + 4, &out[(std::size_t(y) * width + x) * 4]);
        }
      };
      paint({c.image_x, c.image_y, 60, 20}, kImage);
      paint({c.text_x + 5, c.text_y + 5, 70, 20}, kInk);
      return out;
    };
    {
      SCOPED_TRACE("moved");
      const FullRender shown = expect_written_as_shown(editor);
      EXPECT_TRUE(shown.rgba == expected(400, 300, 0, 0));
    }
    const std::string crop = R"({"op":"crop","x":)" + std::to_string(c.crop.x) + R"(,"y":)" +
                             std::to_string(c.crop.y) + R"(,"width":)" + std::to_string(c.crop.width) +
                             R"(,"height":)" + std::to_string(c.crop.height) + "}";
    ASSERT_EQ(dazo_editor_dispatch(editor, crop.c_str()), 1) << dazo_editor_last_error();
    {
      SCOPED_TRACE("cropped");
      const FullRender shown = expect_written_as_shown(editor);
      EXPECT_TRUE(shown.rgba == expected(c.crop.width, c.crop.height, c.crop.x, c.crop.y));
    }
    dazo_editor_close(editor);
  }
}

// Photoshop's text layers cut away by a crop are written as shown too.
TEST(PsdDocuments, CorpusTextCutAwayByACropIsWrittenAsShown) {
  struct Case {
    const char* path;
    const char* crop;  // leaves every text layer of the file off the canvas
  };
  const Case cases[] = {
      {"psd-tools/masks.psd", R"({"op":"crop","x":0,"y":700,"width":640,"height":300})"},
      {"webtoon-psd/CJK.psd", R"({"op":"crop","x":0,"y":0,"width":800,"height":600})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Bytes bytes = corpus_bytes(c.path);
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
    ASSERT_EQ(dazo_editor_dispatch(editor, c.crop), 1) << dazo_editor_last_error();
    const auto texts = text_layer_places(snapshot_json(editor));
    ASSERT_FALSE(texts.empty());
    expect_written_as_shown(editor);
    dazo_editor_close(editor);
  }
}

// Photoshop's text with a strong drop shadow keeps the raster it showed once this engine has
// written its type block anew (after a resize or a move): opening the written file draws no
// other raster in its place. Text a crop cut away is written where its effects cannot reach
// the canvas either (the crop leaves "Drop Shadow" just above the top edge).
TEST(PsdDocuments, RewrittenTextWithStrongEffectsIsWrittenAsShown) {
  const char* const edits[] = {
      R"({"op":"resize","width":128,"height":102})",
      R"({"op":"move_layer","layerId":"8","x":40,"y":300})",
      R"({"op":"crop","x":0,"y":290,"width":800,"height":190})",
  };
  const Bytes bytes = corpus_bytes("psd-tools/layer_effects.psd");
  for (const char* edit : edits) {
    SCOPED_TRACE(edit);
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
    ASSERT_EQ(snapshot_json(editor)["layers"].at(7)["name"], "Drop Shadow");
    ASSERT_EQ(dazo_editor_dispatch(editor, edit), 1) << dazo_editor_last_error();
    expect_written_as_shown(editor);
    dazo_editor_close(editor);
  }
}

// A layer plane in an unknown compression, or under a channel id no layer has, opens with
// the damaged-rows warning and without that plane; the intact file opens without warning.
TEST(PsdDocuments, DamagedLayerPlanesAreReportedOnOpening) {
  const std::string kDamaged = "50 compressed image rows in this file are damaged and were recovered as "
                               "far as they decoded; those parts of the image may be wrong.";
  struct Case {
    const char* path;
    int lost_channel;  // -1: none
  };
  const Case cases[] = {{"webtoon-psd/errors/original.psd", -1},
                        {"webtoon-psd/errors/layer-channel-compression-invalid.psd", 0},
                        {"webtoon-psd/errors/layer-channel-kind-invalid.psd", 1}};
  const auto layer_pixels = [](DazoEditor* editor) {
    const std::string id = snapshot_json(editor)["layers"].at(0)["id"];
    int width = 0, height = 0;
    std::size_t length = 0;
    std::uint8_t* rgba = dazo_editor_render_layer(editor, id.c_str(), 1024, &width, &height, &length);
    EXPECT_NE(rgba, nullptr) << dazo_editor_last_error();
    std::vector<std::uint8_t> out(rgba, rgba + (rgba == nullptr ? 0 : length));
    dazo_editor_free(rgba);
    return out;
  };
  std::vector<std::uint8_t> intact;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Bytes bytes = corpus_bytes(c.path);
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
    const nlohmann::json warnings = snapshot_json(editor)["warnings"];
    const bool warned = std::find(warnings.begin(), warnings.end(), kDamaged) != warnings.end();
    EXPECT_EQ(warned, c.lost_channel >= 0) << warnings.dump();
    // The layer is the intact one's without the lost plane.
    const std::vector<std::uint8_t> pixels = layer_pixels(editor);
    if (c.lost_channel < 0) {
      intact = pixels;
    } else {
      ASSERT_EQ(pixels.size(), intact.size());
      std::size_t visible = 0;
      for (std::size_t i = 0; i < pixels.size(); i += 4) {
        if (intact[i + 3] == 0) continue;
        ++visible;
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(int(pixels[i + k]), k == c.lost_channel ? 0 : int(intact[i + k])) << i / 4;
        }
      }
      EXPECT_GT(visible, 0u);
    }
    dazo_editor_close(editor);
  }
}

// The corpus's file whose group divider has a type the format lacks opens, as a host opens
// it, with the warning that its groups are damaged, and shows what the reader could rebuild
// (the divider a layer of its own, the group empty); the file it was made from opens with
// its group whole and only the note both files share (they embed a profile).
TEST(PsdDocuments, DamagedGroupDividersAreReportedOnOpening) {
  const std::string kDamagedGroups =
      "The layer groups of this file are damaged: a group's start or end marker is missing or invalid. The "
      "layers were kept in their order, but some may lie outside the group they belonged to.";
  const std::string kProfile = "文档保留嵌入的 ICC 配置；当前画布预览尚未提供完整显示器软打样，专业色彩请在外部应用核对。";
  const struct {
    const char* path;
    std::vector<std::string> warnings;
    std::vector<std::string> layers;  // name (type, parent's name), in the snapshot's order
  } cases[] = {
      {"webtoon-psd/errors/original-with-group.psd",
       {kProfile},
       {"my layer group (group, -)", "a layer (pixel, my layer group)", "another layer (pixel, my layer group)"}},
      {"webtoon-psd/errors/layer-section-divider-invalid.psd",
       {kDamagedGroups, kProfile},
       {"</Layer group> (pixel, -)", "a layer (pixel, -)", "another layer (pixel, -)", "my layer group (group, -)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Bytes bytes = corpus_bytes(c.path);
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
    const nlohmann::json snapshot = snapshot_json(editor);
    EXPECT_EQ(snapshot["warnings"].get<std::vector<std::string>>(), c.warnings);
    std::map<std::string, std::string> names;
    std::vector<std::string> layers;
    for (const nlohmann::json& layer : snapshot["layers"]) {
      names[layer["id"]] = layer["name"];
      const std::string parent = layer["parentId"].is_null() ? "-" : names[layer["parentId"]];
      layers.push_back(layer["name"].get<std::string>() + " (" + layer["type"].get<std::string>() + ", " + parent + ")");
    }
    EXPECT_EQ(layers, c.layers);
    dazo_editor_close(editor);
  }
}

}  // namespace
}  // namespace kestro::test
