// A seeded editing session run through the C interface, with a record of every state it
// reaches: after each command the render and the written file are kept by revision, so that
// undo and redo can be compared with what the state was, the written file opened again
// must render as the state did, and a replay must give the same bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_json.h"
#include "host_editor.h"
#include "session_planner.h"

namespace kestro::test {

enum class SessionChecks {
  full,          // every check below
  digests_only,  // only the digests, for a replay
};

class SessionRecorder {
 public:
  SessionRecorder(HostEditor& editor, std::string label, SessionChecks checks);

  // Runs `steps` planned steps from the seed, then (with full checks) undoes and redoes the
  // whole history. Checks after each command:
  // - a refusal is one the snapshot could not foresee, and leaves the editor as it was;
  // - a command that changes the document makes a new revision;
  // - undo, redo and the end of an interactive edit bring back a recorded state: the same
  //   render, the same written bytes, the same layers and selection;
  // - the written file opens again and renders as the state did, with the same layers;
  // - a smart object the snapshot calls transformable can be scaled;
  // - the saved revision and "dirty" follow set_saved and mark_dirty.
  // Each fault is reported with the seed, the step and the commands before it, the first of
  // each kind only; the session goes on.
  void run(std::uint64_t seed, int steps);

  // Of a run with digests only: one digest per command sent, of its outcome, the render, and
  // the written file and snapshot with smart-object ids numbered in order of appearance.
  const std::vector<std::uint64_t>& digests() const { return digests_; }
  bool faulted() const { return faulted_; }
  int commands_sent() const { return sent_; }
  void set_log(bool log) { log_ = log; }

 private:
  struct StateRecord {
    HostImage render;
    bool has_file = false;  // false for the live states of an interactive edit
    std::uint64_t file_digest = 0;
    std::size_t file_size = 0;
    std::string layers;  // the snapshot's document part
  };

  // Takes a new snapshot; latest_ keeps it.
  const json& snapshot_json();
  void send(SessionCommand& command);
  void after_success(const std::string& op, std::uint64_t revision_before);
  void after_refusal(const std::string& message, std::uint64_t revision_before);
  void record(const json& snapshot);
  void compare_with_record(const json& snapshot, const std::string& what);
  void check_reopened(const std::vector<std::uint8_t>& file, const HostImage& render, const json& snapshot);
  void check_transformable(const json& snapshot);
  void check_saved_status(const json& snapshot);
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
};

// The bytes with every smart-object id (36 characters 8-4-4-4-12 of lowercase hexadecimal,
// as ASCII or UTF-16BE) replaced by a counter of first appearance: ids are random, so two
// runs of one seed differ only there.
std::vector<std::uint8_t> with_numbered_ids(std::vector<std::uint8_t> bytes);

}  // namespace kestro::test
