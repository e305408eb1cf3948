// History limits: storage accounting over the history states and the trimming it drives.
#include "editor/history.h"

#include <deque>
#include <optional>

#include "model/layer_vector_mask.h"
#include "model/pixel_storage.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

using Addresses = AddressSet;

template <typename Bytes>
void visit_shared(const std::shared_ptr<const Bytes>& bytes,
                  const std::function<void(const void*, std::size_t)>& visit) {
  if (bytes && !bytes->empty()) visit(bytes->data(), bytes->size());
}

std::uint64_t path_bytes(const VectorPath& path) {
  std::uint64_t total = 0;
  for (const PathSubpath& subpath : path.subpaths) total += subpath.anchors.size() * sizeof(PathAnchor);
  return total;
}

// A layer's vector mask and shape are shared between the copies of the layer, and every
// move or edit of one makes a new part: each part counts its points once, by its address
// (its rasters are pixel buffers, counted with the others). Its blocks kept as read and its
// keys are shared alike until a copy changes them.
void visit_layer_parts(const std::vector<Layer>& layers,
                       const std::function<void(const void*, std::size_t)>& visit) {
  for (const Layer& layer : layers) {
    if (const void* blocks = layer.unknown_psd_blocks_identity()) {
      std::size_t bytes = 0;
      for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) bytes += block.payload.size();
      if (bytes != 0) visit(blocks, bytes);
    }
    if (const void* keys = layer.metadata_identity()) {
      std::size_t bytes = 0;
      for (const auto& [key, value] : layer.metadata()) bytes += key.size() + value.size();
      if (bytes != 0) visit(keys, bytes);
    }
    if (const auto& mask = layer.vector_mask()) {
      const std::uint64_t bytes = path_bytes(mask->path);
      if (bytes != 0) visit(mask.get(), bytes);
    }
    if (const auto& shape = layer.vector_shape()) {
      std::uint64_t bytes = path_bytes(shape->path);
      for (const LiveShapeParams& params : shape->origination) bytes += params.raw_descriptor.size();
      if (bytes != 0) visit(shape.get(), bytes);
    }
    visit_layer_parts(layer.children(), visit);
  }
}

std::uint64_t outline_bytes(const SelectionOutline& outline) {
  std::uint64_t total = 0;
  for (const std::vector<FitPoint>& loop : outline) total += loop.size() * sizeof(FitPoint);
  return total;
}

// The outline the snapshot traced for a selection is kept with it and shared alike.
void visit_selection_outline(const Selection& selection,
                             const std::function<void(const void*, std::size_t)>& visit) {
  if (selection.outline) {
    const std::uint64_t bytes = outline_bytes(*selection.outline);
    if (bytes != 0) visit(selection.outline.get(), bytes);
  }
}

// A selection's coverage plane is as large as the area it covers (a whole 8000 x 8000
// canvas is 64 MB), and each selection command makes a new one, so history states count
// it like the pixels of their documents: each piece once, and nothing while the current
// state shares it.
void collect_buffer(const PixelBuffer& buffer, Addresses& live) {
  const void* whole = buffer.storage_identity();
  if (whole == nullptr || !live.insert(whole)) return;
  buffer.visit_storage([&live](const void* piece, std::size_t) { live.insert(piece); });
}

std::uint64_t buffer_bytes(const PixelBuffer& buffer, const Addresses& live, Addresses& seen) {
  const void* whole = buffer.storage_identity();
  if (whole == nullptr || live.count(whole) != 0 || !seen.insert(whole)) return 0;
  std::uint64_t size = 0;
  buffer.visit_storage([&](const void* piece, std::size_t bytes) {
    if (live.count(piece) == 0 && seen.insert(piece)) size += bytes;
  });
  return size;
}

void collect_live(const State& state, Addresses& live) {
  const auto insert = [&live](const void* address, std::size_t) { live.insert(address); };
  collect_pixel_storage(state.document, live);
  visit_extra_storage(state.document, insert);
  collect_buffer(state.selection.coverage, live);
  visit_selection_outline(state.selection, insert);
}

