// The magic wand over one layer's pixels.
#include "editor/magic_wand.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/display_rendering.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "editor/selection_commands.h"
#include "editor/size_limits.h"
#include "model/shape_drawing.h"
#include "tools/color_tolerance.h"
#include "tools/connected_region.h"

namespace kestro {

Selection wand_selection(const State& state, const json& command) {
  const bool merged = flag(command, "sampleMerged", false);
  // The sampled pixels are only read, through const access, so a layer's storage stays
  // shared with the history instead of being copied for the wand.
  PixelBuffer flattened;
  std::optional<Layer> shown;
  const PixelBuffer* image = nullptr;
  Rect area;
  if (merged) {
    // The whole canvas as displayed: flattened colours with the coverage as alpha.
    document_budget(state.document, 0, state.reopen_budget);
    flattened = flatten_rgba8(state.document);
    image = &flattened;
    area = Rect::from_size(state.document.width(), state.document.height());
  } else {
    const Layer* found = state.document.find_layer(selected_id(state, command));
    if (found == nullptr) fail("图层不存在。");
    // A shape whose drawing shows beyond its pixels is sampled as it looks.
    shown = layer_with_whole_shape_drawing(*found, Rect::from_size(state.document.width(), state.document.height()));
    require_rgb8_pixels(shown->pixels());
    image = &shown->pixels();
    area = shown->bounds();
  }
  const PixelBuffer& pixels = *image;
  const long sx = std::lround(number(command, "x", 0, -kMaxCoordinate, kMaxCoordinate)) - area.x;
  const long sy = std::lround(number(command, "y", 0, -kMaxCoordinate, kMaxCoordinate)) - area.y;
  if (sx < 0 || sy < 0 || sx >= pixels.width() || sy >= pixels.height()) {
    fail(merged ? "请在画布内点选。" : "请在图层像素内点选。");
  }
  const int tolerance = int(std::lround(number(command, "tolerance", 32, 0, 255)));
  const bool contiguous = flag(command, "contiguous", true);

  const int width = pixels.width();
  const int height = pixels.height();
  Selection selection;
  selection.active = true;
  selection.kind = "wand";
  selection.bounds = {area.x, area.y, width, height};
  selection.coverage = PixelBuffer(width, height, PixelFormat::gray8());
  std::uint8_t* coverage = selection.coverage.data().data();
  // RGB pixels compare as RGBA with alpha 255. The rows are looked up once: an edited
  // layer's rows need not lie one after another.
  const std::size_t channels = pixels.format().channels;
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[std::size_t(y)] = pixels.row(y).data();
  const auto rgba_at = [&](int px, int py, std::uint8_t* out) {
    const std::uint8_t* p = rows[std::size_t(py)] + std::size_t(px) * channels;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = channels == 4 ? p[3] : 255;
  };
  std::uint8_t seed[4];
  rgba_at(int(sx), int(sy), seed);
  const auto matches = [&](int px, int py) {
    if (channels == 4) {
      return color_within_tolerance(rows[std::size_t(py)] + std::size_t(px) * 4, seed, 4, tolerance);
    }
    std::uint8_t rgba[4];
    rgba_at(px, py, rgba);
    return color_within_tolerance(rgba, seed, 4, tolerance);
  };
  if (!contiguous) {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* out = coverage + std::size_t(y) * std::size_t(width);
      for (int x = 0; x < width; ++x) out[x] = matches(x, y) ? 255 : 0;
    }
    return selection;
  }
  // The coverage doubles as the visited set: pixels tested and not matching are marked 1
  // during the walk and cleared after it.
  constexpr std::uint8_t kTestedOut = 1;
  mark_connected_region(width, height, int(sx), int(sy), coverage, 255, kTestedOut,
                        [&](int px, int py) { return matches(px, py); });
  std::replace(coverage, coverage + std::size_t(width) * std::size_t(height), kTestedOut,
               std::uint8_t{0});
  return selection;
}

void wand_command(State& state, const json& command) {
  const SelectionMode mode = selection_mode(command);
  apply_selection(state, wand_selection(state, command), mode);
}

}  // namespace kestro
