// Layer: a node of the layer tree with its pixels, mask, children, metadata, style,
// preserved PSD data, shared vector and smart-filter parts, and three revisions.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/blend_if.h"
#include "model/blend_mode.h"
#include "model/copy_on_write.h"
#include "model/export.h"
#include "model/layer_mask.h"
#include "model/layer_style.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/unknown_psd_block.h"

namespace kestro KESTRO_API {

struct SmartFilterStack;
struct VectorShapeContent;
struct LayerVectorMask;

// Text, smart-object and vector-shape layers are pixel layers marked by their metadata or
// their vector shape.
enum class LayerKind : std::int32_t { pixel = 0, group = 1, adjustment = 2 };

using LayerMetadata = std::map<std::string, std::string>;

// A value: copies share pixel storage and the immutable shared parts, and share the blocks
// kept as read and the keys until one of them changes those; they keep the id and all three
// revisions. Revisions are drawn from one process-wide counter, so caches can
// compare them instead of pixels:
// - render advances with every recorded change,
// - content with changes of content and blending,
// - pixel with changes of the pixels.
// Every mutable accessor advances its revisions when called, before the caller changed
// anything; code that only reads must use the const overloads. The accessors marked
// "traced" also write a REVBUMP line to standard error when KESTRO_REV_TRACE is set.
class Layer {
 public:
  // A pixel layer with bounds {0, 0, pixel width, pixel height}.
  Layer(std::uint64_t id, std::string name, PixelBuffer pixels);
  // A layer of the given kind with empty pixels and empty bounds (groups, adjustments).
  Layer(std::uint64_t id, std::string name, LayerKind kind);

  // A copy (pixels and shared parts shared, revisions kept) with another id. Children keep
  // their ids.
  Layer clone_with_id(std::uint64_t id) const;

  std::uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }
  LayerKind kind() const { return kind_; }
  bool visible() const { return visible_; }
  bool clipped() const { return clipped_; }
  float opacity() const { return opacity_; }
  float fill_opacity() const { return fill_opacity_; }
  BlendMode blend_mode() const { return blend_mode_; }
  std::uint32_t lock_flags() const { return lock_flags_; }
  Rect bounds() const { return bounds_; }
  const PixelBuffer& pixels() const { return pixels_; }
  const std::vector<Layer>& children() const { return children_; }
  const LayerMetadata& metadata() const { return metadata_.get(); }
  const std::optional<LayerMask>& mask() const { return mask_; }
  const std::vector<std::uint8_t>& raw_psd_blending_ranges() const {
    return raw_psd_blending_ranges_;
  }
  const std::vector<std::uint8_t>& raw_psd_group_boundary_blending_ranges() const {
    return raw_psd_group_boundary_blending_ranges_;
  }
  bool blend_if_rgb_compatible() const { return blend_if_rgb_compatible_; }
  // Bit 0 red, bit 1 green, bit 2 blue: colour channels excluded from blending.
  std::uint8_t restricted_channels() const { return restricted_channels_; }
  bool channel_restriction_supported() const { return channel_restriction_supported_; }
  const std::vector<UnknownPsdBlock>& unknown_psd_blocks() const { return unknown_psd_blocks_.blocks(); }
  // The storage of the blocks and of the keys, which copies of the layer share until one
  // changes them; null when none is held.
  const void* unknown_psd_blocks_identity() const { return unknown_psd_blocks_.identity(); }
  const void* metadata_identity() const { return metadata_.get().empty() ? nullptr : metadata_.identity(); }
  const LayerStyle& layer_style() const { return layer_style_; }
  const std::shared_ptr<const SmartFilterStack>& smart_filter_stack() const {
    return smart_filter_stack_;
  }
  const std::shared_ptr<const VectorShapeContent>& vector_shape() const { return vector_shape_; }
  const std::shared_ptr<const LayerVectorMask>& vector_mask() const { return vector_mask_; }
  std::uint64_t render_revision() const { return render_revision_; }
  std::uint64_t content_revision() const { return content_revision_; }
  std::uint64_t pixel_revision() const { return pixel_revision_; }

  // The decoded Blend If sliders of the stored payload (the identity when absent or
  // malformed).
  LayerBlendIf blend_if() const;
  // The decoding status; a decoded non-identity payload on a layer whose payload does not
  // refer to the red, green and blue channels reports `unsupported`.
  BlendIfPayloadStatus blend_if_payload_status() const;

