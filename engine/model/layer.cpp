// Layer construction, checked setters and the revisions each mutation advances.
#include "model/layer.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "model/detail/revisions.h"
#include "model/layer_vector_mask.h"
#include "model/smart_filter_stack.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// NaN fails both comparisons, so the setters reject it like a number outside the range.
bool is_unit_interval(float value) { return value >= 0.0f && value <= 1.0f; }

// The sum is taken in 64 bits, where it cannot overflow, then clamped: 2147483640 + 100 gives
// 2147483647 instead of wrapping to a negative position.
std::int32_t offset_saturated(std::int32_t value, int delta) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      std::int64_t{value} + delta, std::numeric_limits<std::int32_t>::min(),
      std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Members are initialised in the order the class declares them, bounds_ before pixels_, so the
// size is read before the buffer is moved from. Swapping those two fields would break that.
Layer::Layer(std::uint64_t id, std::string name, PixelBuffer pixels)
    : id_(id),
      name_(std::move(name)),
      kind_(LayerKind::pixel),
      bounds_(Rect::from_size(pixels.width(), pixels.height())),
      pixels_(std::move(pixels)) {
  bump(true, true, true);
}

Layer::Layer(std::uint64_t id, std::string name, LayerKind kind)
    : id_(id), name_(std::move(name)), kind_(kind) {
  bump(true, true, true);
}

Layer Layer::clone_with_id(std::uint64_t id) const {
  Layer copy(*this);
  copy.id_ = id;
  return copy;
}

// Each flag draws its own number, so one call leaves the render, content and pixel revisions
// different from one another. Compare a revision only with an earlier one of the same kind.
void Layer::bump(bool render, bool content, bool pixel) {
  if (render) render_revision_ = draw_layer_revision();
  if (content) content_revision_ = draw_layer_revision();
  if (pixel) pixel_revision_ = draw_layer_revision();
}

void Layer::traced_bump(const char* label, bool pixel) {
  trace_revision_bump(label, name_);
  bump(true, true, pixel);
}

LayerBlendIf Layer::blend_if() const {
  return decode_layer_blend_if(raw_psd_blending_ranges_).sliders;
}

BlendIfPayloadStatus Layer::blend_if_payload_status() const {
  const DecodedBlendIf decoded = decode_layer_blend_if(raw_psd_blending_ranges_);
  // Identity sliders stay `decoded` even without the RGB flag; other sliders then become
  // `unsupported`, which makes set_blend_if refuse to edit them unless it replaces the payload.
  if (decoded.status == BlendIfPayloadStatus::decoded && !blend_if_rgb_compatible_ &&
      !blend_if_is_identity(decoded.sliders)) {
    return BlendIfPayloadStatus::unsupported;
  }
  return decoded.status;
}

// The revisions advance once, when the reference is handed out. Later writes through a kept
// reference go unrecorded, so call this again for each new change. Assigning a buffer here leaves
// bounds_ and kind_ alone, unlike set_pixels.
PixelBuffer& Layer::pixels() {
  traced_bump("pixels", true);
  return pixels_;
}

// Children pushed through this reference do not turn the layer into a group; add_child does.
std::vector<Layer>& Layer::children() {
  traced_bump("children", false);
  return children_;
}

LayerMetadata& Layer::metadata() {
  traced_bump("metadata", false);
  return metadata_.edit();
}

// A mask written through this reference skips the format and size checks of set_mask, so the
// caller has to keep both rules.
std::optional<LayerMask>& Layer::mask() {
  traced_bump("mask", false);
  return mask_;
}

std::vector<UnknownPsdBlock>& Layer::unknown_psd_blocks() {
  traced_bump("unknown_psd_blocks", false);
  return unknown_psd_blocks_.edit();
}

LayerStyle& Layer::layer_style() {
  traced_bump("layer_style", false);
  return layer_style_;
}

LayerMetadata& Layer::metadata_without_content_bump() {
  bump(true, false, false);
  return metadata_.edit();
}

std::vector<UnknownPsdBlock>& Layer::unknown_psd_blocks_without_content_bump() {
  bump(true, false, false);
  return unknown_psd_blocks_.edit();
}

void Layer::set_name(std::string name) {
  name_ = std::move(name);
  bump(true, false, false);
}

// Code that watches only the revisions does not notice this change unless mark_render_changed
// follows it.
void Layer::set_visible(bool visible) { visible_ = visible; }

void Layer::set_clipped(bool clipped) {
  clipped_ = clipped;
  bump(true, false, false);
}

void Layer::set_opacity(float opacity) {
  if (!is_unit_interval(opacity)) {
    throw std::out_of_range("Layer opacity must be in the inclusive range [0, 1]");
  }
  opacity_ = opacity;
  bump(true, true, false);
}

void Layer::set_fill_opacity(float fill_opacity) {
  if (!is_unit_interval(fill_opacity)) {
    throw std::out_of_range("Layer fill opacity must be in the inclusive range [0, 1]");
  }
  fill_opacity_ = fill_opacity;
  bump(true, true, false);
}

void Layer::set_blend_mode(BlendMode mode) {
  blend_mode_ = mode;
  bump(true, true, false);
}

void Layer::set_lock_flags(std::uint32_t flags) {
  // Keeps the lowest three bits: 12 (binary 1100) is stored as 4.
  lock_flags_ = flags & 7u;
  bump(true, true, false);
}

void Layer::set_bounds(Rect bounds) {
  // An empty rectangle stands nowhere: a file keeps no place for it, so none is kept here
  // either, and a layer emptied away from the origin reads as one read from its file.
  bounds_ = bounds.empty() ? Rect{} : bounds;
  bump(true, false, false);
}

