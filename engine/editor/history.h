// The undo and redo history's limits: 30 states a stack and 256 MiB of storage that only
// history states hold, or the newest step to undo alone when it holds more.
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
// document: the image resources and the list of document-level blocks as read; the
// smart-object store's link-block payloads, source data and source records; the
// smart-filter-effects blocks, record bodies and record masks; the pieces of the file's kept
// composite; the pattern tiles; the saved paths' resource payloads as read; and the
// points of every layer's vector mask and vector shape, by the shared part that holds them;
// and every layer's blocks kept as read and its keys and values, by the storage its copies
// share.
void visit_extra_storage(const Document& document,
                         const std::function<void(const void*, std::size_t)>& visit);

// The bytes of the raw blending ranges in the tree, which history states never share.
std::uint64_t blending_range_bytes(const std::vector<Layer>& layers);

// The bytes every copy of the document holds of its own: the layers' blending ranges, the
// document's metadata keys and values, global layer-mask info and colour profile, the
// channels' display-info records and the saved paths' points.
std::uint64_t document_copy_bytes(const Document& document);

// The bytes that the history states hold and the current state does not: the storage of
// every pixel buffer (layer pixels, raster masks, smart-filter masks, vector-mask and shape
// rasters, channels, the saved composite), selection coverage planes and outlines, and the
// payloads visit_extra_storage lists, each shared block once, plus every history state's
// document_copy_bytes. Storage that holds no memory yet (a blank layer nobody has painted,
// see PixelMemory) counts nothing.
std::uint64_t history_only_bytes(const Editor& editor);

// The same for the undo states alone, against the current state and every redo state: what
// the 256 MiB budget limits.
std::uint64_t undo_only_bytes(const Editor& editor);

// Drops the oldest states until each stack holds at most 30 and the undo states hold at most
// `budget` bytes that neither the current state nor a redo state holds; the newest undo
// state is never dropped for its size, so the last step can always be undone: when it alone
// holds more than the budget, it is the only undo state left. Redo states are never dropped
// for their size: they were the document a moment ago, and undo and redo only move states
// between the stacks, so what all states hold together is what they held after the last
// edit, when the undo states alone were trimmed. Over the budget, the file's kept composite
// goes from every history state that does not share it with the current state before any
// state is dropped. Tests pass a smaller budget to see the same rules on small documents.
void trim_history(Editor& editor, std::uint64_t budget = kHistoryBudgetBytes);

}  // namespace kestro
