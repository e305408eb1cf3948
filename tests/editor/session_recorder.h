// A seeded editing session run through the C interface, with a record of every state it
// reaches: after each command digests of the render and the written file are kept by
// revision, so that undo and redo can be compared with what the state was, the written file
// opened again must render as the state did, and a replay must give the same bytes. A saved
// file is opened again and takes the session's next commands too.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_json.h"
#include "host_editor.h"
#include "session_planner.h"
#include "session_twin.h"

namespace kestro::test {

enum class SessionChecks {
  full,          // every check below
  digests_only,  // only the digests, for a replay
};

class SessionRecorder {
 public:
  SessionRecorder(HostEditor& editor, std::string label, SessionChecks checks);

  // Runs `steps` planned steps from the seed on the document at its own size, then (with full
  // checks) undoes and redoes the whole history. Checks after each command:
  // - a refusal is one the snapshot could not foresee, and leaves the editor as it was;
  // - a command that changes the document makes a new revision;
  // - undo, redo and the end of an interactive edit bring back a recorded state: the same
  //   render, the same written bytes, the same layers and selection;
  // - the written file opens again and renders as the state did, with the same layers and
  //   the same text models and places of its text layers, and written again it gives the
  //   same bytes (in documents of more than kFilesEachStateArea pixels, only the files
  //   saved);
  // - the document saved last (as it opened, at each "set_saved", and in large documents
  //   every few steps; every third save as PSB), opened again, gives the same bytes written
  //   again, and takes the same commands: each
  //   succeeds on both or is refused on both alike, and both render the same and show the
  //   same layers;
  // - a smart object the snapshot calls transformable can be scaled;
  // - a text layer's model holds every member "set_text" takes, and a text edit that sends
  //   the model back shows it;
  // - the saved revision and "dirty" follow set_saved and mark_dirty.
  // Each fault is reported with the seed, the step and the commands before it, the first of
  // each kind only; the session goes on.
  void run(std::uint64_t seed, int steps);

  // Of a run with digests only: one digest per command sent, of its outcome, the render, and
  // the written file and snapshot with smart-object ids numbered in order of appearance.
  const std::vector<std::uint64_t>& digests() const { return digests_; }
  bool faulted() const { return faulted_; }
  int commands_sent() const { return sent_; }
  // States recorded (one per revision reached) and faults found, the repeated ones included.
  int states_recorded() const { return static_cast<int>(records_.size()); }
  int faults_found() const { return static_cast<int>(fault_kinds_.size()) + repeated_faults_; }
  void set_log(bool log) { log_ = log; }

 private:
  struct StateRecord {
    SessionRender render;
    bool has_file = false;  // false for the live states of an interactive edit, and in large documents
    std::uint64_t file_digest = 0;
    std::size_t file_size = 0;
    std::string layers;  // the snapshot's document part
  };

  // Takes a new snapshot and render; latest_ and latest_render_ keep them.
  void observe();
  // Sends one planned command to the editor and to the reopened document, and checks both.
  // False when it was refused.
  bool step(SessionCommand& command);
  void send(SessionCommand& command);
  void after_success(const SessionCommand& command, std::uint64_t revision_before);
  void after_refusal(const std::string& message, std::uint64_t revision_before);
  void record(const json& snapshot);
  // Compares the current state with the record of its revision, and its written file too when
  // `with_file`.
  void compare_with_record(const std::string& what, bool with_file);
  void check_reopened(const std::vector<std::uint8_t>& file, const json& snapshot);
  // The file opened as `reopened`, written again as a `kind` ("PSD" or "PSB") file, gives its
  // bytes again.
  void check_written_again(HostEditor& reopened, const std::vector<std::uint8_t>& file, const char* kind);
  void check_transformable(const json& snapshot);
  void check_saved_status(const json& snapshot);
  void check_text_models(const SessionCommand& command);
  // Saves the document: drops its selection (a file keeps none), then reopen_saved().
  void save();
  // Writes the document as the host saves it and opens the file again: the reopened
  // document takes the next commands too.
  void reopen_saved();
  void follow_twin(const std::string& twin_error);
  void walk_history();
  void fault(const std::string& kind, const std::string& what);

  HostEditor& editor_;
  std::string label_;
  SessionChecks checks_;
  std::uint64_t seed_ = 0;
  int step_ = 0;
  int sent_ = 0;
  bool faulted_ = false;
  bool stopped_ = false;  // the editor no longer answers: nothing more can be checked
  std::set<std::string> fault_kinds_;
  int repeated_faults_ = 0;
  bool log_ = false;
  std::string current_command_;
  std::string last_error_;  // of the command sent last; empty when it succeeded
  std::deque<std::string> recent_;
  std::map<std::uint64_t, StateRecord> records_;
  std::uint64_t newest_revision_ = 0;
  std::uint64_t saved_revision_ = 0;
  bool edit_open_ = false;
  std::uint64_t edit_base_ = 0;
  std::vector<std::uint64_t> digests_;
  json latest_ = json::object();  // the snapshot after the last command
  SessionRender latest_render_;   // the render after the last command
  SessionScale scale_;
  // Small documents are written and opened again at every state; large ones at each save,
  // and saved every few steps.
  bool files_each_state_ = true;
  std::unique_ptr<SessionTwin> twin_;  // the file saved last, opened again
  std::uint64_t twin_revision_ = 0;    // the revision it was saved at
  int saves_ = 0;
};

}  // namespace kestro::test
