// The undo and redo history's limits: 30 states a stack and 256 MiB of storage that only
// history states hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "editor/editor.h"
#include "model/document.h"
#include "model/layer.h"

namespace kestro {

inline constexpr std::size_t kMaxHistoryStates = 30;
inline constexpr std::uint64_t kHistoryBudgetBytes = 268'435'456;  // 256 MiB

// Calls `visit(address, bytes)` once for each non-empty shared byte payload of the
// document's stores: the smart-object store's link-block payloads, source data and source
// records; the smart-filter-effects blocks, record bodies and record masks; the pieces of
// the file's kept composite; the pattern tiles.
void visit_extra_storage(const Document& document,
                         const std::function<void(const void*, std::size_t)>& visit);

// The bytes of metadata keys and values and of preserved PSD block payloads in the tree;
// history states never share these.
std::uint64_t metadata_bytes(const std::vector<Layer>& layers);

// The bytes that the history states hold and the current state does not: pixel storage,
// selection coverage planes and store payloads, each shared block once, plus every history
// state's metadata bytes. Storage that holds no memory yet (a blank layer nobody has
// painted, see PixelMemory) counts nothing.
std::uint64_t history_only_bytes(const Editor& editor);

// The same for the undo states alone, against the current state and every redo state: what
// the 256 MiB budget limits.
std::uint64_t undo_only_bytes(const Editor& editor);

// Drops the oldest states until each stack holds at most 30 and the undo states hold at most
// 256 MiB that neither the current state nor a redo state holds. Redo states are never
// dropped for their size: they were the document a moment ago, and undo and redo only move
// states between the stacks, so what all states hold together is what they held after the
// last edit, when the undo states alone were trimmed to the budget. Over 256 MiB, the file's
// kept composite goes from every history state that does not share it with the current
// state before any state is dropped.
void trim_history(Editor& editor);

}  // namespace kestro