std::uint64_t state_bytes(const State& state, const Addresses& live, Addresses& seen) {
  std::uint64_t size = accumulate_unique_pixel_bytes(state.document, live, seen);
  size += buffer_bytes(state.selection.coverage, live, seen);
  size += document_copy_bytes(state.document);
  const auto add = [&](const void* address, std::size_t bytes) {
    if (live.count(address) == 0 && seen.insert(address)) size += bytes;
  };
  visit_extra_storage(state.document, add);
  visit_selection_outline(state.selection, add);
  return size;
}

// What the current state and every redo state hold: storage the undo states do not count.
Addresses undo_exclusions(const Editor& editor) {
  Addresses live;
  collect_live(editor.current, live);
  for (const State& state : editor.redo) collect_live(state, live);
  return live;
}

// How many of the oldest undo states must go for the others to hold at most `budget` bytes
// beyond the current and redo states; never the newest. The newest states are counted
// first, so that each total is that of the states that would be left.
std::size_t oldest_states_over_budget(const Editor& editor, std::uint64_t budget) {
  const Addresses live = undo_exclusions(editor);
  Addresses seen;
  std::uint64_t kept = 0;
  for (std::size_t i = editor.undo.size(); i-- > 0;) {
    kept += state_bytes(editor.undo[i], live, seen);
    if (kept > budget) return i + 1 == editor.undo.size() ? i : i + 1;
  }
  return 0;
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
  if (const void* blocks = metadata.psd_blocks.identity()) {
    std::size_t bytes = 0;
    for (const UnknownPsdBlock& block : metadata.psd_blocks) bytes += block.payload.size();
    visit(blocks, bytes);
  }
  if (!metadata.raw_image_resources.empty()) {
    visit(metadata.raw_image_resources.data(), metadata.raw_image_resources.size());
  }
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
  for (const DocumentPath& path : document.paths()) visit_shared(path.raw_payload(), visit);
  visit_layer_parts(document.layers(), visit);
}

std::uint64_t blending_range_bytes(const std::vector<Layer>& layers) {
  std::uint64_t total = 0;
  for (const Layer& layer : layers) {
    total += layer.raw_psd_blending_ranges().size() + layer.raw_psd_group_boundary_blending_ranges().size();
    total += blending_range_bytes(layer.children());
  }
  return total;
}

std::uint64_t document_copy_bytes(const Document& document) {
  const DocumentMetadata& metadata = document.metadata();
  std::uint64_t total = blending_range_bytes(document.layers());
  for (const auto& [key, value] : metadata.values) total += key.size() + value.size();
  total += metadata.raw_global_layer_mask_info.size();
  total += document.color_state().icc_profile.size();
  for (const DocumentChannel& channel : document.channels()) total += channel.raw_photoshop_display_info().size();
  for (const DocumentPath& path : document.paths()) total += path_bytes(path.path());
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
  const Addresses live = undo_exclusions(editor);
  Addresses seen;
  std::uint64_t size = 0;
  for (const State& state : editor.undo) size += state_bytes(state, live, seen);
  return size;
}

void trim_history(Editor& editor, std::uint64_t budget) {
  while (editor.undo.size() > kMaxHistoryStates) editor.undo.pop_front();
  while (editor.redo.size() > kMaxHistoryStates) editor.redo.pop_front();
  if (undo_only_bytes(editor) <= budget) return;
  // A kept composite only spares a save the rendering of an unedited state, so it never
  // costs an undo step: all of them go before any state does.
  if (drop_kept_composites(editor) && undo_only_bytes(editor) <= budget) return;
  // Oldest first, and never the newest, whatever it holds: the last step can be undone.
  const std::size_t oldest = oldest_states_over_budget(editor, budget);
  editor.undo.erase(editor.undo.begin(), editor.undo.begin() + std::ptrdiff_t(oldest));
}

}  // namespace kestro
