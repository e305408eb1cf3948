// The file a session saved, opened again as a host opens a saved file. The session goes on
// with the same commands on it and on the document that wrote it; the two must stay equal:
// each command succeeds on both or is refused on both with the same message, and they render
// the same and show the same layers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "comparable_text.h"
#include "editor/command_json.h"
#include "host_editor.h"
#include "session_compare.h"
#include "session_planner.h"

namespace kestro::test {

class SessionTwin {
 public:
  // Opens the written file; is_open() is false (and open_error() says why) when it does not.
  explicit SessionTwin(std::span<const std::uint8_t> file);

  bool is_open() const { return editor_.is_open(); }
  const std::string& open_error() const { return editor_.open_error(); }
  // The reopened document's snapshot after its last command.
  const json& snapshot() const { return snapshot_; }
  HostEditor& editor() { return editor_; }

  // Makes the active layer of both documents the same one (a file keeps no active layer):
  // selects the session's active layer here, or returns the command that selects this
  // document's on the session's document when that has none.
  std::optional<SessionCommand> select_like(const json& session);

  // Sends the command planned on the session's document, whose snapshot before it is
  // `session`: layer ids, the open edit's token and the saved revision are this document's.
  // Empty on success, else the error.
  std::string send(const SessionCommand& command, const json& session);

  // What differs between this document and the session's (`shown` and `session`: its render
  // and snapshot after the same commands); empty when nothing does.
  std::string difference(HostEditor& session_editor, const SessionRender& shown, const json& session);

 private:
  json translated(json command, const json& session) const;

  HostEditor editor_;
  json snapshot_;
};

// What a document shows of itself that a saved file must give back and later commands must
// keep alike: the canvas, the active layer, the selection, an open edit and every layer
// (ids replaced by their places in the list, so that two documents compare).
json comparable_document(const json& snapshot);

// What differs between two comparable documents: the first layer that differs, member by
// member, or the members of the document; empty when they are equal.
std::string document_difference(const json& want, const json& got);

}  // namespace kestro::test
