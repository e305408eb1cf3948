// "add_image", "place_image", "replace_smart_object", "put_mask" and "set_layer_pixels".
#include "editor/pixel_commands.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "editor/smart_object_commands.h"
#include "model/document.h"
#include "model/layer_locks.h"
#include "model/layer_mask.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "tools/resample.h"

namespace kestro {
namespace {

// Rounds to whole pixels with halves going away from zero: 2.5 gives 3 and -2.5 gives -3.
std::int32_t offset(const json& command, const char* key, std::int32_t fallback) {
  return static_cast<std::int32_t>(
      std::round(number(command, key, fallback, -kMaxCoordinate, kMaxCoordinate)));
}

std::string name_member(const json& command) {
  return has_member(command, "name") ? required_text(command, "name") : "图片";
}

// The reference points into the state passed in. put_pixels passes a copy of the current state, so
// a later failure discards whatever was changed through it.
Layer& existing_layer(State& state, const json& command) {
  Layer* layer = state.document.find_layer(selected_id(state, command));
  if (layer == nullptr) fail("图层不存在。");
  return *layer;
}

}  // namespace

void add_image(State& state, const json& command, const PixelBuffer& image) {
  Document& document = state.document;
  Layer layer(document.allocate_layer_id(), name_member(command), image);
  layer.set_bounds(Rect{offset(command, "x", 0), offset(command, "y", 0), image.width(),
                        image.height()});
  // Read before the move below, which leaves the local layer unusable.
  const std::uint64_t id = layer.id();
  document.add_layer(std::move(layer));
  document.set_active_layer(id);
}

void place_image(State& state, const json& command, const PixelBuffer& image) {
  Document& document = state.document;
  Layer layer(document.allocate_layer_id(), name_member(command), image);
  // Converted while the layer still holds the image at full size; the scaling below replaces only
  // the layer's pixels.
  convert_smart(state, layer);

  const bool fit = has_member(command, "fitToCanvas") ? required_flag(command, "fitToCanvas") : true;
  // The 1.0 keeps small images from being enlarged. A 4000 x 1000 image on a 1000 x 800 canvas
  // gives min(1, 0.25, 0.8) = 0.25, hence 1000 x 250 pixels.
  const double t = fit ? std::min({1.0, double(document.width()) / image.width(),
                                   double(document.height()) / image.height()})
                       : 1.0;
  // A very thin image could round to nothing: 10000 x 1 at 0.1 would have height 0, so each side
  // is held at 1 or more.
  const int width = std::max(1, int(std::round(image.width() * t)));
  const int height = std::max(1, int(std::round(image.height() * t)));
  if (width != image.width() || height != image.height()) {
    layer.set_pixels(scale_pixels_resampled(image, width, height));
  }
  // Centres the result, (800 - 250) / 2 = 275 down in the example above. Without fitting, an image
  // wider than the canvas gets a negative x and overhangs both sides.
  const int x = (document.width() - width) / 2;
  const int y = (document.height() - height) / 2;
  layer.set_bounds(Rect{x, y, width, height});

  // Relies on convert_smart having left a placement in the layer; the optional is not tested.
  SmartObjectPlacement placement = *smart_object_placement_from_layer(layer);
  // The four corners run clockwise from the top left. The example gives 0,275, 1000,275, 1000,525
  // and 0,525, matching the bounds set above.
  placement.transform = {double(x),         double(y),          double(x + width),
                         double(y),         double(x + width), double(y + height),
                         double(x),         double(y + height)};
  store_smart_object_placement(layer, placement);
  mark_layer_smart_object_block_dirty(layer);
  const std::uint64_t id = layer.id();
  document.add_layer(std::move(layer));
  document.set_active_layer(id);
}

void replace_smart_object(State& state, const json& command, const PixelBuffer& image) {
  replace_smart(state, selected_id(state, command), image);
}

void put_mask(State& state, const json& command, const PixelBuffer& image) {
  Layer& layer = existing_layer(state, command);
  // Only the lock is tested, not editable_pixels, so this function itself does not turn away
  // groups, text or adjustment layers.
  if (layer_is_effectively_locked(state.document.layers(), layer.id())) fail("图层已锁定。");
  LayerMask mask;
  mask.bounds = Rect{offset(command, "x", 0), offset(command, "y", 0), image.width(),
                     image.height()};
  mask.pixels = PixelBuffer(image.width(), image.height(), PixelFormat::gray8());
  for (int y = 0; y < image.height(); ++y) {
    const auto source = image.row(y);
    const auto target = mask.pixels.row(y);
    // The mask value is the red byte of each RGBA pixel; green, blue and alpha are ignored.
    for (int x = 0; x < image.width(); ++x) target[std::size_t(x)] = source[std::size_t(x) * 4];
  }
  // Bands are shared only when the old mask covers the same rectangle, so that equal rows stand
  // for the same place in the document.
  if (const std::optional<LayerMask>& old = std::as_const(layer).mask(); old && old->bounds == mask.bounds) {
    mask.pixels.share_equal_bands(old->pixels);
  }
  mask.default_color = 255;
  layer.set_mask(std::move(mask));
}

// A missing x or y keeps the layer's present position, while the size always comes from the image,
// so the layer may grow or shrink.
void set_layer_pixels(State& state, const json& command, const PixelBuffer& image) {
  Layer& layer = existing_layer(state, command);
  editable_pixels(state, layer);
  const Rect before = layer.bounds();
  const std::int32_t x = offset(command, "x", before.x);
  const std::int32_t y = offset(command, "y", before.y);
  // An image that repeats most of the layer in place shares the unchanged bands with the
  // pixels the history keeps.
  PixelBuffer pixels = image;
  if (Rect{x, y, image.width(), image.height()} == before) pixels.share_equal_bands(std::as_const(layer).pixels());
  layer.set_pixels(std::move(pixels));
  layer.set_bounds(Rect{x, y, image.width(), image.height()});
}

}  // namespace kestro