void Layer::set_pixels(PixelBuffer pixels) {
  // The size has to be read before the next line moves the buffer. The layer returns to the
  // origin, so a caller that wants another position sets the bounds afterwards.
  bounds_ = Rect::from_size(pixels.width(), pixels.height());
  pixels_ = std::move(pixels);
  kind_ = LayerKind::pixel;
  bump(true, true, true);
}

void Layer::set_mask(LayerMask mask) {
  // Both checks come before the assignment, so a throw leaves the former mask and the revisions as
  // they were.
  if (mask.pixels.format() != PixelFormat::gray8()) {
    throw std::invalid_argument("Layer masks must use 8-bit grayscale pixels");
  }
  if (mask.bounds.width != mask.pixels.width() || mask.bounds.height != mask.pixels.height()) {
    throw std::invalid_argument("Layer mask bounds must match mask pixel dimensions");
  }
  mask_ = std::move(mask);
  bump(true, true, false);
}

void Layer::clear_mask() {
  mask_.reset();
  bump(true, true, false);
}

// Only the origin moves; width and height stay, so the size match that set_mask demands still
// holds.
void Layer::translate_linked_mask(int dx, int dy) {
  if (!mask_) return;
  mask_->bounds.x = offset_saturated(mask_->bounds.x, dx);
  mask_->bounds.y = offset_saturated(mask_->bounds.y, dy);
  bump(true, false, false);
}

bool Layer::set_blend_if(const LayerBlendIf& sliders, bool replace) {
  if (!replace && blend_if_payload_status() == BlendIfPayloadStatus::unsupported) return false;
  // Encoding into a local first means a throw leaves the stored payload untouched.
  std::vector<std::uint8_t> encoded = encode_layer_blend_if(
      sliders, replace ? std::span<const std::uint8_t>() : raw_psd_blending_ranges_);
  // Equal bytes are not enough: if the flag was false, setting it changes what
  // blend_if_payload_status reports, so that case is stored and recorded too.
  if (encoded == raw_psd_blending_ranges_ && blend_if_rgb_compatible_) return true;
  raw_psd_blending_ranges_ = std::move(encoded);
  blend_if_rgb_compatible_ = true;
  bump(true, true, false);
  return true;
}

void Layer::set_blend_if_payload(std::vector<std::uint8_t> payload, bool rgb_compatible) {
  if (payload == raw_psd_blending_ranges_ && rgb_compatible == blend_if_rgb_compatible_) return;
  raw_psd_blending_ranges_ = std::move(payload);
  blend_if_rgb_compatible_ = rgb_compatible;
  bump(true, true, false);
}

void Layer::set_blend_if_rgb_compatible(bool compatible) { blend_if_rgb_compatible_ = compatible; }

void Layer::set_restricted_channels(std::uint8_t channels) {
  const std::uint8_t masked = channels & 7u;
  // Channels 9 mask to 1, so repeating them as 1 records nothing. After
  // set_channel_restriction_unsupported even 0 is recorded, because the flag changes.
  if (masked == restricted_channels_ && channel_restriction_supported_) return;
  restricted_channels_ = masked;
  channel_restriction_supported_ = true;
  bump(true, true, false);
}

void Layer::set_channel_restriction_unsupported() {
  restricted_channels_ = 0;
  channel_restriction_supported_ = false;
}

void Layer::set_smart_filter_stack(SmartFilterStack stack) {
  smart_filter_stack_ = std::make_shared<const SmartFilterStack>(std::move(stack));
  bump(true, true, false);
}

void Layer::clear_smart_filter_stack() {
  // Returning early keeps the revisions, so results cached against them stay valid; clear_mask has
  // no such test.
  if (!smart_filter_stack_) return;
  smart_filter_stack_.reset();
  bump(true, true, false);
}

void Layer::set_vector_shape(VectorShapeContent shape) {
  vector_shape_ = std::make_shared<const VectorShapeContent>(std::move(shape));
  bump(true, true, false);
}

// The content revision stays put, so the caller must pass a shape that differs from the held one
// in position only.
void Layer::set_vector_shape_translated(VectorShapeContent shape) {
  vector_shape_ = std::make_shared<const VectorShapeContent>(std::move(shape));
  bump(true, false, false);
}

// The pointer is stored as given, so both layers hold the same object. A null one leaves the layer
// without a shape and still advances the revisions.
void Layer::share_vector_shape(std::shared_ptr<const VectorShapeContent> shape) {
  vector_shape_ = std::move(shape);
  bump(true, true, false);
}

void Layer::clear_vector_shape() {
  if (!vector_shape_) return;
  vector_shape_.reset();
  bump(true, true, false);
}

void Layer::set_vector_mask(LayerVectorMask mask) {
  vector_mask_ = std::make_shared<const LayerVectorMask>(std::move(mask));
  bump(true, true, false);
}

void Layer::set_vector_mask_translated(LayerVectorMask mask) {
  vector_mask_ = std::make_shared<const LayerVectorMask>(std::move(mask));
  bump(true, false, false);
}

void Layer::clear_vector_mask() {
  if (!vector_mask_) return;
  vector_mask_.reset();
  bump(true, true, false);
}

// Appending can reallocate the list, which invalidates references to earlier children. Only this
// layer's revisions advance, not those of the child or of a layer above.
void Layer::add_child(Layer child) {
  children_.push_back(std::move(child));
  kind_ = LayerKind::group;
  bump(true, true, false);
}

void Layer::mark_render_changed() { bump(true, false, false); }

}  // namespace kestro
