// Editor: one open document with its lock, current state, history, revision counters and
// open interactive edit; the object behind a C handle.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "editor/editor_state.h"

namespace kestro {

struct Editor {
  std::mutex mutex;  // serialises the calls on this editor
  State current;
  std::deque<State> undo;  // most recent at the back
  std::deque<State> redo;  // next one at the back
  std::uint64_t next_revision = 1;
  std::uint64_t saved_revision = 0;
  std::uint64_t next_token = 1;
  std::optional<PendingEdit> pending;
};

// A new editor over a transparent rgba8 canvas with one layer "背景", active, at revision 1
// and unsaved. Fails with the canvas-limit message outside 1..30000 a side or above
// 64,000,000 pixels.
std::unique_ptr<Editor> new_canvas_editor(int width, int height);

// A copy of the state, counters and pending edit, without history. The caller holds the
// source's lock.
std::unique_ptr<Editor> clone_editor(const Editor& source);

}  // namespace kestro
