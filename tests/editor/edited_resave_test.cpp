// Corpus files with text, edited as a host edits them (a turn, a resize or a crop of the
// canvas, a move of each text), written, opened and written again: the second file has the
// bytes of the first, as PSD and as PSB; after a chain of canvas commands that scales and
// turns the texts, every later write-open cycle gives the bytes of the one before. The edit makes the writer build the type-tool blocks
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
#include <utility>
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

// The chains of canvas commands that scale texts unevenly and turn them, for the document's
// snapshot: "resize", "crop", "resize" (and a turn by 30 degrees) at sides in the proportions
// of the masks.psd case below.
std::vector<json> scaling_chain(const json& snapshot, bool turned) {
  const int w = snapshot.at("width");
  const int h = snapshot.at("height");
  const auto scaled = [](int v, double f) { return std::max(1, int(std::lround(v * f))); };
  const int w1 = scaled(w, 642.0 / 640.0);
  const int h1 = scaled(h, 1512.0 / 1394.0);
  const int w2 = scaled(w1, 490.0 / 642.0);
  const int h2 = scaled(h1, 692.0 / 1512.0);
  std::vector<json> chain = {
      {{"op", "resize"}, {"width", w1}, {"height", h1}},
      {{"op", "crop"}, {"x", w1 * 28 / 642}, {"y", h1 * 450 / 1512}, {"width", w2}, {"height", h2}},
      {{"op", "resize"}, {"width", scaled(w2, 555.0 / 490.0)}, {"height", scaled(h2, 717.0 / 692.0)}},
  };
  if (turned) chain.push_back({{"op", "rotate"}, {"degrees", 30}});
  return chain;
}

// A text scaled unevenly (or turned) has an origin whose last digit the writer's move onto the
// first baseline and the reader's move back may each round: a reader that only subtracted the
// moves left the text a step of the last digit off, and every write-open cycle moved it one step
// more (masks.psd, "text replaced": ty -204.6146755085793, -204.61467550857924, ...
// -204.61467550857901 over six cycles). Written, opened and written again three times, each
// file after the first has the bytes of the one before (the first may differ in such a digit
// once: a text box read back moves by its inset, which the first file did not yet hold).
TEST(EditedTextResave, ScaledAndTurnedTextsSettle) {
  struct Chain {
    std::string file;
    std::vector<json> commands;
  };
  std::vector<Chain> chains = {
      {"psd-tools/masks.psd",
       {json{{"op", "resize"}, {"width", 642}, {"height", 1512}},
        json{{"op", "crop"}, {"x", 28}, {"y", 450}, {"width", 490}, {"height", 692}},
        json{{"op", "resize"}, {"width", 555}, {"height", 717}}}},
      {"psd-tools/masks.psd",
       {json{{"op", "crop"}, {"x", 28}, {"y", 450}, {"width", 490}, {"height", 692}},
        json{{"op", "rotate"}, {"degrees", 30}}}},
  };
  for (const std::string& file : text_corpus_files()) {
    HostEditor editor(corpus_bytes(file));
    if (!editor.is_open()) continue;
    chains.push_back({file, scaling_chain(json::parse(editor.snapshot()), true)});
  }
  ASSERT_GT(chains.size(), 10u);
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.file + " " + json(chain.commands).dump());
    HostEditor editor(corpus_bytes(chain.file));
    ASSERT_TRUE(editor.is_open()) << editor.open_error();
    for (const json& command : chain.commands) ASSERT_EQ(editor.send(command.dump()), "") << command.dump();
    std::vector<std::uint8_t> written = editor.write_psd();
    ASSERT_FALSE(written.empty());
    for (int cycle = 2; cycle <= 4; ++cycle) {
      SCOPED_TRACE("write " + std::to_string(cycle));
      HostEditor reopened(written);
      ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
      std::vector<std::uint8_t> next = reopened.write_psd();
      if (cycle > 2) {
        EXPECT_EQ(file_difference(written, next), "");
      }
      written = std::move(next);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Edits, EditedResave, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestro::test
