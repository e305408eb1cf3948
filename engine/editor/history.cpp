// History limits: storage accounting over the history states and the trimming it drives.
#include "editor/history.h"

#include <deque>
#include <optional>
#include <unordered_set>

#include "model/pixel_storage.h"

namespace kestro {
namespace {

using Addresses = std::unordered_set<const void*>;

template <typename Bytes>
void visit_shared(const std::shared_ptr<const Bytes>& bytes,
                  const std::function<void(const void*, std::size_t)>& visit) {
  if (bytes && !bytes->empty()) visit(bytes->data(), bytes->size());
}

// A selection's coverage plane is as large as the area it covers (a whole 8000 x 8000
// canvas is 64 MB), and each selection command makes a new one, so history states count
// it like the pixels of their documents: each piece once, and nothing while the current
// state shares it.
void collect_buffer(const PixelBuffer& buffer, Addresses& live) {
  const void* whole = buffer.storage_identity();
  if (whole == nullptr || !live.insert(whole).second) return;
  buffer.visit_storage([&live](const void* piece, std::size_t) { live.insert(piece); });
}

std::uint64_t buffer_bytes(const PixelBuffer& buffer, const Addresses& live, Addresses& seen) {
  const void* whole = buffer.storage_identity();
  if (whole == nullptr || live.count(whole) != 0 || !seen.insert(whole).second) return 0;
  std::uint64_t size = 0;
  buffer.visit_storage([&](const void* piece, std::size_t bytes) {
    if (live.count(piece) == 0 && seen.insert(piece).second) size += bytes;
  });
  return size;
}

void collect_live(const State& state, Addresses& live) {
  collect_pixel_storage(state.document, live);
  visit_extra_storage(state.document,
                      [&live](const void* address, std::size_t) { live.insert(address); });
  collect_buffer(state.selection.coverage, live);
}

std::uint64_t state_bytes(const State& state, const Addresses& live, Addresses& seen) {
  std::uint64_t size = accumulate_unique_pixel_bytes(state.document, live, seen);
  size += buffer_bytes(state.selection.coverage, live, seen);
  size += metadata_bytes(state.document.layers());
  visit_extra_storage(state.document, [&](const void* address, std::size_t bytes) {
    if (live.count(address) == 0 && seen.insert(address).second) size += bytes;
  });
  return size;
}

// Lets go of the file's composite in every history state that does not share it with the
// current state; true when one went. Such a state still writes the same document, with a
// composite rendered from its layers in place of the file's.
bool drop_kept_composites(Editor& editor) {
  const std::optional<StoredImageData>& live = editor.current.document.metadata().stored_image_data;
  const void* live_pieces = live ? live->pieces.get() : nullptr;
  bool dropped = false;
  for (std::deque<State>* stack : {&editor.undo, &editor.redo}) {
    for (State& state : *stack) {
      std::optional<StoredImageData>& stored = state.document.metadata().stored_image_data;
      if (stored && stored->pieces.get() != live_pieces) {
        stored.reset();
        dropped = true;
      }
    }
  }
  return dropped;
}

}  // namespace

void visit_extra_storage(const Document& document,
                         const std::function<void(const void*, std::size_t)>& visit) {
  const DocumentMetadata& metadata = document.metadata();
  for (const SmartObjectLinkBlock& block : metadata.smart_objects.blocks) {
    visit_shared(block.raw_payload, visit);
    for (const SmartObjectSource& source : block.sources) {
      visit_shared(source.data, visit);
      visit_shared(source.raw_record, visit);
    }
  }
  for (const SmartFilterEffectsBlock& block : metadata.smart_filter_effects.blocks) {
    visit_shared(block.raw, visit);
    for (const SmartFilterEffectsRecord& record : block.records) {
      visit_shared(record.raw, visit);
      if (record.mask) visit_shared(record.mask->pixels, visit);
    }
  }
  if (metadata.stored_image_data) {
    for (const StoredImageDataPiece& piece : *metadata.stored_image_data->pieces) {
      if (!piece.bytes.empty()) visit(piece.bytes.data(), piece.bytes.size());
    }
  }
  for (const PatternResource& pattern : metadata.patterns.resources) {
    if (!pattern.tile.empty()) pattern.tile.visit_storage(visit);
  }
}

std::uint64_t metadata_bytes(const std::vector<Layer>& layers) {
  std::uint64_t total = 0;
  for (const Layer& layer : layers) {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) total += block.payload.size();
    for (const auto& [key, value] : layer.metadata()) total += key.size() + value.size();
    total += metadata_bytes(layer.children());
  }
  return total;
}

std::uint64_t history_only_bytes(const Editor& editor) {
  Addresses live;
  collect_live(editor.current, live);
  Addresses seen;
  std::uint64_t size = 0;
  for (const State& state : editor.undo) size += state_bytes(state, live, seen);
  for (const State& state : editor.redo) size += state_bytes(state, live, seen);
  return size;
}

std::uint64_t undo_only_bytes(const Editor& editor) {
  Addresses live;
  collect_live(editor.current, live);
  for (const State& state : editor.redo) collect_live(state, live);
  Addresses seen;
  std::uint64_t size = 0;
  for (const State& state : editor.undo) size += state_bytes(state, live, seen);
  return size;
}

void trim_history(Editor& editor) {
  while (editor.undo.size() > kMaxHistoryStates) editor.undo.pop_front();
  while (editor.redo.size() > kMaxHistoryStates) editor.redo.pop_front();
  bool composites_kept = true;
  while (!editor.undo.empty()) {
    if (undo_only_bytes(editor) <= kHistoryBudgetBytes) return;
    // A kept composite only spares a save the rendering of an unedited state, so it never
    // costs an undo step: all of them go before any state does.
    if (composites_kept) {
      composites_kept = false;
      if (drop_kept_composites(editor)) continue;
    }
    editor.undo.pop_front();
  }
}

}  // namespace kestro