  // Mutable accessors: render + content + pixel, traced "pixels".
  PixelBuffer& pixels();
  // Render + content, traced with their own names.
  std::vector<Layer>& children();
  LayerMetadata& metadata();
  std::optional<LayerMask>& mask();
  std::vector<UnknownPsdBlock>& unknown_psd_blocks();
  LayerStyle& layer_style();
  // Render only, not traced: for bookkeeping that does not change what is drawn.
  LayerMetadata& metadata_without_content_bump();
  std::vector<UnknownPsdBlock>& unknown_psd_blocks_without_content_bump();
  // No revision.
  std::vector<std::uint8_t>& raw_psd_blending_ranges() { return raw_psd_blending_ranges_; }
  std::vector<std::uint8_t>& raw_psd_group_boundary_blending_ranges() {
    return raw_psd_group_boundary_blending_ranges_;
  }

  void set_name(std::string name);  // render
  void set_visible(bool visible);   // no revision
  void set_clipped(bool clipped);   // render
  // Render + content. Throws std::out_of_range "Layer opacity must be in the inclusive
  // range [0, 1]" (or "Layer fill opacity ...") for values outside [0, 1] or NaN.
  void set_opacity(float opacity);
  void set_fill_opacity(float fill_opacity);
  void set_blend_mode(BlendMode mode);        // render + content
  void set_lock_flags(std::uint32_t flags);   // render + content; stores flags & 7
  void set_bounds(Rect bounds);               // render; an empty rectangle becomes {0, 0, 0, 0}
  // Render + content + pixel. Bounds become {0, 0, width, height}; kind becomes pixel.
  void set_pixels(PixelBuffer pixels);
  // Render + content. Throws std::invalid_argument "Layer masks must use 8-bit grayscale
  // pixels" or "Layer mask bounds must match mask pixel dimensions".
  void set_mask(LayerMask mask);
  void clear_mask();  // render + content, also without a mask
  // Moves a present mask by (dx, dy) (render); nothing without a mask.
  void translate_linked_mask(int dx, int dy);

  // Encodes the sliders over the stored payload (over nothing when `replace`) and stores
  // them. Returns false and changes nothing when the stored payload is unsupported and
  // `replace` is false. Render + content only when the stored bytes or the RGB flag
  // change. Throws what encode_layer_blend_if throws.
  bool set_blend_if(const LayerBlendIf& sliders, bool replace);
  // Render + content when the bytes or the flag differ from the stored ones.
  void set_blend_if_payload(std::vector<std::uint8_t> payload, bool rgb_compatible);
  void set_blend_if_rgb_compatible(bool compatible);  // no revision
  // Stores channels & 7 and marks restriction supported; render + content unless that is
  // already the state.
  void set_restricted_channels(std::uint8_t channels);
  void set_channel_restriction_unsupported();  // no revision

  // The shared parts are never changed in place: each setter makes a new immutable object
  // and swaps the reference, so earlier copies of the layer keep the old one.
  void set_smart_filter_stack(SmartFilterStack stack);  // render + content
  void clear_smart_filter_stack();  // render + content when one was held
  void set_vector_shape(VectorShapeContent shape);  // render + content
  void set_vector_shape_translated(VectorShapeContent shape);  // render: a shape that only moved
  // Render + content: takes a shape part another layer holds, shared with it.
  void share_vector_shape(std::shared_ptr<const VectorShapeContent> shape);
  void clear_vector_shape();  // render + content when one was held
  void set_vector_mask(LayerVectorMask mask);  // render + content
  void set_vector_mask_translated(LayerVectorMask mask);  // render: a mask that only moved
  void clear_vector_mask();  // render + content when one was held

  // Appends the child on top of the child list; the layer becomes a group. Render + content.
  void add_child(Layer child);
  void mark_render_changed();  // render

 private:
  void bump(bool render, bool content, bool pixel);
  void traced_bump(const char* label, bool pixel);

  std::uint64_t id_;
  std::string name_;
  LayerKind kind_;
  bool visible_ = true;
  bool clipped_ = false;
  float opacity_ = 1.0f;
  float fill_opacity_ = 1.0f;
  BlendMode blend_mode_ = BlendMode::normal;
  std::uint32_t lock_flags_ = 0;
  Rect bounds_;
  PixelBuffer pixels_;
  std::vector<Layer> children_;
  CopyOnWrite<LayerMetadata> metadata_;
  std::optional<LayerMask> mask_;
  std::vector<std::uint8_t> raw_psd_blending_ranges_;
  std::vector<std::uint8_t> raw_psd_group_boundary_blending_ranges_;
  bool blend_if_rgb_compatible_ = true;
  std::uint8_t restricted_channels_ = 0;
  bool channel_restriction_supported_ = true;
  SharedPsdBlocks unknown_psd_blocks_;
  LayerStyle layer_style_;
  std::shared_ptr<const SmartFilterStack> smart_filter_stack_;
  std::shared_ptr<const VectorShapeContent> vector_shape_;
  std::shared_ptr<const LayerVectorMask> vector_mask_;
  std::uint64_t render_revision_ = 0;
  std::uint64_t content_revision_ = 0;
  std::uint64_t pixel_revision_ = 0;
};

}  // namespace kestro
