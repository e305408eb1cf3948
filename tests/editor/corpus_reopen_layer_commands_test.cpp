// Corpus files given one layer command on one of their layers, saved as PSD or PSB and opened
// again: the reopened file renders as the document did, and a turn and a resize sent to both
// keep them alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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

// One layer command as a host sends it: the commands (a selection first, for a mask) and a
// name for reports.
struct LayerCommand {
  std::string name;
  std::vector<std::string> commands;
};

std::string on_layer(json command, const Layer& layer) {
  command["layerId"] = std::to_string(layer.id());
  return command.dump();
}

// The thirteen layer commands on `layer` of a width x height document: opacity, blend mode,
// move, duplicate, delete, rasterize, merge down, flip, scale, blur, mask (a new one from an
// elliptic selection, or the layer's own inverted), clipping and visibility (each switched).
std::vector<LayerCommand> layer_commands(const Layer& layer, int width, int height) {
  const Rect b = layer.bounds();
  std::vector<LayerCommand> out = {
      {"opacity", {on_layer({{"op", "set_opacity"}, {"opacity", 0.5}}, layer)}},
      {"blend mode", {on_layer({{"op", "set_blend_mode"}, {"blendMode", "multiply"}}, layer)}},
      {"move", {on_layer({{"op", "move_layer"}, {"x", b.x + 7}, {"y", b.y - 5}}, layer)}},
      {"duplicate", {on_layer({{"op", "duplicate_layer"}}, layer)}},
      {"delete", {on_layer({{"op", "delete_layer"}}, layer)}},
      {"rasterize", {on_layer({{"op", "rasterize_layer"}}, layer)}},
      {"merge down", {on_layer({{"op", "merge_down"}}, layer)}},
      {"flip", {on_layer({{"op", "flip_layer"}, {"axis", "horizontal"}}, layer)}},
      {"scale",
       {on_layer({{"op", "scale_layer"}, {"width", std::max(1, b.width * 2 / 3)}, {"height", std::max(1, b.height * 2 / 3)}},
                 layer)}},
      {"blur", {on_layer({{"op", "filter"}, {"kind", "gaussian_blur"}, {"parameters", {{"radius", 2}}}}, layer)}},
      {"clipping", {on_layer({{"op", "set_clipping"}, {"clipping", !layer.clipped()}}, layer)}},
      {"visibility", {on_layer({{"op", "set_visible"}, {"visible", !layer.visible()}}, layer)}},
  };
  if (layer.mask()) {
    out.push_back({"mask", {on_layer({{"op", "invert_mask"}}, layer)}});
  } else {
    out.push_back({"mask",
                   {json{{"op", "set_ellipse_selection"}, {"x", width / 4}, {"y", height / 4},
                         {"width", std::max(1, width / 2)}, {"height", std::max(1, height / 2)}}
                        .dump(),
                    on_layer({{"op", "add_mask"}}, layer)}});
  }
  return out;
}

void flatten_layers(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
  for (const Layer& layer : layers) {
    out.push_back(&layer);
    flatten_layers(layer.children(), out);
  }
}

// The layers a file's sweep edits: every fill and shape layer and every layer with a vector
// mask, and the first layer of each other kind (pixels, group, text, smart object,
// adjustment) and of those clipped to the layer below.
std::vector<const Layer*> swept_layers(const Document& document) {
  std::vector<const Layer*> all;
  flatten_layers(document.layers(), all);
  std::vector<const Layer*> out;
  std::vector<std::string> kinds_met;
  for (const Layer* layer : all) {
    if (layer->vector_shape() || layer->vector_mask()) {
      out.push_back(layer);
      continue;
    }
    const std::string kind = std::to_string(int(layer->kind())) + (layer->clipped() ? " clipped" : "");
    if (std::find(kinds_met.begin(), kinds_met.end(), kind) != kinds_met.end()) continue;
    kinds_met.push_back(kind);
    out.push_back(layer);
  }
  return out;
}

struct LayerFinding {
  std::string where;
  ReopenComparison comparison;
};

