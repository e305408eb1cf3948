// The editor's undoable state and the record of an open interactive edit.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/command_limits.h"
#include "editor/selection.h"
#include "model/document.h"
#include "model/layer.h"

namespace kestro {

// Everything an undo step restores. Copies share pixel storage and the stores' byte
// payloads with the original until one side writes.
struct State {
  Document document{0, 0, PixelFormat{}};
  Selection selection;
  // Stamped when the state was committed; 0 in a state that never was.
  std::uint64_t revision = 0;
  // Texts for the user, each at most once, in the order first added.
  std::vector<std::string> warnings;
  // The memory budget a read of the document's file has (document_budget): the re-open budget,
  // smaller only in tests that work near it with small documents.
  std::uint64_t reopen_budget = kReopenBudgetBytes;
};

// An interactive move or resize ("transform") or the placing of a new image ("placement")
// between "begin_edit" and "commit_edit" or "cancel_edit".
struct PendingEdit {
  State base;  // the state at "begin_edit"
  std::uint64_t base_saved_revision = 0;
  std::uint64_t token = 0;  // the host echoes it to commit or cancel
  std::string kind;
  std::optional<std::uint64_t> target;
  // The target layer as it was, the source of every live step; never changed, so shared.
  std::shared_ptr<const Layer> pristine;
  bool changed = false;  // the live state differs from `base` in a way worth recording
};

}  // namespace kestro
