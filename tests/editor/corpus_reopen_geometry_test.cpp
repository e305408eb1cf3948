// Corpus files cropped, turned and resized, saved as PSD and PSB and opened again: the
// reopened file renders as the document did, and a turn and a resize sent to both keep them
// alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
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

// The 8-bit RGB files of the corpus under `folder` (a path prefix), as the manifest lists
// them; the files of errors/ folders, which do not open, left out.
std::vector<std::string> rgb8_corpus_files(const std::string& folder) {
  std::vector<std::string> out;
  std::ifstream manifest(std::filesystem::path(DAZO_CORPUS_DIR) / "MANIFEST.jsonl");
  std::string line;
  while (std::getline(manifest, line)) {
    const json entry = json::parse(line);
    if (entry.value("mode", "") != "RGB" || entry.value("depth", 0) != 8) continue;
    const std::string file = entry.at("path").get<std::string>();
    if (file.rfind(folder, 0) == 0 && file.find("/errors/") == std::string::npos) out.push_back(file);
  }
  return out;
}

struct ReopenCheck {
  std::string command;
  bool psb = false;
  std::string first;  // a crop sent before the command (large files), or nothing
};

struct SweepFinding {
  std::string file;
  ReopenCheck check;
  ReopenComparison comparison;
};

// Each check on the file: the command, a save as PSD or PSB, the reopened file compared,
// then a turn and a resize on both; the checks whose renders differ by more than `levels`.
std::vector<SweepFinding> check_file(const std::string& file, const std::vector<ReopenCheck>& checks,
                                     int levels, int* done) {
  std::vector<SweepFinding> out;
  const std::vector<std::uint8_t> bytes = corpus_bytes(file);
  for (const ReopenCheck& check : checks) {
    HostEditor editor(bytes);
    if (!editor.is_open() || (!check.first.empty() && !editor.send(check.first).empty()) ||
        !editor.send(check.command).empty()) {
      continue;
    }
    const std::vector<std::string> follow_up = follow_up_commands(editor.document().width(), editor.document().height());
    ReopenComparison comparison = compare_reopened(editor, check.psb, follow_up);
    ++*done;
    if (!comparison.within(levels)) out.push_back({file, check, std::move(comparison)});
  }
  return out;
}

std::string findings_text(const std::vector<SweepFinding>& findings) {
  std::string out;
  for (const SweepFinding& f : findings) {
    std::ostringstream line;
    line << f.file << " " << f.check.first << (f.check.first.empty() ? "" : ", then ") << f.check.command << (f.check.psb ? " as PSB: " : " as PSD: ") << f.comparison << "\n";
    out += line.str();
  }
  return out;
}

// What CI checks on the file-th file: a crop through the first layer worth cutting (a shape
// or a layer with effects, a masked layer, a group) or, without one, a centre crop, saved as
// PSD; a crop off the top, in the centre or at a corner, taking turns from file to file,
// saved as PSB; a turn by 30 degrees or a resize to two thirds, every other file, saved as
// PSD or PSB every other pair of files. (The sweep on request does every check on every file.)
// A file of more than kLargeArea pixels is first cropped to a square of kLargeSide around
// the middle of that layer (or of the canvas), which the checks then start from.
constexpr std::int64_t kLargeArea = 160'000;
constexpr int kLargeSide = 360;

std::vector<ReopenCheck> ci_checks(const std::vector<std::uint8_t>& bytes, std::size_t file) {
  HostEditor probe(bytes);
  if (!probe.is_open()) return {};
  std::string first;
  const int w = probe.document().width();
  const int h = probe.document().height();
  if (std::int64_t(w) * h > kLargeArea) {
    std::vector<const Layer*> layers;
    cut_worthy_layers(probe.document().layers(), layers);
    const Rect b = layers.empty() ? Rect{0, 0, w, h} : layers.front()->bounds();
    const int side_x = std::min(w, kLargeSide);
    const int side_y = std::min(h, kLargeSide);
    const int x = std::clamp(b.x + b.width / 2 - side_x / 2, 0, w - side_x);
    const int y = std::clamp(b.y + b.height / 2 - side_y / 2, 0, h - side_y);
    first = crop_command(x, y, side_x, side_y);
    if (!probe.send(first).empty()) return {};
  }
  const std::vector<std::string> all = geometry_commands(probe, 1);
  // geometry_commands: off the top, centre, corner, [through: middle, edges], turns, resizes.
  const bool through = all.size() == 9;
  const std::string& cut = through ? all[3] : all[1];
  const std::string& turn_or_resize = file % 2 == 0 ? all[all.size() - 4] : all[all.size() - 2];
  return {{cut, false, first}, {all[file % 3], true, first}, {turn_or_resize, (file / 2) % 2 == 1, first}};
}

