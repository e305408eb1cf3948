// Text layers shown with a stand-in: the size of the raster their file held, and what a file
// gets for them.
#include "psd/text/text_stand_in.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "model/effect_padding.h"
#include "model/layer_flags.h"
#include "model/number_text.h"
#include "psd/text/placeholder_text.h"
#include "psd/text/text_layer_metadata.h"

namespace kestro::psd {

namespace {

constexpr const char* kStoredRasterKey = "kestro.text.stored_raster";
// A layer record's sides are at most this long (the reader refuses longer ones).
constexpr std::int64_t kMaxRecordSide = 300000;

struct RasterSize {
  int width = 0;
  int height = 0;
};

// "width height", two whole numbers of 0 or more.
std::optional<RasterSize> stored_raster_size(const Layer& layer) {
  const std::optional<std::string_view> text = layer_metadata_value(layer, kStoredRasterKey);
  if (!text) return std::nullopt;
  const std::string value(*text);
  std::size_t at = 0;
  const std::optional<std::int64_t> width = read_integer_text(value, at);
  if (!width || at >= value.size() || value[at] != ' ') return std::nullopt;
  ++at;
  const std::optional<std::int64_t> height = read_integer_text(value, at);
  if (!height || at != value.size() || *width < 0 || *height < 0 || *width > kMaxRecordSide ||
      *height > kMaxRecordSide) {
    return std::nullopt;
  }
  return RasterSize{static_cast<int>(*width), static_cast<int>(*height)};
}

void collect_revisions(const std::vector<Layer>& layers, std::map<std::uint64_t, std::uint64_t>& out) {
  for (const Layer& layer : layers) {
    if (text_shows_stand_in(layer)) out[layer.id()] = layer.pixel_revision();
    collect_revisions(layer.children(), out);
  }
}

bool same_pixels(const PixelBuffer& a, const PixelBuffer& b) {
  if (a.format() != b.format() || a.width() != b.width() || a.height() != b.height()) return false;
  for (int y = 0; y < a.height(); ++y) {
    if (!std::ranges::equal(a.row(y), b.row(y))) return false;
  }
  return true;
}

// Whether the text shown with a stand-in still shows the stand-in drawn for it: its pixels
// did not change since `before`, or they equal that drawing.
bool pixels_are_the_stand_in(const Layer& layer, const std::map<std::uint64_t, std::uint64_t>& before) {
  const auto found = before.find(layer.id());
  if (found != before.end() && found->second == layer.pixel_revision()) return true;
  const PixelBuffer& pixels = layer.pixels();
  const std::optional<std::string_view> text = layer_metadata_value(layer, "kestro.text");
  const std::optional<RasterSize> stored = stored_raster_size(layer);
  return pixels.empty() || !text ||
         (stored && same_pixels(pixels, render_placeholder_text(*text, stored->width, stored->height)));
}

// A text shown with a stand-in whose stand-in must be drawn anew or dropped.
bool unsettled_stand_in(const Layer& layer, const std::map<std::uint64_t, std::uint64_t>& before, Rect canvas) {
  if (!text_shows_stand_in(layer)) return false;
  return !pixels_are_the_stand_in(layer, before) ||
         !stand_in_reaches_canvas(layer.bounds(), canvas, layer_effect_padding(layer));
}

bool holds_unsettled_stand_in(const std::vector<Layer>& layers,
                              const std::map<std::uint64_t, std::uint64_t>& before, Rect canvas) {
  return std::any_of(layers.begin(), layers.end(), [&](const Layer& layer) {
    return unsettled_stand_in(layer, before, canvas) || holds_unsettled_stand_in(layer.children(), before, canvas);
  });
}

}  // namespace

bool stand_in_reaches_canvas(Rect box, Rect canvas, int effect_reach) {
  const std::int64_t reach = effect_reach;
  const std::int64_t left = std::int64_t(box.x) - reach;
  const std::int64_t top = std::int64_t(box.y) - reach;
  const std::int64_t right = std::int64_t(box.x) + box.width + reach;
  const std::int64_t bottom = std::int64_t(box.y) + box.height + reach;
  return left < std::int64_t(canvas.x) + canvas.width && right > canvas.x &&
         top < std::int64_t(canvas.y) + canvas.height && bottom > canvas.y;
}

bool text_shows_stand_in(const Layer& layer) {
  return layer_is_text(layer) && layer_metadata_value(layer, "kestro.text.raster_status") == "placeholder";
}

void store_stand_in_raster_size(Layer& layer, int width, int height) {
  layer.metadata()[kStoredRasterKey] = std::to_string(std::max(width, 0)) + " " + std::to_string(std::max(height, 0));
}

std::optional<Rect> stand_in_text_written_rect(const Layer& layer) {
  if (!text_shows_stand_in(layer)) return std::nullopt;
  const PixelBuffer& pixels = layer.pixels();
  const Rect bounds = layer.bounds();
  const Rect box{bounds.x, bounds.y, pixels.width(), pixels.height()};
  const std::optional<RasterSize> stored = stored_raster_size(layer);
  const std::optional<std::string_view> text = layer_metadata_value(layer, "kestro.text");
  if (!stored || !text) return box;
  // The stand-in is drawn again from what it was drawn from; the pixels are still it when they
  // equal that drawing (moves and crops carry them whole).
  if (!same_pixels(pixels, render_placeholder_text(*text, stored->width, stored->height))) return box;
  return Rect{bounds.x, bounds.y, stored->width, stored->height};
}

std::map<std::uint64_t, std::uint64_t> text_stand_in_revisions(const std::vector<Layer>& layers) {
  std::map<std::uint64_t, std::uint64_t> out;
  collect_revisions(layers, out);
  return out;
}

void settle_text_stand_ins(std::vector<Layer>& layers, const std::map<std::uint64_t, std::uint64_t>& before,
                           Rect canvas) {
  for (Layer& layer : layers) {
    // Only a group that holds such a text is touched: the others keep their revisions.
    if (holds_unsettled_stand_in(std::as_const(layer).children(), before, canvas)) {
      settle_text_stand_ins(layer.children(), before, canvas);
    }
    if (!unsettled_stand_in(layer, before, canvas)) continue;
    const std::string text(layer_metadata_value(layer, "kestro.text").value_or(""));
    if (!pixels_are_the_stand_in(layer, before)) {
      const PixelBuffer& pixels = std::as_const(layer).pixels();
      const int width = pixels.width();
      const int height = pixels.height();
      const Rect bounds = layer.bounds();
      store_stand_in_raster_size(layer, width, height);
      PixelBuffer stand_in = render_placeholder_text(text, width, height);
      const Rect drawn{bounds.x, bounds.y, stand_in.width(), stand_in.height()};
      layer.set_pixels(std::move(stand_in));
      layer.set_bounds(drawn);
    }
    if (stand_in_reaches_canvas(layer.bounds(), canvas, layer_effect_padding(layer))) continue;
    // What a reader makes of the file's raster there.
    const RasterSize stored = stored_raster_size(layer).value_or(RasterSize{});
    const Rect bounds = layer.bounds();
    LayerMetadata& metadata = layer.metadata();
    metadata.erase(kStoredRasterKey);
    metadata["kestro.text.raster_status"] = "psd_raster_preview";
    layer.set_pixels(PixelBuffer(stored.width, stored.height, PixelFormat::rgba8()));
    layer.set_bounds(Rect{bounds.x, bounds.y, stored.width, stored.height});
  }
}

bool any_text_stand_in(const std::vector<Layer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
    return text_shows_stand_in(layer) || any_text_stand_in(layer.children());
  });
}

void drop_text_stand_ins(std::vector<Layer>& layers) {
  for (Layer& layer : layers) {
    if (any_text_stand_in(std::as_const(layer).children())) drop_text_stand_ins(layer.children());
    if (!text_shows_stand_in(layer)) continue;
    layer.set_pixels(PixelBuffer(0, 0, PixelFormat::rgba8()));
    layer.set_bounds(Rect{});
  }
}

}  // namespace kestro::psd
