// The seeded session: sending planned commands, recording each state by revision and
// checking undo, redo, reopening and replay against the record.
#include "session_recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestro::test {
namespace {

constexpr std::uint64_t kNeverSaved = 9'223'372'036'854'775'807ULL;
constexpr std::size_t kRecentCommands = 10;
constexpr std::uint64_t kFnvBasis = 1469598103934665603ULL;
constexpr int kLongestSide = 128;

std::uint64_t fnv(std::span<const std::uint8_t> bytes, std::uint64_t hash = kFnvBasis) {
  for (const std::uint8_t byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::uint64_t fnv_text(const std::string& text, std::uint64_t hash = kFnvBasis) {
  return fnv({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, hash);
}

// The part of the snapshot an undo step restores: the document and its selection.
std::string document_part(const json& snapshot) {
  return json{{"activeLayerId", snapshot.at("activeLayerId")}, {"height", snapshot.at("height")},
              {"layers", snapshot.at("layers")},             {"selection", snapshot.at("selection")},
              {"warnings", snapshot.at("warnings")},         {"width", snapshot.at("width")}}
      .dump();
}

// What a file keeps of each layer for the host beyond what the render shows: names, order,
// nesting, opacity, blending, clipping and masks.
std::string layers_as_filed(const json& snapshot) {
  json out = json::array();
  for (const json& layer : snapshot.at("layers")) {
    out.push_back({layer.at("name"), layer.at("parentId").is_null(), layer.at("opacity"), layer.at("blendMode"),
                   layer.at("clipping"), layer.at("mask")});
  }
  return out.dump();
}

std::string image_difference(const HostImage& want, const HostImage& got) {
  std::ostringstream out;
  if (want.width != got.width || want.height != got.height || want.rgba.size() != got.rgba.size()) {
    out << got.width << " x " << got.height << " instead of " << want.width << " x " << want.height;
    return out.str();
  }
  std::size_t differing = 0;
  int worst = 0;
  std::size_t first = want.rgba.size();
  for (std::size_t i = 0; i < want.rgba.size(); ++i) {
    const int d = std::abs(int(want.rgba[i]) - int(got.rgba[i]));
    if (d == 0) continue;
    worst = std::max(worst, d);
    if (first == want.rgba.size()) first = i / 4 * 4;
    if (i % 4 == 0 || want.rgba[i - i % 4] == got.rgba[i - i % 4]) ++differing;
  }
  const std::size_t pixel = first / 4;
  out << differing << " pixels differ by up to " << worst << "; first at (" << pixel % std::size_t(want.width)
      << ", " << pixel / std::size_t(want.width) << "): RGBA";
  for (int c = 0; c < 4; ++c) out << ' ' << int(got.rgba[first + std::size_t(c)]);
  out << " instead of";
  for (int c = 0; c < 4; ++c) out << ' ' << int(want.rgba[first + std::size_t(c)]);
  return out.str();
}

// A state's digest for a replay: its render, written file and snapshot, the last two with
// their random ids numbered.
std::uint64_t state_digest(const HostImage& render, const std::vector<std::uint8_t>& file,
                           const std::string& layers) {
  std::uint64_t digest = fnv(render.rgba);
  digest = fnv(with_numbered_ids(file), digest);
  return fnv(with_numbered_ids(std::vector<std::uint8_t>(layers.begin(), layers.end())), digest);
}

std::string text_difference(const std::string& want, const std::string& got) {
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  const std::size_t from = at > 80 ? at - 80 : 0;
  return "\n    got:  ..." + got.substr(from, 200) + "\n    want: ..." + want.substr(from, 200);
}

bool hex_digit(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// An id of 36 characters at `at`, each `width` bytes (1: ASCII; 2: UTF-16BE).
bool id_at(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
  if (at + 36 * width > bytes.size()) return false;
  for (std::size_t k = 0; k < 36; ++k) {
    if (width == 2 && bytes[at + 2 * k] != 0) return false;
    const std::uint8_t c = bytes[at + width * k + width - 1];
    const bool dash = k == 8 || k == 13 || k == 18 || k == 23;
    if (dash ? c != '-' : !hex_digit(c)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> with_numbered_ids(std::vector<std::uint8_t> bytes) {
  std::map<std::string, std::string> numbers;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t width = 0;
    if (id_at(bytes, at, 1)) width = 1;
    else if (id_at(bytes, at, 2)) width = 2;
    if (width == 0) {
      ++at;
      continue;
    }
    std::string id;
    for (std::size_t k = 0; k < 36; ++k) id.push_back(char(bytes[at + width * k + width - 1]));
    auto [it, added] = numbers.try_emplace(id, "");
    if (added) {
      char number[40];
      std::snprintf(number, sizeof number, "00000000-0000-0000-0000-%012zu", numbers.size());
      it->second = number;
    }
    for (std::size_t k = 0; k < 36; ++k) bytes[at + width * k + width - 1] = std::uint8_t(it->second[k]);
    at += 36 * width;
  }
  return bytes;
}

SessionRecorder::SessionRecorder(HostEditor& editor, std::string label, SessionChecks checks)
    : editor_(editor), label_(std::move(label)), checks_(checks) {}

const json& SessionRecorder::snapshot_json() {
  const std::string text = editor_.snapshot();
  if (text.empty()) {
    stopped_ = true;
    fault("snapshot", "the snapshot failed: " + std::string(dazo_editor_last_error()));
    return latest_;
  }
  latest_ = json::parse(text);
  return latest_;
}

void SessionRecorder::fault(const std::string& kind, const std::string& what) {
  faulted_ = true;
  // A fault usually shows again at later steps: each kind is reported once a session.
  if (!fault_kinds_.insert(kind).second) {
    ++repeated_faults_;
    return;
  }
  std::ostringstream before;
  for (std::size_t i = 0; i + 1 < recent_.size(); ++i) before << "\n    " << recent_[i];
  ADD_FAILURE() << label_ << ", seed " << seed_ << ", step " << step_ << " (command " << sent_ << "): " << what
                << "\n  command: " << current_command_ << "\n  commands before it:" << before.str();
}

void SessionRecorder::run(std::uint64_t seed, int steps) {
  seed_ = seed;
  SessionRng rng(seed);
  current_command_ = "(the document as it opened)";
  const json first = snapshot_json();
  if (stopped_) return;
  saved_revision_ = first.at("savedRevision").get<std::uint64_t>();
  newest_revision_ = first.at("revision").get<std::uint64_t>();
  record(first);
  // Small documents keep sessions quick: a larger one is first resized to fit kLongestSide.
  const int width = first.at("width").get<int>();
  const int height = first.at("height").get<int>();
  if (std::max(width, height) > kLongestSide) {
    const double scale = double(kLongestSide) / std::max(width, height);
    SessionCommand resize;
    resize.command = {{"op", "resize"},
                      {"width", std::max(1, int(width * scale))},
                      {"height", std::max(1, int(height * scale))}};
    send(resize);
    if (last_error_.empty()) after_success("resize", first.at("revision").get<std::uint64_t>());
  }
  for (step_ = 0; step_ < steps && !stopped_; ++step_) {
    std::vector<SessionCommand> script = plan_commands(SessionView::from(latest_), rng);
    bool refused = false;
    for (SessionCommand& command : script) {
      if (stopped_) break;
      // After a refusal only the end of an open interactive edit is still sent.
      if (refused && !(command.closes_edit && latest_.at("pendingEdit").is_object())) continue;
      const std::uint64_t before = latest_.at("revision").get<std::uint64_t>();
      send(command);
      const std::string op = command.command.at("op").get<std::string>();
      const std::string& error = last_error_;
      if (error.empty()) {
        after_success(op, before);
      } else {
        refused = true;
        after_refusal(error, before);
      }
    }
  }
  if (!stopped_ && checks_ == SessionChecks::full) walk_history();
  if (repeated_faults_ > 0) {
    std::printf("%s, seed %llu: %d later faults of the kinds reported\n", label_.c_str(),
                static_cast<unsigned long long>(seed_), repeated_faults_);
  }
}

void SessionRecorder::send(SessionCommand& planned) {
  json& command = planned.command;
  if (planned.needs_token) {
    const json& pending = latest_.at("pendingEdit");
    command["token"] = pending.is_object() ? pending.at("token") : json(1);
  }
  const std::string text = command.dump();
  current_command_ = text.size() > 600 ? text.substr(0, 600) + "..." : text;
  if (planned.image) {
    current_command_ += " with an image of " + std::to_string(planned.image->width) + " x " +
                        std::to_string(planned.image->height);
  }
  recent_.push_back(current_command_);
  if (recent_.size() > kRecentCommands) recent_.pop_front();
  const std::optional<HostImage>& image = planned.image;
  last_error_ = image ? editor_.put(text, image->rgba, image->width, image->height) : editor_.send(text);
  ++sent_;
  if (log_) std::printf("%s #%d %s -> %s\n", label_.c_str(), sent_, current_command_.c_str(),
                        last_error_.empty() ? "ok" : last_error_.c_str());
  const std::vector<std::string>& foreseen = planned.may_refuse;
  if (!last_error_.empty() && checks_ == SessionChecks::full &&
      std::find(foreseen.begin(), foreseen.end(), last_error_) == foreseen.end()) {
    fault("refused " + last_error_, "refused a command the snapshot allows: " + last_error_);
  }
}

void SessionRecorder::after_refusal(const std::string& message, std::uint64_t revision_before) {
  const json& snapshot = snapshot_json();
  if (checks_ != SessionChecks::full) {
    digests_.push_back(fnv_text(message));
    return;
  }
  if (snapshot.at("revision").get<std::uint64_t>() != revision_before) {
    fault("refusal revision", "a refused command changed the revision");
    return;
  }
  const auto it = records_.find(revision_before);
  if (it == records_.end()) return;
  const HostImage render = editor_.render();
  if (render != it->second.render) {
    fault("refusal render",
          "a refused command changed the render: " + image_difference(it->second.render, render));
  }
}

void SessionRecorder::after_success(const std::string& op, std::uint64_t revision_before) {
  const json& snapshot = snapshot_json();
  if (stopped_) return;
  const std::uint64_t revision = snapshot.at("revision").get<std::uint64_t>();
  const bool editing = snapshot.at("pendingEdit").is_object();
  if (op == "set_saved") saved_revision_ = revision;
  if (op == "mark_dirty") saved_revision_ = kNeverSaved;
  if (checks_ == SessionChecks::full) check_saved_status(snapshot);

  const bool restores = op == "undo" || op == "redo" || op == "cancel_edit" ||
                        (op == "commit_edit" && revision <= newest_revision_);
  const bool keeps_revision = op == "select_layer" || op == "set_saved" || op == "mark_dirty" ||
                              op == "begin_edit" || (editing && revision == revision_before);
  if (checks_ == SessionChecks::full && !restores && !keeps_revision && revision <= newest_revision_) {
    fault("revision", "the command succeeded without a new revision (" + std::to_string(revision) + ")");
    return;
  }
  newest_revision_ = std::max(newest_revision_, revision);
  if (restores) {
    compare_with_record(snapshot, op);
  } else if (op != "set_saved" && op != "mark_dirty" && op != "begin_edit") {
    record(snapshot);
  } else if (checks_ != SessionChecks::full) {
    digests_.push_back(fnv(editor_.render().rgba, fnv_text(op)));
  }
  if (checks_ == SessionChecks::full && !editing) check_transformable(snapshot);
}

void SessionRecorder::record(const json& snapshot) {
  const std::uint64_t revision = snapshot.at("revision").get<std::uint64_t>();
  const bool editing = snapshot.at("pendingEdit").is_object();
  StateRecord state;
  state.render = editor_.render();
  state.layers = document_part(snapshot);
  const std::vector<std::uint8_t> file = editor_.write_psd();
  if (file.empty()) {
    fault("write", "writing the document failed: " + std::string(dazo_editor_last_error()));
    return;
  }
  if (checks_ != SessionChecks::full) {
    digests_.push_back(state_digest(state.render, file, state.layers));
    return;
  }
  if (editing) {
    // The file of an open edit is the document before it.
    const std::uint64_t base = snapshot.at("pendingEdit").at("baseRevision").get<std::uint64_t>();
    const auto it = records_.find(base);
    if (it != records_.end() && it->second.has_file && fnv(file) != it->second.file_digest) {
      fault("edit file", "during an interactive edit the written file is not the one of the state before it");
      return;
    }
  } else {
    state.has_file = true;
    state.file_digest = fnv(file);
    state.file_size = file.size();
    check_reopened(file, state.render, snapshot);
  }
  records_[revision] = std::move(state);
}

void SessionRecorder::compare_with_record(const json& snapshot, const std::string& what) {
  const std::uint64_t revision = snapshot.at("revision").get<std::uint64_t>();
  const HostImage render = editor_.render();
  const std::vector<std::uint8_t> file = editor_.write_psd();
  const std::string layers = document_part(snapshot);
  if (checks_ != SessionChecks::full) {
    digests_.push_back(state_digest(render, file, layers));
    return;
  }
  const auto it = records_.find(revision);
  if (it == records_.end()) {
    fault(what + " revision", what + " gave revision " + std::to_string(revision) + ", which no command made");
    return;
  }
  const StateRecord& want = it->second;
  const std::string at = what + " to revision " + std::to_string(revision) + ": ";
  if (render != want.render) {
    fault(what + " render",
          at + "the render differs from the state's: " + image_difference(want.render, render));
  } else if (layers != want.layers) {
    fault(what + " snapshot",
          at + "the snapshot differs from the state's:" + text_difference(want.layers, layers));
  } else if (want.has_file && fnv(file) != want.file_digest) {
    fault(what + " file", at + "the written file differs from the state's (" + std::to_string(file.size()) +
                              " bytes, then " + std::to_string(want.file_size) + ")");
  }
}

void SessionRecorder::check_reopened(const std::vector<std::uint8_t>& file, const HostImage& render,
                                     const json& snapshot) {
  HostEditor reopened(file);
  if (!reopened.is_open()) {
    fault("reopen", "the written file does not open: " + reopened.open_error());
    return;
  }
  const HostImage again = reopened.render();
  if (again != render) {
    fault("reopen render",
          "the written file, opened again, renders otherwise: " + image_difference(render, again));
    return;
  }
  const std::string want = layers_as_filed(snapshot);
  const std::string got = layers_as_filed(json::parse(reopened.snapshot()));
  if (got != want) {
    fault("reopen layers", "the written file, opened again, has other layers:" + text_difference(want, got));
  }
}

void SessionRecorder::check_transformable(const json& snapshot) {
  const json& active = snapshot.at("activeLayerId");
  for (const json& layer : snapshot.at("layers")) {
    if (layer.at("id") != active || !layer.at("smartObject").is_object() || layer.at("locked").get<bool>() ||
        !layer.at("smartObject").at("transformable").get<bool>()) {
      continue;
    }
    const json scale = {{"op", "scale_layer"}, {"layerId", layer.at("id")},
                        {"width", layer.at("width").get<int>() + 1}, {"height", layer.at("height").get<int>() + 1}};
    const std::string error = editor_.preview(scale.dump(), 64);
    if (!error.empty() && error != "图层像素已锁定。") {
      fault("transformable", "the snapshot calls layer " + layer.at("id").get<std::string>() +
            " transformable, but scale_layer is refused: " + error);
    }
  }
}

void SessionRecorder::check_saved_status(const json& snapshot) {
  if (snapshot.at("pendingEdit").is_object()) return;
  const std::uint64_t revision = snapshot.at("revision").get<std::uint64_t>();
  const std::uint64_t saved = snapshot.at("savedRevision").get<std::uint64_t>();
  if (saved != saved_revision_ || snapshot.at("dirty").get<bool>() != (revision != saved_revision_)) {
    fault("saved", "saved revision " + std::to_string(saved) + " and dirty " + snapshot.at("dirty").dump() +
          " at revision " + std::to_string(revision) + "; the host saved revision " + std::to_string(saved_revision_));
  }
}

void SessionRecorder::walk_history() {
  // Forward to the newest state first: undoing from a state with redo steps left would push
  // them past the redo stack's limit.
  std::uint64_t top = 0;
  for (const char* op : {"redo", "undo", "redo"}) {
    if (std::string(op) == "undo") top = latest_.at("revision").get<std::uint64_t>();
    const char* can = std::string(op) == "undo" ? "canUndo" : "canRedo";
    while (!stopped_ && latest_.at(can).get<bool>()) {
      const std::string command = std::string("{\"op\":\"") + op + "\"}";
      current_command_ = command + " (walking the whole history)";
      const std::string error = editor_.send(command);
      ++sent_;
      if (!error.empty()) {
        fault("walk", std::string(op) + " failed: " + error);
        return;
      }
      compare_with_record(snapshot_json(), op);
    }
  }
  if (!stopped_ && latest_.at("revision").get<std::uint64_t>() != top) {
    fault("walk end", "undoing and redoing the whole history did not end at revision " + std::to_string(top));
  }
}

}  // namespace kestro::test
