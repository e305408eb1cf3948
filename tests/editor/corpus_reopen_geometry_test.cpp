// Corpus files cropped, turned and resized, saved as PSD and PSB and opened again: the
// reopened file renders as the document did, and a turn and a resize sent to both keep them
// alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/document.h"
#include "model/layer.h"
#include "reopen_comparison.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

using nlohmann::json;

// Layers whose pixels reach where a crop may cut them: shapes and layers with effects,
// masked layers and groups, in the order they are met.
void cut_worthy_layers(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
  for (const Layer& layer : layers) {
    const bool styled = layer.layer_style().enabled && !layer.layer_style().empty();
    const bool shaped = layer.vector_shape() != nullptr || layer.vector_mask() != nullptr;
    const bool masked = layer.mask().has_value();
    const bool group = layer.kind() == LayerKind::group;
    if ((styled || shaped || masked || group) && layer.bounds().width > 1 && layer.bounds().height > 1) {
      out.push_back(&layer);
    }
    cut_worthy_layers(layer.children(), out);
  }
}

std::string crop_command(int x, int y, int width, int height) {
  return json{{"op", "crop"}, {"x", x}, {"y", y}, {"width", width}, {"height", height}}.dump();
}

// The canvas commands a file is given before it is saved: crops off the top, in the centre,
// at a corner and through up to `through` layers worth cutting; free turns; resizes.
std::vector<std::string> geometry_commands(HostEditor& editor, std::size_t through) {
  const int w = editor.document().width();
  const int h = editor.document().height();
  std::vector<std::string> out = {
      crop_command(0, std::max(1, h / 20), w, h - std::max(1, h / 20)),
      crop_command(w / 8, h / 8, std::max(1, w * 3 / 4), std::max(1, h * 3 / 4)),
      crop_command(w / 3, h / 3, w, h),
  };
  std::vector<const Layer*> layers;
  cut_worthy_layers(editor.document().layers(), layers);
  for (std::size_t i = 0; i < layers.size() && i < through; ++i) {
    const Rect b = layers[i]->bounds();
    // Through the layer's middle, its left and top halves cut away.
    const int x = std::clamp(b.x + b.width / 2, 0, w - 1);
    const int y = std::clamp(b.y + b.height / 2, 0, h - 1);
    out.push_back(crop_command(x, y, w - x, h - y));
    // Its right and bottom edges off the canvas, a margin a third of it wide cut from the rest.
    const int x1 = std::clamp(b.x + b.width * 2 / 3, 1, w);
    const int y1 = std::clamp(b.y + b.height * 2 / 3, 1, h);
    out.push_back(crop_command(x1 / 3, y1 / 3, x1 - x1 / 3, y1 - y1 / 3));
  }
  out.push_back(R"({"op":"rotate","degrees":30})");
  out.push_back(R"({"op":"rotate","degrees":-30})");
  out.push_back(json{{"op", "resize"}, {"width", std::max(1, w * 2 / 3)}, {"height", std::max(1, h * 2 / 3)}}.dump());
  out.push_back(R"({"op":"resize","width":170,"height":170})");
  return out;
}

std::vector<std::string> follow_up_commands(int width, int height) {
  return {R"({"op":"rotate","degrees":30})",
          json{{"op", "resize"}, {"width", std::max(1, width * 3 / 4)}, {"height", std::max(1, height * 3 / 4)}}.dump()};
}

struct SweepFinding {
  std::string file;
  std::string command;
  bool psb = false;
  ReopenComparison comparison;
};

// Every geometry command on the file, saved as PSD and PSB; the checks beyond `levels`.
std::vector<SweepFinding> sweep_file(const std::string& file, std::size_t through, int levels, int* checks) {
  std::vector<SweepFinding> out;
  const std::vector<std::uint8_t> bytes = corpus_bytes(file);
  std::vector<std::string> commands;
  {
    HostEditor probe(bytes);
    if (!probe.is_open()) return out;
    commands = geometry_commands(probe, through);
  }
  for (const std::string& command : commands) {
    for (const bool psb : {false, true}) {
      HostEditor editor(bytes);
      if (!editor.send(command).empty()) break;
      const std::vector<std::string> follow_up = follow_up_commands(editor.document().width(), editor.document().height());
      ReopenComparison comparison = compare_reopened(editor, psb, follow_up);
      ++*checks;
      if (!comparison.within(levels)) out.push_back({file, command, psb, std::move(comparison)});
    }
  }
  return out;
}

// The whole sweep over every 8-bit RGB corpus file, for a developer to run by hand:
// DAZO_REOPEN_SWEEP=1 (or a folder of the corpus to sweep only it).
TEST(CorpusReopenGeometry, SweepOnRequest) {
  const char* request = std::getenv("DAZO_REOPEN_SWEEP");
  if (request == nullptr) GTEST_SKIP() << "set DAZO_REOPEN_SWEEP to sweep the corpus";
  const std::string folder = std::string(request) == "1" ? "" : request;
  std::ifstream manifest(std::filesystem::path(DAZO_CORPUS_DIR) / "MANIFEST.jsonl");
  std::string line;
  int checks = 0;
  int findings = 0;
  while (std::getline(manifest, line)) {
    const json entry = json::parse(line);
    if (entry.value("mode", "") != "RGB" || entry.value("depth", 0) != 8) continue;
    const std::string file = entry.at("path").get<std::string>();
    if (file.rfind(folder, 0) != 0 || file.find("/errors/") != std::string::npos) continue;
    for (const SweepFinding& f : sweep_file(file, 3, 0, &checks)) {
      ++findings;
      std::cout << f.file << " " << f.command << (f.psb ? " PSB" : " PSD") << ": " << f.comparison << "\n" << std::flush;
    }
  }
  std::cout << checks << " checks, " << findings << " findings\n";
}

}  // namespace
}  // namespace kestro::test
