// Document: one open image with its canvas, layer tree, channels, paths, settings and
// stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/document_channel.h"
#include "model/document_metadata.h"
#include "model/document_path.h"
#include "model/document_settings.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/pixel_format.h"

namespace kestro KESTRO_API {

// A value: copies share layer pixels and the layers' shared parts and keep every id,
// revision and counter. Invariants kept by the operations below: layer, channel and path
// ids are never 0; channel and path ids are unique; at most one work path; channels are
// gray8 of the canvas size within the 56-channel limit of the PSD format; the active
// layer, when set, names a layer of the tree. Refusals are standard exceptions raised
// before anything changed.
class Document {
 public:
  // Throws std::invalid_argument "Document dimensions cannot be negative".
  Document(int width, int height, PixelFormat format);

  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const { return format_; }
  // Replaces the format only; the colour state is left alone.
  void set_format(PixelFormat format) { format_ = format; }
  const std::optional<std::uint64_t>& active_layer_id() const { return active_layer_id_; }

  DocumentColorState& color_state() { return color_state_; }
  const DocumentColorState& color_state() const { return color_state_; }
  DocumentMetadata& metadata() { return metadata_; }
  const DocumentMetadata& metadata() const { return metadata_; }
  DocumentPrintSettings& print_settings() { return print_settings_; }
  const DocumentPrintSettings& print_settings() const { return print_settings_; }
  std::optional<DocumentIndexedPalette>& indexed_palette() { return indexed_palette_; }
  const std::optional<DocumentIndexedPalette>& indexed_palette() const {
    return indexed_palette_;
  }
  std::optional<DocumentPaletteEditing>& palette_editing() { return palette_editing_; }
  const std::optional<DocumentPaletteEditing>& palette_editing() const {
    return palette_editing_;
  }
  DocumentGridSettings& grid_settings() { return grid_settings_; }
  const DocumentGridSettings& grid_settings() const { return grid_settings_; }
  std::vector<DocumentGuide>& guides() { return guides_; }
  const std::vector<DocumentGuide>& guides() const { return guides_; }
  // The root list, bottom to top; groups hold their own lists.
  std::vector<Layer>& layers() { return layers_; }
  const std::vector<Layer>& layers() const { return layers_; }
  std::vector<DocumentChannel>& channels() { return channels_; }
  const std::vector<DocumentChannel>& channels() const { return channels_; }
  std::vector<DocumentPath>& paths() { return paths_; }
  const std::vector<DocumentPath>& paths() const { return paths_; }

  // Layers
  // ======

  // Hands out the next layer id; 0 is skipped when the counter wraps round.
  std::uint64_t allocate_layer_id();
  // A new pixel layer on top of the root list, made active. Throws std::invalid_argument
  // "Initial pixel layer must match document dimensions" (the format is not checked).
  Layer& add_pixel_layer(std::string name, PixelBuffer pixels);
  // Appends the layer on top of the root list and makes it active; moves the id counter
  // past its id. Throws std::invalid_argument "Layer id 0 is reserved". Ids already in the
  // tree are not looked for.
  Layer& add_layer(Layer layer);
  Layer* find_layer(std::uint64_t id);
  const Layer* find_layer(std::uint64_t id) const;
  // Throws std::invalid_argument "Cannot activate a layer that does not exist".
  Layer& set_active_layer(std::uint64_t id);
  void clear_active_layer() { active_layer_id_.reset(); }
  // Removes the layer with its subtree from anywhere in the tree. The layers whose child
  // lists were searched have their render and content revisions advanced (also when
  // nothing was found). When the active layer went, the top-most remaining leaf becomes
  // active. The smart-filter effects record of each placed smart-object instance in the
  // removed subtree is dropped when no remaining layer carries that placed id.
  bool remove_layer(std::uint64_t id);

  // Pre-order search of one list: a layer, then its subtree, then its next sibling.
  static Layer* find_layer_recursive(std::vector<Layer>& list, std::uint64_t id);
  static const Layer* find_layer_recursive(const std::vector<Layer>& list, std::uint64_t id);
  // Erases the first match, searching a list before the child lists of its layers, which
  // are taken through the mutable accessor.
  static bool remove_layer_recursive(std::vector<Layer>& list, std::uint64_t id);
  // The top-most leaf; an empty group is itself a leaf. Empty for an empty list.
  static std::optional<std::uint64_t> last_layer_id(const std::vector<Layer>& list);

  // Channels
  // ========

  // Throws std::invalid_argument for id 0, a duplicate id, non-gray8 pixels or pixels not
  // of the canvas size, and std::length_error "Document has reached Photoshop's 56-channel
  // limit".
  DocumentChannel& add_channel(DocumentChannel channel);
  DocumentChannel* find_channel(std::uint64_t id);
  const DocumentChannel* find_channel(std::uint64_t id) const;
  // Channels the 56-channel limit leaves beside the colour channels of the model, one
  // fewer when `reserve_one` is set.
  int maximum_saved_channel_count(bool reserve_one) const;
  // A free id at or after the search position (0 is never produced). Throws
  // std::overflow_error "No document channel ids remain available".
  std::uint64_t allocate_channel_id();
  bool remove_channel(std::uint64_t id);
  bool rename_channel(std::uint64_t id, std::string name);
  // Moves the channel so that it ends up at `index`. Throws std::out_of_range "Document
  // channel reorder index is out of range" (tested before the id is looked for).
  bool reorder_channel(std::uint64_t id, std::size_t index);
  // "Alpha 1", "Alpha 2", ...: the first that no channel is named.
  std::string next_alpha_channel_name() const;

  // Paths
  // =====

  // Throws std::invalid_argument "Document path id 0 is reserved", "Document path ids must
  // be unique" or "A document holds at most one work path".
  DocumentPath& add_path(DocumentPath path);
  DocumentPath* find_path(std::uint64_t id);
  const DocumentPath* find_path(std::uint64_t id) const;
  DocumentPath* work_path();
  const DocumentPath* work_path() const;
  bool remove_path(std::uint64_t id);
  std::uint64_t allocate_path_id();
  // Changes the kind of the path with this id (the only road to a path's kind); false when
  // absent. An actual change drops the path's resource id and raw payload and marks it
  // dirty. Throws std::invalid_argument "A document holds at most one work path" when
  // another path is the work path already.
  bool set_path_kind(std::uint64_t id, DocumentPathKind kind);

  // Canvas
  // ======

  // Replaces the canvas size and brings the feather canvas of layer masks up to date;
  // pixels, bounds, channels, paths and guides are not touched. Throws
  // std::invalid_argument "Document dimensions cannot be negative".
  void resize_canvas(int width, int height);

 private:
  std::int32_t width_;
  std::int32_t height_;
  PixelFormat format_;
  DocumentColorState color_state_;
  DocumentMetadata metadata_;
  DocumentPrintSettings print_settings_;
  std::optional<DocumentIndexedPalette> indexed_palette_;
  std::optional<DocumentPaletteEditing> palette_editing_;
  DocumentGridSettings grid_settings_;
  std::vector<DocumentGuide> guides_;
  std::vector<Layer> layers_;
  std::vector<DocumentChannel> channels_;
  std::vector<DocumentPath> paths_;
  std::optional<std::uint64_t> active_layer_id_;
  std::uint64_t next_layer_id_ = 1;
  std::uint64_t next_channel_id_ = 1;
  std::uint64_t next_path_id_ = 1;
};

}  // namespace kestro