// The part of the corpus a file belongs to, for CI to check in parts that run side by side:
// the folders, with psd-tools' own files in two halves by name.
std::string corpus_part(const std::string& file) {
  for (const char* folder : {"ag-psd/", "psd.rb/", "webtoon-psd/", "psd-tools/effects/", "psd-tools/blend-modes/",
                             "psd-tools/path-operations/", "psd-tools/layers", "psd-tools/adjustments/"}) {
    if (file.rfind(folder, 0) == 0) {
      std::string name;
      for (const char* c = folder; *c != 0; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
      }
      return name;
    }
  }
  const std::size_t slash = file.find('/');
  const char first = slash + 1 < file.size() ? char(std::tolower(static_cast<unsigned char>(file[slash + 1]))) : 'a';
  return first < 'm' ? "psdtoolsAtoL" : "psdtoolsMtoZ";
}

class CorpusReopenGeometry : public ::testing::TestWithParam<const char*> {};

// Every 8-bit RGB file of the part renders after a reopen as the document that wrote it,
// and a turn and a resize sent to both keep them the same.
TEST_P(CorpusReopenGeometry, ReopenedFilesRenderAsTheDocument) {
  int done = 0;
  std::vector<SweepFinding> findings;
  const std::vector<std::string> files = rgb8_corpus_files("");
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (corpus_part(files[i]) != GetParam()) continue;
    const std::vector<std::uint8_t> bytes = corpus_bytes(files[i]);
    for (SweepFinding& f : check_file(files[i], ci_checks(bytes, i), 0, &done)) findings.push_back(std::move(f));
  }
  EXPECT_GT(done, 0);
  EXPECT_TRUE(findings.empty()) << findings_text(findings);
}

// Files of the other modes and depths (16- and 32-bit, CMYK, grayscale), which the editor
// converts to 8-bit RGB as it opens them and writes as 8-bit RGB: each saved as it opened, as
// PSD and as PSB, reopened, then turned by 90 and by 180 degrees, resized to three quarters
// and cropped to its middle, each command sent to both; every render the same bytes. The
// colours a CMYK or grayscale file's profile gave and a 32-bit file's gradients, which the
// commands draw again, once reopened differently.
TEST(CorpusReopenConverted, FilesGoOnAsTheDocumentAfterCanvasCommands) {
  int done = 0;
  std::vector<SweepFinding> findings;
  for (const std::string& file : converted_corpus_files("")) {
    const std::vector<std::uint8_t> bytes = corpus_bytes(file);
    for (const bool psb : {false, true}) {
      HostEditor editor(bytes);
      if (!editor.is_open()) continue;
      const int w = editor.document().width();
      const int h = editor.document().height();
      const std::vector<std::string> follow_up = {
          R"({"op":"rotate","degrees":90})", R"({"op":"rotate","degrees":180})",
          json{{"op", "resize"}, {"width", std::max(1, h * 3 / 4)}, {"height", std::max(1, w * 3 / 4)}}.dump(),
          crop_command(h * 3 / 32, w * 3 / 32, std::max(1, h * 9 / 16), std::max(1, w * 9 / 16))};
      ReopenComparison comparison = compare_reopened(editor, psb, follow_up);
      ++done;
      if (!comparison.within(0)) findings.push_back({file, {"(as opened)", psb, ""}, std::move(comparison)});
    }
  }
  EXPECT_GT(done, 60);
  EXPECT_TRUE(findings.empty()) << findings_text(findings);
}

INSTANTIATE_TEST_SUITE_P(Parts, CorpusReopenGeometry,
                         ::testing::Values("agpsd", "psdrb", "webtoonpsd", "psdtoolseffects", "psdtoolsblendmodes",
                                           "psdtoolspathoperations", "psdtoolslayers", "psdtoolsadjustments",
                                           "psdtoolsAtoL", "psdtoolsMtoZ"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The whole sweep over every corpus file that opens (8-bit RGB, then the converted ones), for a
// developer to run by hand: DAZO_REOPEN_SWEEP=1 (or a path prefix within the corpus to sweep
// only those files). It prints each finding as it meets it and fails when there is any.
TEST(CorpusReopenGeometrySweep, OnRequest) {
  const char* request = std::getenv("DAZO_REOPEN_SWEEP");
  if (request == nullptr) GTEST_SKIP() << "set DAZO_REOPEN_SWEEP to sweep the corpus";
  int done = 0;
  std::size_t found = 0;
  const std::string folder = std::string(request) == "1" ? "" : request;
  std::vector<std::string> files = rgb8_corpus_files(folder);
  for (const std::string& file : converted_corpus_files(folder)) files.push_back(file);
  for (const std::string& file : files) {
    std::vector<ReopenCheck> checks;
    {
      HostEditor probe(corpus_bytes(file));
      if (!probe.is_open()) continue;
      for (const std::string& command : geometry_commands(probe, 3)) {
        checks.push_back({command, false, ""});
        checks.push_back({command, true, ""});
      }
    }
    const std::vector<SweepFinding> findings = check_file(file, checks, 0, &done);
    found += findings.size();
    std::cout << findings_text(findings) << std::flush;
  }
  std::cout << done << " checks, " << found << " findings\n";
  EXPECT_GT(done, 0);
  EXPECT_EQ(found, 0u) << "the findings are listed above";
}

}  // namespace
}  // namespace kestro::test
