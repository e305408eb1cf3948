// Saving a document, opening the file again and comparing the two documents' renders.
#include "reopen_comparison.h"

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace kestro::test {

namespace {

// The larger of two differences: the larger level, then the more bytes.
RenderDifference larger_difference(const RenderDifference& a, const RenderDifference& b) {
  // Level outranks byte count: {3 bytes, worst 2} beats {500 bytes, worst 1}. On a full tie `a` is
  // returned.
  return b.worst > a.worst || (b.worst == a.worst && b.bytes > a.bytes) ? b : a;
}

}  // namespace

// Sends `follow_up` to the document, its reopened copy and the optional `reference` in lockstep,
// so the caller's editors stay changed afterwards. On an early return `error` is set and the
// differences cover only the steps compared so far.
ReopenComparison compare_reopened(HostEditor& document, bool psb, std::span<const std::string> follow_up,
                                  HostEditor* reference) {
  ReopenComparison out;
  const std::vector<std::uint8_t> file = document.write_psd(psb);
  if (file.empty()) {
    out.error = std::string("write failed: ") + dazo_editor_last_error();
    return out;
  }
  HostEditor reopened(file);
  if (!reopened.is_open()) {
    out.error = "the written file does not open: " + reopened.open_error();
    return out;
  }
  const HostImage shown = document.render();
  out.reopened = render_difference(shown, reopened.render());
  // Stands as the result when `follow_up` is empty.
  out.followed = out.reopened;
  if (reference != nullptr) out.referenced = render_difference(reference->render(), shown);
  bool first = true;
  for (const std::string& command : follow_up) {
    const std::string want = document.send(command);
    const std::string got = reopened.send(command);
    // Replies are compared as text, so a command both refuse with the same message is no mismatch
    // and the renders are still compared.
    if (want != got) {
      out.error = command + ": the document says \"" + want + "\", the reopened file \"" + got + "\"";
      return out;
    }
    if (reference != nullptr && reference->send(command) != want) {
      out.error = command + ": the reference does not say \"" + want + "\"";
      return out;
    }
    const HostImage now_shown = document.render();
    const RenderDifference now = render_difference(now_shown, reopened.render());
    // The first command replaces the seeded value, so `followed` covers only states after a
    // command; `referenced` also keeps the difference from before them.
    out.followed = first ? now : larger_difference(out.followed, now);
    if (reference != nullptr) out.referenced = larger_difference(out.referenced, render_difference(reference->render(), now_shown));
    first = false;
  }
  return out;
}

std::vector<std::string> converted_corpus_files(const std::string& folder) {
  std::vector<std::string> out;
  std::ifstream manifest(std::filesystem::path(DAZO_CORPUS_DIR) / "MANIFEST.jsonl");
  std::string line;
  while (std::getline(manifest, line)) {
    const nlohmann::json entry = nlohmann::json::parse(line);
    const std::string mode = entry.value("mode", "");
    const int depth = entry.value("depth", 0);
    // Keeps 16-bit RGB and 8-bit CMYK, drops 8-bit RGB. An entry without a mode is dropped; RGB
    // without a depth reads as 0 and is kept.
    if ((mode != "RGB" && mode != "CMYK" && mode != "GRAYSCALE") || (mode == "RGB" && depth == 8)) continue;
    const std::string file = entry.at("path").get<std::string>();
    // Searching from position 0 only makes this a prefix test; an empty `folder` matches every
    // path.
    if (file.rfind(folder, 0) == 0) out.push_back(file);
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const ReopenComparison& comparison) {
  // The figures may be partial once an error is set, so the error is printed alone.
  if (!comparison.error.empty()) return out << comparison.error;
  return out << "reopened: " << comparison.reopened << "; after the follow-up commands: " << comparison.followed
             << "; against the reference: " << comparison.referenced;
}

}  // namespace kestro::test
