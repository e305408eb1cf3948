// psd-tools' reading of the type-tool blocks of PSD/PSB files
// (tests/psd/text/psdtools_text_layers.py), for tests that check what a peer reads from files
// we wrote.
#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kestro::test {

struct PsdToolsTextRun {
  int length = 0;
  std::string font;            // the run's own font name, empty without one
  std::string font_in_effect;  // the run's own or the normal style sheet's
  std::optional<double> size;
  std::optional<std::array<int, 3>> color;
  bool faux_bold = false;
  bool faux_italic = false;
};

struct PsdToolsTextLayer {
  std::string text;  // the descriptor's text, CR line breaks
  std::array<double, 6> transform{};
  std::array<double, 4> bounds{};
  int justification = 0;
  std::optional<std::pair<double, int>> box;  // the text box of paragraph text: width, whole height
  std::vector<PsdToolsTextRun> runs;
};

inline std::string psd_tools_unhex(const std::string& hex) {
  if (hex == "-") return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The text layers of each file in layer-record order; a file psd-tools cannot open has no entry.
inline std::map<std::string, std::vector<PsdToolsTextLayer>> psd_tools_text_layers_of(
    const std::vector<std::string>& paths) {
  std::string command = "/usr/bin/python3 " DAZO_SOURCE_DIR "/tests/psd/text/psdtools_text_layers.py";
  for (const std::string& path : paths) command += " '" + path + "'";
  command += " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::map<std::string, std::vector<PsdToolsTextLayer>> files;
  std::vector<PsdToolsTextLayer>* layers = nullptr;
  std::string line_text;
  char buffer[1 << 16];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
    std::istringstream line(buffer);
    std::string tag;
    line >> tag;
    if (tag == "FILE") {
      std::string path;
      line >> path;
      layers = &files[path];
    } else if (tag == "FAILED") {
      layers = nullptr;
    } else if (tag == "LAYER" && layers != nullptr) {
      std::string hex;
      line >> hex;
      layers->push_back({});
      layers->back().text = psd_tools_unhex(hex);
    } else if (layers != nullptr && !layers->empty()) {
      PsdToolsTextLayer& layer = layers->back();
      if (tag == "TRANSFORM") {
        for (double& v : layer.transform) line >> v;
      } else if (tag == "BOUNDS") {
        for (double& v : layer.bounds) line >> v;
      } else if (tag == "BOX") {
        std::pair<double, int> box;
        line >> box.first >> box.second;
        layer.box = box;
      } else if (tag == "JUSTIFICATION") {
        line >> layer.justification;
      } else if (tag == "RUN") {
        PsdToolsTextRun run;
        std::string font, size, r, g, b, effect;
        int faux_bold = 0, faux_italic = 0;
        line >> run.length >> font >> size >> r >> g >> b >> faux_bold >> faux_italic >> effect;
        run.font = psd_tools_unhex(font);
        run.font_in_effect = psd_tools_unhex(effect);
        if (size != "-") run.size = std::stod(size);
        if (r != "-") run.color = std::array<int, 3>{std::stoi(r), std::stoi(g), std::stoi(b)};
        run.faux_bold = faux_bold != 0;
        run.faux_italic = faux_italic != 0;
        layer.runs.push_back(run);
      }
    }
  }
  return files;
}

}  // namespace kestro::test
