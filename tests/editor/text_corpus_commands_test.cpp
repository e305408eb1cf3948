// Text layers of the real corpus files edited through the C interface as a host edits them
// (a move, a canvas turn, a resize, a "set_text" that keeps the font): psd-tools must read the
// same fonts from the file we write as from the original, and the reopened document must
// report the same families.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "comparable_text.h"
#include "editor/command_json.h"
#include "editor/dazo_editor.h"
#include "model/document.h"
#include "psd/document/document_io.h"
#include "psd/text/text_engine_block.h"
#include "support/psd_tools_text.h"

namespace kestro {
namespace {

std::vector<std::uint8_t> text_corpus_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

bool holds_type_tool_block(const std::vector<std::uint8_t>& bytes) {
  for (const std::string key : {"8BIMTySh", "8B64TySh"}) {
    if (std::search(bytes.begin(), bytes.end(), key.begin(), key.end()) != bytes.end()) return true;
  }
  return false;
}

// The corpus files with type-tool blocks, in name order.
std::vector<std::filesystem::path> text_corpus_paths() {
  std::vector<std::filesystem::path> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DAZO_CORPUS_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".psd" && extension != ".psb")) continue;
    if (holds_type_tool_block(text_corpus_bytes(entry.path()))) out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t utf16_units_of(const std::string& utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The fonts in effect over the layer's text, one entry per change of font: runs that start
// past the text (the final CR's own run) and empty runs do not count.
std::vector<std::string> fonts_over_text(const test::PsdToolsTextLayer& layer) {
  std::vector<std::string> fonts;
  const std::size_t units = utf16_units_of(layer.text);
  std::size_t start = 0;
  for (const test::PsdToolsTextRun& run : layer.runs) {
    if (run.length > 0 && start < std::max<std::size_t>(units, 1) &&
        (fonts.empty() || fonts.back() != run.font_in_effect)) {
      fonts.push_back(run.font_in_effect);
    }
    start += static_cast<std::size_t>(std::max(run.length, 0));
  }
  return fonts;
}

json snapshot_of(DazoEditor* editor) {
  char* text = dazo_editor_snapshot(editor);
  json out = json::parse(text);
  dazo_editor_free(text);
  return out;
}

std::vector<json> text_layers_of(const json& snapshot) {
  std::vector<json> out;
  for (const json& layer : snapshot.at("layers")) {
    if (layer.at("type") == "text") out.push_back(layer);
  }
  return out;
}

// The families and flags the snapshot reports for the text layers, in snapshot order.
std::vector<std::string> reported_fonts(const json& snapshot) {
  std::vector<std::string> out;
  for (const json& layer : text_layers_of(snapshot)) {
    const json& text = layer.at("text");
    out.push_back(text.at("fontFamily").get<std::string>() + (text.at("bold").get<bool>() ? " bold" : "") +
                  (text.at("italic").get<bool>() ? " italic" : ""));
  }
  return out;
}

void collect_text_layers_of(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
  for (const Layer& layer : layers) {
    collect_text_layers_of(layer.children(), out);
    if (layer.metadata().count("kestro.text") != 0) out.push_back(&layer);
  }
}

// Every text layer of the file names, by its type-tool block's text index, an object of the
// file's text-engine block that holds its text: none points past the objects or at an old
// text. Returns the number of layers checked.
std::size_t check_text_objects(const std::vector<std::uint8_t>& file) {
  const Document document = psd::DocumentIo::read(file, {});
  const std::vector<std::uint8_t>* payload = nullptr;
  for (const UnknownPsdBlock& block : document.metadata().psd_blocks) {
    if (block.key == "Txt2") payload = &block.payload;
  }
  if (payload == nullptr) {
    ADD_FAILURE() << "no text-engine block";
    return 0;
  }
  const std::optional<psd::TextEngineBlock> block = psd::TextEngineBlock::parse(*payload);
  if (!block) {
    ADD_FAILURE() << "the text-engine block does not parse";
    return 0;
  }
  std::vector<const Layer*> layers;
  collect_text_layers_of(document.layers(), layers);
  for (const Layer* layer : layers) {
    std::string engine_text = layer->metadata().at("kestro.text");
    std::replace(engine_text.begin(), engine_text.end(), '\n', '\r');
    const std::size_t index = std::stoul(layer->metadata().at("kestro.psd.text.index"));
    EXPECT_EQ(block->object_text(index), engine_text + "\r") << layer->name() << ", object " << index;
  }
  return layers.size();
}

// Sends `edit` for every text layer; returns how many took it.
using TextLayerEdit = std::function<bool(DazoEditor*, const json& layer)>;

struct EditKind {
  const char* name;
  TextLayerEdit edit;
  bool whole_document;  // sent once, not per layer
};

bool dispatch_ok(DazoEditor* editor, const json& command) {
  return dazo_editor_dispatch(editor, command.dump().c_str()) == 1;
}

TEST(TextCorpusCommands, EditedTextLayersKeepTheirFontsForPsdToolsAndTheSnapshot) {
  const std::filesystem::path directory = std::filesystem::path(DAZO_BINARY_DIR) / "text_corpus_commands";
  std::filesystem::remove_all(directory);
  std::filesystem::create_directories(directory);

  const std::vector<EditKind> kinds = {
      {"move",
       [](DazoEditor* editor, const json& layer) {
         return dispatch_ok(editor, {{"op", "move_layer"}, {"layerId", layer.at("id")},
                                     {"x", layer.at("x").get<int>() + 1}, {"y", layer.at("y")}});
       },
       false},
      // Text layers take no layer transform (their pixels are the host's rendering); the
      // canvas turn composes their text transforms.
      {"transform",
       [](DazoEditor* editor, const json&) { return dispatch_ok(editor, {{"op", "rotate"}, {"degrees", 90}}); },
       true},
      {"resize",
       [](DazoEditor* editor, const json&) {
         const json snapshot = snapshot_of(editor);
         return dispatch_ok(editor, {{"op", "resize"},
                                     {"width", snapshot.at("width").get<int>() * 11 / 10},
                                     {"height", snapshot.at("height").get<int>() * 11 / 10}});
       },
       true},
      {"set_text",
       [](DazoEditor* editor, const json& layer) {
         const json& text = layer.at("text");
         const int width = std::max(1, layer.at("width").get<int>());
         const int height = std::max(1, layer.at("height").get<int>());
         const std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 255);
         const json command = {{"op", "set_text"},          {"layerId", layer.at("id")},
                               {"text", text.at("text")},   {"fontFamily", text.at("fontFamily")},
                               {"fontSize", text.at("fontSize")}, {"color", text.at("color")},
                               {"bold", text.at("bold")}, {"italic", text.at("italic")},
                               {"x", layer.at("x")},        {"y", layer.at("y")}};
         return dazo_editor_put_pixels(editor, command.dump().c_str(), rgba.data(), width, height, width * 4) == 1;
       },
       false},
  };

  struct Written {
    std::filesystem::path original;
    std::string kind;
    std::vector<std::string> families_before;
  };
  std::map<std::string, Written> written;
  std::vector<std::string> paths;
  std::map<std::string, std::size_t> edited;
  std::size_t objects_checked = 0;
  for (const std::filesystem::path& path : text_corpus_paths()) {
    paths.push_back(path.string());
    const std::vector<std::uint8_t> bytes = text_corpus_bytes(path);
    for (const EditKind& kind : kinds) {
      SCOPED_TRACE(path.string() + " " + kind.name);
      DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
      if (editor == nullptr) continue;  // files the engine does not open (colour modes)
      const json before = snapshot_of(editor);
      const std::vector<json> layers = text_layers_of(before);
      if (kind.whole_document) {
        if (kind.edit(editor, json::object())) edited[kind.name] += layers.size();
      } else {
        for (const json& layer : layers) edited[kind.name] += kind.edit(editor, layer) ? 1 : 0;
      }
      const int psb = path.extension() == ".psb" ? 1 : 0;
      std::size_t length = 0;
      std::uint8_t* file = dazo_editor_write_psd(editor, psb, &length);
      ASSERT_NE(file, nullptr) << dazo_editor_last_error();
      const std::vector<std::uint8_t> out(file, file + length);
      dazo_editor_free(file);
      dazo_editor_close(editor);

      const std::filesystem::path target =
          directory / (std::string(kind.name) + "_" + path.parent_path().filename().string() + "_" +
                       path.filename().string());
      std::ofstream(target, std::ios::binary)
          .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
      written[target.string()] = {path, kind.name, reported_fonts(before)};
      paths.push_back(target.string());

      objects_checked += check_text_objects(out);
      DazoEditor* reopened = dazo_editor_open_psd(out.data(), out.size());
      ASSERT_NE(reopened, nullptr) << dazo_editor_last_error();
      EXPECT_EQ(reported_fonts(snapshot_of(reopened)), reported_fonts(before));
      dazo_editor_close(reopened);
    }
  }

  const auto peers = test::psd_tools_text_layers_of(paths);
  std::map<std::string, std::pair<std::size_t, std::size_t>> kept;  // kind: (kept, compared)
  for (const auto& [path, origin] : written) {
    SCOPED_TRACE(path);
    const auto original = peers.find(origin.original.string());
    if (original == peers.end()) continue;  // psd-tools cannot read the original
    const auto ours = peers.find(path);
    ASSERT_NE(ours, peers.end()) << "psd-tools cannot read our file";
    ASSERT_EQ(ours->second.size(), original->second.size());
    for (std::size_t i = 0; i < ours->second.size(); ++i) {
      SCOPED_TRACE("text layer " + std::to_string(i));
      const std::vector<std::string> want = fonts_over_text(original->second[i]);
      const std::vector<std::string> got = fonts_over_text(ours->second[i]);
      // "set_text" sets one font for the whole text: the first one's.
      const bool same = origin.kind == "set_text" ? !got.empty() && !want.empty() && got.front() == want.front()
                                                   : got == want;
      EXPECT_TRUE(same) << (want.empty() ? "" : want.front()) << " became " << (got.empty() ? "" : got.front());
      ++kept[origin.kind].second;
      kept[origin.kind].first += same ? 1 : 0;
    }
  }
  std::printf("text layers naming the object that holds their text: %zu\n", objects_checked);
  for (const auto& [kind, counts] : kept) {
    std::printf("%s: %zu text layers edited, psd-tools reads the same fonts in %zu of %zu\n", kind.c_str(),
                edited[kind], counts.first, counts.second);
    EXPECT_GE(counts.second, 33u) << kind;
  }
}

// The text models and places of a document's text layers as a host compares them before a
// save and after opening the file: the model this engine made itself reads back as imported
// text, its colour in lower case.
std::vector<json> text_models_of(const json& snapshot, const std::string& made_here) {
  std::vector<json> out;
  for (json layer : text_layers_of(snapshot)) {
    json text = layer.at("text");
    if (layer.at("name") == made_here) text = test::comparable_text(std::move(text));
    out.push_back({{"name", layer.at("name")}, {"x", layer.at("x")}, {"y", layer.at("y")},
                   {"width", layer.at("width")}, {"height", layer.at("height")}, {"text", text}});
  }
  return out;
}

// Every corpus file with text, and a text this engine made in it, saved and opened again after
// each command that cuts, scales or turns the canvas, or flips a layer (which text layers
// refuse): the reopened document's text layers stand where the document's do and their text
// objects match member by member. Point text keeps its own width whatever its raster became:
// cut to a corner or away, resized to a tenth, laid on its side or turned by an angle.
TEST(TextCorpusCommands, TextModelsReopenAsTheDocumentHadThem) {
  const char* const kMadeHere = "Made here";
  using Command = std::function<std::vector<json>(int width, int height, const json& snapshot)>;
  const auto one = [](json command) { return Command([command](int, int, const json&) { return std::vector<json>{command}; }); };
  const std::vector<std::pair<const char*, Command>> commands = {
      // 16 x 16: a file holds a path point no farther than 128 sides of the canvas from its
      // origin, and a crop that would take one farther is refused; masks.psd's paths reach more
      // than 1,000 pixels out.
      {"crop to the top left corner", one({{"op", "crop"}, {"x", 0}, {"y", 0}, {"width", 16}, {"height", 16}})},
      {"crop to the middle",
       [](int w, int h, const json&) {
         return std::vector<json>{{{"op", "crop"}, {"x", w / 4}, {"y", h / 4}, {"width", std::max(1, w / 2)},
                                   {"height", std::max(1, h / 2)}}};
       }},
      {"crop to the bottom right corner",
       [](int w, int h, const json&) {
         return std::vector<json>{{{"op", "crop"}, {"x", std::max(0, w - 4)}, {"y", std::max(0, h - 4)},
                                   {"width", 4}, {"height", 4}}};
       }},
      {"resize to a tenth",
       [](int w, int h, const json&) {
         return std::vector<json>{{{"op", "resize"}, {"width", std::max(1, w / 10)}, {"height", std::max(1, h / 10)}}};
       }},
      {"turn clockwise", one({{"op", "rotate"}, {"degrees", 90}})},
      {"turn counter-clockwise", one({{"op", "rotate"}, {"degrees", -90}})},
      {"turn by a half", one({{"op", "rotate"}, {"degrees", 180}})},
      {"turn by 30 degrees", one({{"op", "rotate"}, {"degrees", 30}})},
      {"flip every text layer",
       [](int, int, const json& snapshot) {
         std::vector<json> out;
         for (const json& layer : text_layers_of(snapshot)) {
           out.push_back({{"op", "flip_layer"}, {"layerId", layer.at("id")}, {"axis", "vertical"}});
         }
         return out;
       }},
  };
  const std::vector<std::uint8_t> glyphs(60 * 20 * 4, 255);
  std::size_t compared = 0;
  for (const std::filesystem::path& path : text_corpus_paths()) {
    const std::vector<std::uint8_t> bytes = text_corpus_bytes(path);
    for (const auto& [name, command] : commands) {
      SCOPED_TRACE(path.string() + ", " + name);
      DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
      if (editor == nullptr) continue;  // files the engine does not open (colour modes)
      json snapshot = snapshot_of(editor);
      const int width = snapshot.at("width").get<int>();
      const int height = snapshot.at("height").get<int>();
      const json made = {{"op", "set_text"}, {"name", kMadeHere}, {"text", "Made here"}, {"fontSize", 18},
                         {"x", width / 3},   {"y", height / 3},   {"textWidth", 75}};
      ASSERT_EQ(dazo_editor_put_pixels(editor, made.dump().c_str(), glyphs.data(), 60, 20, 60 * 4), 1)
          << dazo_editor_last_error();
      snapshot = snapshot_of(editor);
      for (const json& sent : command(width, height, snapshot)) dispatch_ok(editor, sent);
      const std::vector<json> want = text_models_of(snapshot_of(editor), kMadeHere);
      std::size_t length = 0;
      std::uint8_t* file = dazo_editor_write_psd(editor, path.extension() == ".psb" ? 1 : 0, &length);
      ASSERT_NE(file, nullptr) << dazo_editor_last_error();
      DazoEditor* reopened = dazo_editor_open_psd(file, length);
      dazo_editor_free(file);
      ASSERT_NE(reopened, nullptr) << dazo_editor_last_error();
      const std::vector<json> got = text_models_of(snapshot_of(reopened), kMadeHere);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].at("name").dump());
        for (const auto& [member, value] : want[i].items()) {
          if (member != "text") {
            EXPECT_EQ(got[i].at(member), value) << member;
            continue;
          }
          for (const auto& [key, expected] : value.items()) EXPECT_EQ(got[i].at("text").at(key), expected) << key;
          EXPECT_EQ(got[i].at("text").size(), value.size());
        }
        ++compared;
      }
      dazo_editor_close(reopened);
      dazo_editor_close(editor);
    }
  }
  std::printf("text layers compared before saving and after opening: %zu\n", compared);
  EXPECT_GE(compared, 500u);
}

}  // namespace
}  // namespace kestro
