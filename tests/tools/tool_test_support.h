// Small documents and pixel readers shared by the raster tool tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/rgb_color.h"

namespace kestro::test {

// A document of w x h with one layer of `format` covering `bounds` (the canvas by default),
// every pixel set to `fill` (as many bytes as the format has channels).
struct ToolDocument {
  Document document;
  std::uint64_t id = 0;

  ToolDocument(int w, int h, PixelFormat format, std::vector<std::uint8_t> fill,
               std::string name = "Layer 1", Rect bounds = {})
      : document(w, h, PixelFormat::rgba8()) {
    if (bounds.empty()) bounds = {0, 0, w, h};
    PixelBuffer pixels(bounds.width, bounds.height, format);
    std::uint8_t* p = pixels.data().data();
    for (int i = 0; i < bounds.width * bounds.height; ++i, p += format.channels) {
      std::memcpy(p, fill.data(), format.channels);
    }
    id = document.allocate_layer_id();
    Layer layer(id, std::move(name), std::move(pixels));
    layer.set_bounds(bounds);
    document.add_layer(std::move(layer));
  }

  const Layer& layer() const { return *document.find_layer(id); }
  // The pixel at document (x, y) as RGBA (alpha 255 without an alpha channel); all zero
  // outside the layer.
  EditColor at(int x, int y) const {
    const Layer& l = layer();
    const Rect b = l.bounds();
    if (!b.contains(x, y)) return {0, 0, 0, 0};
    const std::uint8_t* p = l.pixels().pixel(x - b.x, y - b.y);
    return {p[0], p[1], p[2], l.pixels().format().channels >= 4 ? p[3] : std::uint8_t(255)};
  }
  std::vector<std::uint8_t> bytes() const {
    const std::span<const std::uint8_t> all = layer().pixels().const_bytes();
    return {all.begin(), all.end()};
  }
};

}  // namespace kestro::test
