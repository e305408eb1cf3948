// The seeded session: sending planned commands, recording each state by revision and
// checking undo, redo, reopening and replay against the record.
#include "session_recorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "session_compare.h"

namespace kestro::test {
namespace {

// Stands for "no saved revision" after mark_dirty: the snapshot's savedRevision must then show
// this value, the largest signed 64-bit number, and "dirty" must be true at whatever lower
// revision the document has.
constexpr std::uint64_t kNeverSaved = 9'223'372'036'854'775'807ULL;
// The newest entry is the command being sent, so a fault lists at most nine commands before it.
constexpr std::size_t kRecentCommands = 10;
// Documents up to this area are written, and the file opened again, at every state; larger
// ones when saved, every kLargeSaveSteps steps.
constexpr std::int64_t kFilesEachStateArea = 2'000'000;
// Steps count from 0 and a save follows when step % 3 is 2: after steps 2, 5, 8 and so on.
constexpr int kLargeSaveSteps = 3;
// Compared whole with the editor's error, so it must stay the same text, character for character.
const char* const kReopenBudgetRefusal =
    "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。";
// The part of the snapshot an undo step restores: the document and its selection.
std::string document_part(const json& snapshot) {
  // Revision, saved status and the undo and redo flags stay out: they can differ when an undo
  // comes back to the same document, and the comparison would then fail for no reason.
  return json{{"activeLayerId", snapshot.at("activeLayerId")}, {"height", snapshot.at("height")},
              {"layers", snapshot.at("layers")},             {"selection", snapshot.at("selection")},
              {"warnings", snapshot.at("warnings")},         {"width", snapshot.at("width")}}
      .dump();
}

// What a file keeps of each layer for the host beyond what the render shows: names, order,
// nesting, opacity, blending, clipping and masks, and of text layers their text model and
// place (where new text without "x" and "y" goes, also when a crop left nothing to show).
std::string layers_as_filed(const json& snapshot) {
  json out = json::array();
  for (const json& layer : snapshot.at("layers")) {
    // The braces make a JSON array of six values, compared by position. Of the parent just its
    // absence is kept, not its id.
    json filed = {layer.at("name"), layer.at("parentId").is_null(), layer.at("opacity"), layer.at("blendMode"),
                  layer.at("clipping"), layer.at("mask")};
    // A text layer's array grows from six values to nine: its comparable text model, then x and y.
    if (layer.at("text").is_object()) {
      filed.push_back(comparable_text(layer.at("text")));
      for (const char* member : {"x", "y"}) filed.push_back(layer.at(member));
    }
    out.push_back(std::move(filed));
  }
  return out.dump();
}

// A state's digest for a replay: its render, written file and snapshot, the last two with
// their random ids numbered.
std::uint64_t state_digest(std::uint64_t render, const std::vector<std::uint8_t>& file, const std::string& layers) {
  // The digests are chained: the render's digest starts the file's, and that one starts the
  // snapshot's, so a change in one of the three changes the final number.
  const std::uint64_t digest = bytes_digest(with_numbered_ids(file), render);
  return bytes_digest(with_numbered_ids(std::vector<std::uint8_t>(layers.begin(), layers.end())), digest);
}

// The layer's text as the snapshot shows it: each line break one "\n".
std::string shown_text(std::string text) {
  // Pairs go first, or "\r\n" would become two breaks. "a\r\nb\rc" loses the "\r" of its pair
  // here, giving "a\nb\rc", and the replace below turns the lone "\r" into "\n".
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  std::replace(text.begin(), text.end(), '\r', '\n');
  return text;
}

}  // namespace

// Nothing is read from the editor yet; run takes the first snapshot.
SessionRecorder::SessionRecorder(HostEditor& editor, std::string label, SessionChecks checks)
    : editor_(editor), label_(std::move(label)), checks_(checks) {}

// Refreshes latest_ and latest_render_ together, so that the checks see the snapshot and render of
// one state. It has to follow each command sent before anything is compared.
void SessionRecorder::observe() {
  const std::string text = editor_.snapshot();
  // An empty text means failure. latest_ keeps the previous state, and stopped_ tells the callers
  // to end the session, since nothing more can be compared.
  if (text.empty()) {
    stopped_ = true;
    fault("snapshot", "the snapshot failed: " + std::string(dazo_editor_last_error()));
    return;
  }
  latest_ = json::parse(text);
  latest_render_ = session_render(editor_);
}

// Reports a fault without ending the session: it neither throws nor sets stopped_, so a caller
// that cannot go on must return by itself. Kinds are plain strings, and a caller widens or narrows
// what counts as a repeat by what it puts in them.
void SessionRecorder::fault(const std::string& kind, const std::string& what) {
  faulted_ = true;
  // A fault usually shows again at later steps: each kind is reported once a session.
  if (!fault_kinds_.insert(kind).second) {
    ++repeated_faults_;
    return;
  }
  std::ostringstream before;
  // Leaves out the last entry. Written as i + 1 < size because size - 1 would wrap to a huge
  // number when no command was sent yet.
  for (std::size_t i = 0; i + 1 < recent_.size(); ++i) before << "\n    " << recent_[i];
  ADD_FAILURE() << label_ << ", seed " << seed_ << ", step " << step_ << " (command " << sent_ << "): " << what
                << "\n  command: " << current_command_ << "\n  commands before it:" << before.str();
}

// Records the opened document, then plans each step from the latest snapshot and sends its script
// command by command. With full checks a reopened copy (the twin) takes the same commands
// alongside, and the whole history is walked at the end. The plan depends on the seed and the
// snapshots alone, apart from the undo and redo flags the twin narrows.
void SessionRecorder::run(std::uint64_t seed, int steps) {
  seed_ = seed;
  SessionRng rng(seed);
  current_command_ = "(the document as it opened)";
  observe();
  if (stopped_) return;
  const int width = latest_.at("width").get<int>();
  const int height = latest_.at("height").get<int>();
  scale_ = SessionScale::of(width, height);
  // Multiplied in 64 bits, as two large int sides could overflow. The limit is included: 2000 x
  // 1000 still writes a file at each state, 2001 x 1000 does not. The choice stays for the whole
  // session, also when a command resizes the canvas.
  files_each_state_ = std::int64_t(width) * height <= kFilesEachStateArea;
  saved_revision_ = latest_.at("savedRevision").get<std::uint64_t>();
  newest_revision_ = latest_.at("revision").get<std::uint64_t>();
  // Without this first record, an undo back to the opened document would have nothing to be
  // compared with.
  record(latest_);
  // The host saves the document as it opened and goes on with the file opened again too.
  if (checks_ == SessionChecks::full) reopen_saved();
  // step_ counts scripts, while sent_ counts commands: an interactive edit is one step with
  // several commands.
  for (step_ = 0; step_ < steps && !stopped_; ++step_) {
    SessionView view = SessionView::from(latest_, scale_);
    if (twin_) {
      // Both documents must be able to undo (or redo) what the plan undoes: the reopened
      // one has no history from before its save.
      view.can_undo = view.can_undo && twin_->snapshot().at("canUndo").get<bool>();
      view.can_redo = view.can_redo && twin_->snapshot().at("canRedo").get<bool>();
    }
    // The whole script is planned from the view before its first command, so it cannot know the
    // token of an edit it opens itself; send fills that in.
    std::vector<SessionCommand> script = plan_commands(view, rng);
    bool refused = false;
    for (SessionCommand& command : script) {
      if (stopped_) break;
      // After a refusal only the end of an open interactive edit is still sent.
      if (refused && !(command.closes_edit && latest_.at("pendingEdit").is_object())) continue;
      if (!step(command)) refused = true;
    }
    // A large document is saved every few steps, as a host saves long work.
    if (!files_each_state_ && checks_ == SessionChecks::full && step_ % kLargeSaveSteps == kLargeSaveSteps - 1 &&
        !stopped_ && !latest_.at("pendingEdit").is_object()) {
      // When an edit is open at its turn, the save is skipped, and the next chance comes three
      // steps later.
      save();
    }
  }
  // The walk below sends its commands to the document alone, so the twin would fall behind; it
  // also lacks the history from before its save.
  twin_.reset();
  if (!stopped_ && checks_ == SessionChecks::full) walk_history();
  if (repeated_faults_ > 0) {
    std::printf("%s, seed %llu: %d later faults of the kinds reported\n", label_.c_str(),
                static_cast<unsigned long long>(seed_), repeated_faults_);
  }
}

// Sends one command to the document and to the twin, observes the result, checks it, then compares
// the two. Returns whether the document took the command, not whether the checks passed.
bool SessionRecorder::step(SessionCommand& command) {
  const auto started = std::chrono::steady_clock::now();
  // A copy, because observe replaces latest_, while the twin and the checks still need the state
  // the command was sent to.
  const json before = latest_;
  // Comes before the twin's send: it writes the token into the command, which the twin then
  // receives.
  send(command);
  std::string twin_error;
  if (twin_) twin_error = twin_->send(command, before);
  observe();
  if (stopped_) return false;
  const std::string op = command.command.at("op").get<std::string>();
  // Kept in a local because save, further down, can call step again and overwrite last_error_.
  const bool succeeded = last_error_.empty();
  const std::uint64_t revision_before = before.at("revision").get<std::uint64_t>();
  if (succeeded) {
    after_success(command, revision_before);
  } else {
    after_refusal(last_error_, revision_before);
  }
  // Comes before the save below, which drops this twin for a new one: the old one still has to be
  // compared after this command.
  if (twin_) follow_twin(twin_error);
  if (succeeded && op == "set_saved" && checks_ == SessionChecks::full) save();
  if (log_) {
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("    (%lld ms with its checks)\n", static_cast<long long>(took.count()));
  }
  return succeeded;
}

// Sends the command to the document alone and leaves the result in last_error_, empty on success.
// It compares no state; the caller observes afterwards.
void SessionRecorder::send(SessionCommand& planned) {
  json& command = planned.command;
  if (planned.needs_token) {
    const json& pending = latest_.at("pendingEdit");
    // Without an open edit the command still goes out, with 1 as its token, so the editor decides
    // what to answer.
    command["token"] = pending.is_object() ? pending.at("token") : json(1);
  }
  const std::string text = command.dump();
  // The cut at 600 bytes is for messages and the log; the editor gets the full text.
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
  // A large document may come to the re-open budget with any command that adds pixels, which
  // the snapshot cannot tell (it shows no sizes of masks and embedded sources); the refusal
  // must still leave the document as it was.
  const bool over_budget = !files_each_state_ && last_error_ == kReopenBudgetRefusal;
  // A refusal must match one of the planned texts exactly to pass. The message is part of the
  // fault's kind, so each different refusal is reported once. A replay skips this, as
  // after_refusal puts the message into its digests.
  if (!last_error_.empty() && checks_ == SessionChecks::full && !over_budget &&
      std::find(foreseen.begin(), foreseen.end(), last_error_) == foreseen.end()) {
    fault("refused " + last_error_, "refused a command the snapshot allows: " + last_error_);
  }
}

// A replay just notes the message's digest. With full checks, a refused command must leave the
// revision as it was and the render equal to the one recorded for it.
void SessionRecorder::after_refusal(const std::string& message, std::uint64_t revision_before) {
  if (checks_ != SessionChecks::full) {
    digests_.push_back(text_digest(message));
    return;
  }
  if (latest_.at("revision").get<std::uint64_t>() != revision_before) {
    fault("refusal revision", "a refused command changed the revision");
    return;
  }
  const auto it = records_.find(revision_before);
  // A revision has no record when record gave up on it after a fault, such as a failed write;
  // there is nothing to compare then.
  if (it == records_.end()) return;
  if (!latest_render_.same_as(it->second.render)) {
    fault("refusal render",
          "a refused command changed the render: " + render_difference(it->second.render, latest_render_));
  }
}

// Sorts a successful command into one of three: it returned to a known state (compared with its
// record), it made or changed a state (recorded), or it touched just the saved status or opened an
// edit.
void SessionRecorder::after_success(const SessionCommand& command, std::uint64_t revision_before) {
  const json& snapshot = latest_;
  const std::string op = command.command.at("op").get<std::string>();
  const std::uint64_t revision = snapshot.at("revision").get<std::uint64_t>();
  const bool editing = snapshot.at("pendingEdit").is_object();
  // Both updates must come before check_saved_status, which compares the snapshot with
  // saved_revision_.
  if (op == "set_saved") saved_revision_ = revision;
  if (op == "mark_dirty") saved_revision_ = kNeverSaved;
  if (checks_ == SessionChecks::full) check_saved_status(snapshot);

  // A commit counts as a return when it ends at a revision already seen. With 8 the newest, a
  // commit at 8 is compared with record 8, and one at 9 is recorded as new.
  const bool restores = op == "undo" || op == "redo" || op == "cancel_edit" ||
                        (op == "commit_edit" && revision <= newest_revision_);
  const bool keeps_revision = op == "select_layer" || op == "set_saved" || op == "mark_dirty" ||
                              op == "begin_edit" || (editing && revision == revision_before);
  // Measured against the newest revision ever seen, not the one before the command. After an undo
  // from 9 to 6, a new command must give at least 10: a 7 would reuse the number of another state
  // and overwrite its record.
  if (checks_ == SessionChecks::full && !restores && !keeps_revision && revision <= newest_revision_) {
    fault("revision", "the command succeeded without a new revision (" + std::to_string(revision) + ")");
    return;
  }
  // An undo must not lower it, hence the maximum.
  newest_revision_ = std::max(newest_revision_, revision);
  if (restores) {
    compare_with_record(op, true);
  } else if (op != "set_saved" && op != "mark_dirty" && op != "begin_edit") {
    // select_layer comes here too although it keeps its revision: the active layer is part of the
    // recorded snapshot, so the revision's entry is replaced.
    record(snapshot);
  } else if (checks_ != SessionChecks::full) {
    // These commands make no state to record, so a replay mixes the command's name into the
    // render's digest to show that it succeeded here.
    digests_.push_back(latest_render_.digest ^ text_digest(op));
  }
  if (checks_ == SessionChecks::full && !editing) check_transformable(snapshot);
  if (checks_ == SessionChecks::full) check_text_models(command);
}

// Stores the state under its revision for later undo and redo checks. Large documents keep render
// and snapshot without a file; a replay adds a digest and stores no record.
void SessionRecorder::record(const json& snapshot) {
  const std::uint64_t revision = snapshot.at("revision").get<std::uint64_t>();
  const bool editing = snapshot.at("pendingEdit").is_object();
  StateRecord state;
  state.render = latest_render_;
  state.layers = document_part(snapshot);
  if (checks_ == SessionChecks::full && !files_each_state_) {
    records_[revision] = std::move(state);
    return;
  }
  const std::vector<std::uint8_t> file = editor_.write_psd();
  if (file.empty()) {
    fault("write", "writing the document failed: " + std::string(dazo_editor_last_error()));
    return;
  }
  if (checks_ != SessionChecks::full) {
    digests_.push_back(state_digest(latest_render_.digest, file, state.layers));
    return;
  }
  if (editing) {
    // The file of an open edit is the document before it.
    const std::uint64_t base = snapshot.at("pendingEdit").at("baseRevision").get<std::uint64_t>();
    const auto it = records_.find(base);
    // Compared just when the base state has a recorded file; otherwise the live state is stored
    // unchecked.
    if (it != records_.end() && it->second.has_file && bytes_digest(file) != it->second.file_digest) {
      fault("edit file", "during an interactive edit the written file is not the one of the state before it");
      return;
    }
  } else {
    // Stays false for the live states of an edit, so compare_with_record leaves out their file.
    state.has_file = true;
    state.file_digest = bytes_digest(file);
    state.file_size = file.size();
    check_reopened(file, snapshot);
  }
  records_[revision] = std::move(state);
}

// Compares the current state with the record of its revision: render, then snapshot, then file,
// stopping at the first difference. A replay compares nothing and adds a digest, whatever
// with_file says.
void SessionRecorder::compare_with_record(const std::string& what, bool with_file) {
  const json& snapshot = latest_;
  const std::uint64_t revision = snapshot.at("revision").get<std::uint64_t>();
  const std::string layers = document_part(snapshot);
  if (checks_ != SessionChecks::full) {
    digests_.push_back(state_digest(latest_render_.digest, editor_.write_psd(), layers));
    return;
  }
  const auto it = records_.find(revision);
  if (it == records_.end()) {
    fault(what + " revision", what + " gave revision " + std::to_string(revision) + ", which no command made");
    return;
  }
  const StateRecord& want = it->second;
  const std::string at = what + " to revision " + std::to_string(revision) + ": ";
  if (!latest_render_.same_as(want.render)) {
    fault(what + " render",
          at + "the render differs from the state's: " + render_difference(want.render, latest_render_));
  } else if (layers != want.layers) {
    fault(what + " snapshot",
          at + "the snapshot differs from the state's:" + text_difference(want.layers, layers));
  } else if (want.has_file && with_file) {
    const std::vector<std::uint8_t> file = editor_.write_psd();
    if (bytes_digest(file) != want.file_digest) {
      fault(what + " file", at + "the written file differs from the state's (" + std::to_string(file.size()) +
                                " bytes, then " + std::to_string(want.file_size) + ")");
    }
  }
}

// Opens the file in a second editor and expects the same render, the same layers and, written once
// more, the same file. A failed opening or another render ends the check; differing layers do not.
void SessionRecorder::check_reopened(const std::vector<std::uint8_t>& file, const json& snapshot) {
  HostEditor reopened(file);
  if (!reopened.is_open()) {
    fault("reopen", "the written file does not open: " + reopened.open_error());
    return;
  }
  const SessionRender again = session_render(reopened);
  if (!again.same_as(latest_render_)) {
    // Without an image kept in the latest render, the difference is worked out from the two open
    // editors instead.
    fault("reopen render", "the written file, opened again, renders otherwise: " +
                               (latest_render_.image ? render_difference(latest_render_, again)
                                                     : documents_render_difference(editor_, reopened)));
    return;
  }
  const std::string want = layers_as_filed(snapshot);
  const std::string got = layers_as_filed(json::parse(reopened.snapshot()));
  if (got != want) {
    fault("reopen layers", "the written file, opened again, has other layers:" + text_difference(want, got));
  }
  check_written_again(reopened, file, "PSD");
}

void SessionRecorder::check_written_again(HostEditor& reopened, const std::vector<std::uint8_t>& file,
                                          const char* kind) {
  // Written in the format of the first file, or the two could not match. The std::string makes
  // this a comparison of characters rather than of pointers.
  const std::vector<std::uint8_t> again = reopened.write_psd(std::string(kind) == "PSB");
  const std::string difference = file_difference(file, again);
  if (!difference.empty()) {
    fault("second save", std::string("the written ") + kind + " file, opened again and written again, differs: " +
                             difference);
  }
}

void SessionRecorder::save() {
  // A file keeps no selection: the document lets go of its own, so that both documents go on
  // from the same state.
  if (latest_.at("selection").is_object()) {
    SessionCommand clear;
    clear.command = {{"op", "clear_selection"}};
    // Goes through step so that the present twin follows and the new state is recorded. This
    // nested step cannot save again, since its command is not set_saved.
    step(clear);
  }
  // Set after the nested step, which puts its own command here.
  current_command_ = "(saving the document)";
  reopen_saved();
}

// Saves the document, opens the file and, if it matches, makes it the new twin. After a fault on
// the way no twin is left, and the session goes on with the document alone.
void SessionRecorder::reopen_saved() {
  // Dropped first, so that the selecting step below is not compared with the old twin.
  twin_.reset();
  // Counts 2, 5, 8 and so on give a PSB, the others a PSD: one save in three.
  const bool psb = saves_++ % 3 == 2;
  const char* kind = psb ? "PSB" : "PSD";
  const std::vector<std::uint8_t> file = editor_.write_psd(psb);
  if (file.empty()) {
    fault("save", std::string("saving as ") + kind + " failed: " + dazo_editor_last_error());
    return;
  }
  auto twin = std::make_unique<SessionTwin>(file);
  if (!twin->is_open()) {
    fault("saved file", std::string("the saved ") + kind + " file does not open: " + twin->open_error());
    return;
  }
  check_written_again(twin->editor(), file, kind);
  // A file keeps no active layer either: the host selects again the layer it had selected.
  if (std::optional<SessionCommand> select = twin->select_like(latest_)) step(*select);
  // Reads latest_ after the selecting step has refreshed it, so both sides are compared with the
  // layer selected.
  const std::string difference = twin->difference(editor_, latest_render_, latest_);
  if (!difference.empty()) {
    fault("saved file", std::string("the saved ") + kind + " file, opened again, differs: " + difference);
    return;
  }
  twin_ = std::move(twin);
  // Used in follow_twin's messages, to name the save the twin came from.
  twin_revision_ = latest_.at("revision").get<std::uint64_t>();
}

// The twin must give the same error text, or none where the document gave none, and then show the
// same state. At the first difference it is dropped, because later ones would mostly repeat it;
// the next save brings a new one.
void SessionRecorder::follow_twin(const std::string& twin_error) {
  const std::string saved = "the file saved at revision " + std::to_string(twin_revision_) + " and opened again ";
  if (twin_error != last_error_) {
    if (last_error_.empty()) {
      fault("reopened refusal", saved + "refused the command: " + twin_error);
    } else if (twin_error.empty()) {
      fault("reopened success", saved + "took the command the document refused (" + last_error_ + ")");
    } else {
      fault("reopened refusal", saved + "refused it otherwise: " + twin_error + " (the document: " + last_error_ + ")");
    }
    twin_.reset();
    return;
  }
  const std::string difference = twin_->difference(editor_, latest_render_, latest_);
  if (!difference.empty()) {
    fault("reopened state", saved + "took the same commands, and now " + difference);
    twin_.reset();
  }
}

// Tests the snapshot's promise on the active layer, if it is an unlocked smart object called
// transformable, by asking for a preview of a scaling. The command does not go through send, so it
// is neither counted nor listed.
void SessionRecorder::check_transformable(const json& snapshot) {
  const json& active = snapshot.at("activeLayerId");
  for (const json& layer : snapshot.at("layers")) {
    if (layer.at("id") != active || !layer.at("smartObject").is_object() || layer.at("locked").get<bool>() ||
        !layer.at("smartObject").at("transformable").get<bool>()) {
      continue;
    }
    // One pixel more on each side, 40 x 30 becoming 41 x 31, so that the scaling is a real change
    // of size.
    const json scale = {{"op", "scale_layer"}, {"layerId", layer.at("id")},
                        {"width", layer.at("width").get<int>() + 1}, {"height", layer.at("height").get<int>() + 1}};
    const std::string error = editor_.preview(scale.dump(), 64);
    // The accepted refusal says that the layer's pixels are locked; other refusals contradict the
    // snapshot.
    if (!error.empty() && error != "图层像素已锁定。") {
      fault("transformable", "the snapshot calls layer " + layer.at("id").get<std::string>() +
            " transformable, but scale_layer is refused: " + error);
    }
  }
}

// Checks two things: each text layer shows all the members a host sends back, after whatever
// command; and the layer just edited shows the values it was sent.
void SessionRecorder::check_text_models(const SessionCommand& command) {
  // The layer a text edit names, or the one it made (made active).
  const json& target =
      command.command.contains("layerId") ? command.command.at("layerId") : latest_.at("activeLayerId");
  // Points into latest_, so nothing here may call observe while it is in use. Stays null when the
  // target is not a text layer.
  const json* edited = nullptr;
  for (const json& layer : latest_.at("layers")) {
    const json& text = layer.at("text");
    if (!text.is_object()) continue;
    if (target == layer.at("id")) edited = &text;
    for (const std::string& member : text_model_members()) {
      if (!text.contains(member)) {
        fault("text model", "the text object of layer " + layer.at("id").get<std::string>() + " has no \"" + member +
                                "\", which set_text takes: a host that sends back the model it drew loses it");
      }
    }
  }
  // Most commands carry no expected text and end here.
  if (!command.expect_text.is_object() || edited == nullptr) return;
  for (const auto& [member, value] : command.expect_text.items()) {
    if (!edited->contains(member)) continue;
    json want = value;
    json got = edited->at(member);
    if (member == "text") want = shown_text(value.get<std::string>());
    if (member == "color") {
      // Colours are the same whatever the case of their hexadecimal digits.
      want = lowercase(want.get<std::string>());
      got = lowercase(got.get<std::string>());
    }
    // Fractions as the file keeps them.
    bool close = false;
    // The tolerance is relative, but not below 0.0001: 0.5 may be off by 0.0001, 250.0 by 0.025.
    // Whole numbers sent as integers must match exactly.
    if (want.is_number_float() && got.is_number()) {
      const double expected = want.get<double>();
      close = std::abs(got.get<double>() - expected) <= 1e-4 * std::max(1.0, std::abs(expected));
    }
    if (got != want && !close) {
      fault("text edit", "set_text took \"" + member + "\" " + want.dump() + ", but the layer's text model shows " +
                             got.dump());
    }
  }
}

// The document must be dirty exactly when its revision is not the saved one: saved at 5, an undo
// to 4 makes it dirty and a redo to 5 clears it. Not checked during an open edit.
void SessionRecorder::check_saved_status(const json& snapshot) {
  if (snapshot.at("pendingEdit").is_object()) return;
  const std::uint64_t revision = snapshot.at("revision").get<std::uint64_t>();
  const std::uint64_t saved = snapshot.at("savedRevision").get<std::uint64_t>();
  if (saved != saved_revision_ || snapshot.at("dirty").get<bool>() != (revision != saved_revision_)) {
    fault("saved", "saved revision " + std::to_string(saved) + " and dirty " + snapshot.at("dirty").dump() +
          " at revision " + std::to_string(revision) + "; the host saved revision " + std::to_string(saved_revision_));
  }
}

// Sends undo and redo straight to the editor, until the snapshot says there are no more, and
// compares each state passed with its record.
void SessionRecorder::walk_history() {
  // Forward to the newest state first: undoing from a state with redo steps left would push
  // them past the redo stack's limit.
  std::uint64_t top = 0;
  for (const char* op : {"redo", "undo", "redo"}) {
    // Read when the undo pass begins, after the first redo pass has reached the newest state.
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
      // Also refreshes canUndo and canRedo, on which the loop ends.
      observe();
      // Files were compared at each undo and redo of the session; here renders and layers.
      if (!stopped_) compare_with_record(op, false);
    }
  }
  // The last redo pass must lead back to where the undo pass began.
  if (!stopped_ && latest_.at("revision").get<std::uint64_t>() != top) {
    fault("walk end", "undoing and redoing the whole history did not end at revision " + std::to_string(top));
  }
}

}  // namespace kestro::test