// Every layer command (or those named in `only`) on every swept layer of the file (or on the
// first `most` of them), each on a copy of the document as opened, saved as PSD or PSB (in
// turn, so that each command meets both formats over the layers) and compared with the
// reopened file before and after a turn by 30 degrees and a resize to three quarters; the
// checks beyond `levels`.
std::vector<LayerFinding> sweep_layer_commands(const std::string& file, int levels, int* checks,
                                               const std::vector<std::string>& only = {},
                                               std::size_t most = SIZE_MAX) {
  std::vector<LayerFinding> out;
  HostEditor opened(corpus_bytes(file));
  if (!opened.is_open()) return out;
  const int width = opened.document().width();
  const int height = opened.document().height();
  const std::vector<std::string> follow_up = {
      R"({"op":"rotate","degrees":30})",
      json{{"op", "resize"}, {"width", std::max(1, width * 3 / 4)}, {"height", std::max(1, height * 3 / 4)}}.dump()};
  std::size_t turn = 0;
  std::vector<const Layer*> layers = swept_layers(opened.document());
  if (layers.size() > most) layers.resize(most);
  for (const Layer* layer : layers) {
    for (const LayerCommand& command : layer_commands(*layer, width, height)) {
      if (!only.empty() && std::find(only.begin(), only.end(), command.name) == only.end()) continue;
      HostEditor editor = HostEditor::clone(opened);
      if (!editor.is_open()) {
        out.push_back({file + ": " + editor.open_error(), {}});
        return out;
      }
      const bool done = std::all_of(command.commands.begin(), command.commands.end(),
                                    [&](const std::string& c) { return editor.send(c).empty(); });
      if (!done) continue;
      const bool psb = turn++ % 2 == 1;
      ReopenComparison comparison = compare_reopened(editor, psb, follow_up);
      ++*checks;
      if (!comparison.within(levels)) {
        out.push_back({file + " layer \"" + layer->name() + "\" (" + std::to_string(layer->id()) + ") " +
                           command.name + (psb ? " PSB" : " PSD"),
                       std::move(comparison)});
      }
    }
  }
  return out;
}

// A corpus file, the layer commands its sweep sends (empty: all) and the most layers it edits.
struct SweptFile {
  const char* path;
  std::vector<std::string> only;
  std::size_t most = SIZE_MAX;
};

// Sweeps the files; every check must show the same bytes.
void expect_files_reopen_alike(const std::vector<SweptFile>& files) {
  for (const SweptFile& file : files) {
    SCOPED_TRACE(file.path);
    int checks = 0;
    for (const LayerFinding& f : sweep_layer_commands(file.path, 0, &checks, file.only, file.most)) {
      ADD_FAILURE() << f.where << ": " << f.comparison;
    }
    EXPECT_GT(checks, 0);
  }
}

}  // namespace

// Small files of the corpus that hold every kind of fill and shape layer, and the files whose
// moved or clipped shapes once reopened differently, split by what they hold so that the
// groups run side by side.
TEST(CorpusReopenLayerCommands, FillLayers) {
  expect_files_reopen_alike({
      {"psd-tools/layers-minimal/solid-color-fill.psd", {}},
      {"psd-tools/layers-minimal/gradient-fill.psd", {}},
      {"psd-tools/layers-minimal/pattern-fill.psd", {}},
      {"psd-tools/layers/pattern-fill.psb", {}},
      {"psd-tools/opacity-fill.psd", {}},
      {"psd-tools/vector-mask2.psd", {}},
      {"psd-tools/mask-density-layermask.psd", {}},
      {"psd-tools/masks3.psd", {}},
      // Fills whose vector-mask density shows them over the whole canvas, on a canvas whose
      // sides a file's path fractions do not divide.
      {"psd-tools/layer_mask_data.psd", {}},
  });
}

TEST(CorpusReopenLayerCommands, ShapeLayers) {
  expect_files_reopen_alike({
      {"psd-tools/layers-minimal/shape-layer.psd", {}},
      {"psd-tools/layers/shape-layer.psd", {}},
      {"psd-tools/effects/double-stroke-effects.psd", {}},
      {"psd-tools/effects/shape-fx2.psd", {}},
      {"psd-tools/effects/stroke-effect-transparent-shape.psd", {}},
      {"psd-tools/descriptors/stroke-color-descriptors-rgb.psd", {}},
      {"psd-tools/path-operations/subtract-second.psd", {}},
      {"psd-tools/path-operations/intersect-group.psd", {}},
      {"psd.rb/path.psd", {}},
      {"ag-psd/read-write/vector-and-mask/src.psd", {}},
      {"ag-psd/read/winding-even-odd/src.psd", {}},
      // Stroked shapes, gradient fills and groups on a 117 x 157 canvas.
      {"psd-tools/effects/stroke-effects.psd", {}},
      // Shapes the file stored no pixels for, drawn by the engine, clipped to one another.
      {"psd-tools/adjustment-fillers.psd", {"clipping"}},
  });
}

