// Corpus files with text, edited as a host edits them (a turn, a resize or a crop of the
// canvas, a move of each text), written, opened and written again: the second file has the
// bytes of the first, as PSD and as PSB. The edit makes the writer build the type-tool blocks
// of the texts anew, which the reader then takes back; the unedited files, whose blocks are
// written back as read, are resaved in tests/psd/document/document_resave_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "host_editor.h"
#include "support/corpus_bytes.h"
#include "support/file_difference.h"

namespace kestro::test {
namespace {

using nlohmann::json;

bool holds_text(const std::vector<std::uint8_t>& bytes) {
  for (const std::string_view key : {"8BIMTySh", "8B64TySh"}) {
    if (std::search(bytes.begin(), bytes.end(), key.begin(), key.end()) != bytes.end()) return true;
  }
  return false;
}

// The corpus files with type-tool blocks, relative to the corpus, in name order.
std::vector<std::string> text_corpus_files() {
  std::vector<std::string> out;
  const std::filesystem::path root(DAZO_CORPUS_DIR);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".psd" && extension != ".psb")) continue;
    const std::string name = std::filesystem::relative(entry.path(), root).generic_string();
    if (holds_text(corpus_bytes(name))) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void text_layers(const json& layers, std::vector<json>& out) {
  for (const json& layer : layers) {
    if (layer.at("type") == "text") out.push_back(layer);
    if (layer.contains("children")) text_layers(layer.at("children"), out);
  }
}

// The commands of an edit, for the document's snapshot.
using EditCommands = std::function<std::vector<json>(const json& snapshot)>;

struct Edit {
  const char* name;
  EditCommands commands;
};

std::vector<json> canvas_command(json command) { return {std::move(command)}; }

const Edit kEdits[] = {
    {"TurnedBy30", [](const json&) { return canvas_command({{"op", "rotate"}, {"degrees", 30}}); }},
    {"TurnedBy90", [](const json&) { return canvas_command({{"op", "rotate"}, {"degrees", 90}}); }},
    {"ResizedTo77Percent",
     [](const json& s) {
       const auto side = [](int v) { return std::max(1, int(std::lround(v * 0.77))); };
       return canvas_command({{"op", "resize"}, {"width", side(s.at("width"))}, {"height", side(s.at("height"))}});
     }},
    {"CroppedToTheMiddle",
     [](const json& s) {
       const int w = s.at("width");
       const int h = s.at("height");
       return canvas_command({{"op", "crop"}, {"x", w / 4}, {"y", h / 4}, {"width", std::max(1, w / 2)},
                              {"height", std::max(1, h / 2)}});
     }},
    {"TextsMovedBy7And5",
     [](const json& s) {
       std::vector<json> texts;
       text_layers(s.at("layers"), texts);
       std::vector<json> moves;
       for (const json& text : texts) {
         moves.push_back({{"op", "move_layer"}, {"layerId", text.at("id")}, {"x", text.at("x").get<int>() + 7},
                          {"y", text.at("y").get<int>() + 5}});
       }
       return moves;
     }},
};

// The edit's name in test reports.
void PrintTo(const Edit& edit, std::ostream* out) { *out << edit.name; }

class EditedResave : public ::testing::TestWithParam<Edit> {};

TEST_P(EditedResave, SecondWriteGivesTheFirstBytes) {
  const std::vector<std::string> files = text_corpus_files();
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    HostEditor editor(corpus_bytes(file));
    ASSERT_TRUE(editor.is_open()) << editor.open_error();
    for (const json& command : GetParam().commands(json::parse(editor.snapshot()))) {
      ASSERT_EQ(editor.send(command.dump()), "") << command.dump();
    }
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      const std::vector<std::uint8_t> first = editor.write_psd(psb);
      ASSERT_FALSE(first.empty());
      HostEditor reopened(first);
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      EXPECT_EQ(file_difference(first, reopened.write_psd(psb)), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, EditedResave, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestro::test
