// The magic wand over one layer's pixels.
#include "editor/magic_wand.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/display_rendering.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "editor/selection_commands.h"
#include "editor/size_limits.h"
#include "tools/color_tolerance.h"

namespace kestro {

Selection wand_selection(const State& state, const json& command) {
  const bool merged = command.value("sampleMerged", false);
  // The sampled pixels are only read, through const access, so a layer's storage stays
  // shared with the history instead of being copied for the wand.
  PixelBuffer flattened;
  const PixelBuffer* image = nullptr;
  Rect area;
  if (merged) {
    // The whole canvas as displayed: flattened colours with the coverage as alpha.
    document_budget(state.document, 0);
    flattened = flatten_rgba8(state.document);
    image = &flattened;
    area = Rect::from_size(state.document.width(), state.document.height());
  } else {
    const Layer* layer = state.document.find_layer(selected_id(state, command));
    if (layer == nullptr) fail("图层不存在。");
    require_rgb8_pixels(layer->pixels());
    image = &layer->pixels();
    area = layer->bounds();
  }
  const PixelBuffer& pixels = *image;
  const long sx = std::lround(number(command, "x", 0, -kMaxCoordinate, kMaxCoordinate)) - area.x;
  const long sy = std::lround(number(command, "y", 0, -kMaxCoordinate, kMaxCoordinate)) - area.y;
  if (sx < 0 || sy < 0 || sx >= pixels.width() || sy >= pixels.height()) {
    fail(merged ? "请在画布内点选。" : "请在图层像素内点选。");
  }
  const int tolerance = int(std::lround(number(command, "tolerance", 32, 0, 255)));
  const bool contiguous = command.value("contiguous", true);

  const int width = pixels.width();
  const int height = pixels.height();
  Selection selection;
  selection.active = true;
  selection.kind = "wand";
  selection.bounds = {area.x, area.y, width, height};
  selection.coverage = PixelBuffer(width, height, PixelFormat::gray8());
  std::uint8_t* coverage = selection.coverage.data().data();
  // RGB pixels compare as RGBA with alpha 255.
  const std::size_t channels = pixels.format().channels;
  const std::uint8_t* bytes = pixels.data().data();
  const auto rgba_at = [&](std::size_t index, std::uint8_t* out) {
    const std::uint8_t* p = bytes + index * channels;
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    out[3] = channels == 4 ? p[3] : 255;
  };
  std::uint8_t seed[4];
  rgba_at(std::size_t(sy) * std::size_t(width) + std::size_t(sx), seed);
  const auto matches = [&](std::size_t index) {
    if (channels == 4) return color_within_tolerance(bytes + index * 4, seed, 4, tolerance);
    std::uint8_t rgba[4];
    rgba_at(index, rgba);
    return color_within_tolerance(rgba, seed, 4, tolerance);
  };
  if (!contiguous) {
    const std::size_t count = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < count; ++i) coverage[i] = matches(i) ? 255 : 0;
    return selection;
  }
  // Scanline walk from the seed: each run of matching pixels is filled whole, then the rows
  // above and below it are scanned for runs to visit. The coverage doubles as the visited
  // set, so each pixel is tested a bounded number of times and the pending list holds runs,
  // not pixels.
  struct Run {
    int left, right, y;  // inclusive
  };
  const auto row_of = [&](int y) { return coverage + std::size_t(y) * std::size_t(width); };
  const auto fill_run = [&](int x, int y) {
    std::uint8_t* row = row_of(y);
    const std::size_t base = std::size_t(y) * std::size_t(width);
    int left = x, right = x;
    while (left > 0 && row[left - 1] == 0 && matches(base + std::size_t(left - 1))) --left;
    while (right + 1 < width && row[right + 1] == 0 && matches(base + std::size_t(right + 1))) ++right;
    std::fill(row + left, row + right + 1, std::uint8_t{255});
    return Run{left, right, y};
  };
  std::vector<Run> pending{fill_run(int(sx), int(sy))};
  while (!pending.empty()) {
    const Run run = pending.back();
    pending.pop_back();
    for (const int ny : {run.y - 1, run.y + 1}) {
      if (ny < 0 || ny >= height) continue;
      const std::uint8_t* row = row_of(ny);
      const std::size_t base = std::size_t(ny) * std::size_t(width);
      for (int x = run.left; x <= run.right; ++x) {
        if (row[x] != 0 || !matches(base + std::size_t(x))) continue;
        const Run found = fill_run(x, ny);
        pending.push_back(found);
        x = found.right;
      }
    }
  }
  return selection;
}

void wand_command(State& state, const json& command) {
  const SelectionMode mode = selection_mode(command);
  apply_selection(state, wand_selection(state, command), mode);
}

}  // namespace kestro