TEST(CorpusReopenLayerCommands, ClippingAndGroups) {
  expect_files_reopen_alike({
      {"psd-tools/clipping-mask3.psd", {}},
      {"psd-tools/clipping-mask4.psd", {}},
      {"psd-tools/clipping-mask5.psd", {}},
      {"psd-tools/passthrough_clipping_mask_adjustment.psd", {}},
      {"psd-tools/passthrough_clipping_mask_blendmode.psd", {}},
      {"psd-tools/passthrough_vector_mask.psd", {}},
      {"psd-tools/adjustments/adjustment_nested_composition_4.psd", {}},
      {"psd-tools/blend-modes/pass-through.psd", {}},
      {"psd-tools/group.psd", {}},
      {"psd-tools/adjustments/adjustment_clipping.psd", {}},
      // Shapes in groups on a 360 x 200 canvas, whose moves a file's path fractions do not
      // hold exactly.
      {"psd-tools/clipping-mask.psd", {"move"}},
  });
}

TEST(CorpusReopenLayerCommands, TextSmartObjectsAndMasks) {
  expect_files_reopen_alike({
      {"psd-tools/layers-minimal/type-layer.psd", {}},
      {"psd-tools/clip-adjustment.psd", {}},
      {"ag-psd/read/text-layer/src.psd", {}},
      {"psd-tools/layers-minimal/smartobject-layer.psd", {}},
      {"psd-tools/layers/smartobject-layer.psd", {}},
      {"psd-tools/mask.psd", {}},
      {"psd-tools/mask-disabled.psd", {}},
  });
}

// Files of the other modes and depths (16- and 32-bit, CMYK, grayscale), which the editor
// converts to 8-bit RGB as it opens them: the colours a CMYK or grayscale file's profile gave
// and the gradients of 32-bit files, which the commands and the turn after them draw again,
// once reopened differently. Every such file of the corpus, in two halves that run side by
// side; the large ones apart, each with a few commands or its first layers.
const std::vector<SweptFile>& large_converted_files() {
  static const std::vector<SweptFile> files = {
      // 1800 x 1200 gray with two shapes.
      {"psd-tools/gray1.psd", {"opacity", "move", "delete", "mask"}},
      // 164 layers: groups, gradient shapes and smart objects in twenty-seven blend modes.
      {"psd-tools/blend-modes/gray-blend-modes.psd", {}, 2},
      {"psd-tools/blend-modes/cmyk-blend-modes.psd", {}, 2},
  };
  return files;
}

class CorpusReopenConvertedLayers : public ::testing::TestWithParam<int> {};

TEST_P(CorpusReopenConvertedLayers, ReopenAlike) {
  std::vector<std::string> paths;
  const std::vector<std::string> all = converted_corpus_files("");
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool large = std::any_of(large_converted_files().begin(), large_converted_files().end(),
                                   [&](const SweptFile& f) { return all[i] == f.path; });
    if (!large && int(i % 2) == GetParam()) paths.push_back(all[i]);
  }
  std::vector<SweptFile> files;
  for (const std::string& path : paths) files.push_back({path.c_str(), {}});
  ASSERT_GT(files.size(), 10u);
  expect_files_reopen_alike(files);
}

INSTANTIATE_TEST_SUITE_P(Halves, CorpusReopenConvertedLayers, ::testing::Values(0, 1));

TEST(CorpusReopenLayerCommands, ConvertedLargeFiles) { expect_files_reopen_alike(large_converted_files()); }

// The whole sweep over every corpus file that opens (8-bit RGB and converted), for a developer
// to run by hand:
// DAZO_REOPEN_LAYER_SWEEP=1 (or a folder or file of the corpus to sweep only it). It prints
// each finding as it meets it and fails when there is any.
TEST(CorpusReopenLayerCommands, SweepOnRequest) {
  const char* request = std::getenv("DAZO_REOPEN_LAYER_SWEEP");
  if (request == nullptr) GTEST_SKIP() << "set DAZO_REOPEN_LAYER_SWEEP to sweep the corpus";
  const std::string folder = std::string(request) == "1" ? "" : request;
  const std::vector<std::string> converted = converted_corpus_files(folder);
  std::ifstream manifest(std::filesystem::path(DAZO_CORPUS_DIR) / "MANIFEST.jsonl");
  std::string line;
  int checks = 0;
  int findings = 0;
  while (std::getline(manifest, line)) {
    const json entry = json::parse(line);
    const std::string file = entry.at("path").get<std::string>();
    const bool rgb8 = entry.value("mode", "") == "RGB" && entry.value("depth", 0) == 8;
    if (!rgb8 && std::find(converted.begin(), converted.end(), file) == converted.end()) continue;
    if (file.rfind(folder, 0) != 0 || (rgb8 && file.find("/errors/") != std::string::npos)) continue;
    for (const LayerFinding& f : sweep_layer_commands(file, 0, &checks)) {
      ++findings;
      std::cout << f.where << ": " << f.comparison << "\n" << std::flush;
    }
  }
  std::cout << checks << " checks, " << findings << " findings\n";
  EXPECT_GT(checks, 0);
  EXPECT_EQ(findings, 0) << "the findings are listed above";
}

}  // namespace kestro::test
