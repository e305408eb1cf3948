// Mask painting: grey dabs that compound in the layer's mask.
#include "editor/mask_painting.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/edit_options_reader.h"
#include "editor/editor_failure.h"
#include "editor/selection_commands.h"
#include "model/layer_locks.h"
#include "tools/soft_dab_walk.h"

namespace kestro {

void mask_stroke(State& state, Layer& layer, const json& command) {
  if (layer_is_effectively_locked(state.document.layers(), layer.id())) fail("图层已锁定。");
  if (!std::as_const(layer).mask()) fail("请先添加图层蒙版。");
  LayerMask mask = *std::as_const(layer).mask();
  const std::vector<std::pair<double, double>> pts = points(command, 1);
  const EditOptions options = edit_options(state, command);

  if (mask.pixels.empty()) {
    const Document& document = state.document;
    mask.bounds = {0, 0, document.width(), document.height()};
    mask.pixels = PixelBuffer(document.width(), document.height(), PixelFormat::gray8());
    mask.pixels.clear(mask.default_color);
  }

  const bool erase = flag(command, "erase", false);
  const EditColor c = options.color;
  const double value = erase ? 0.0 : 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  const double strength = c.a / 255.0;
  // Row by row, so that only the bands of rows the dabs reach are copied from the mask the
  // history keeps. A dab visits its pixels row after row: the row last written is kept, as
  // looking a row up (and copying its band on the first write) costs more than painting a
  // pixel. Its storage stays put while other rows are written, each band being its own.
  int written_row = -1;
  std::uint8_t* written = nullptr;
  walk_soft_dabs(pts, options, mask.bounds, [&](int column, int row, double falloff, float coverage) {
    if (row != written_row) {
      written = mask.pixels.row(row).data();
      written_row = row;
    }
    std::uint8_t& m = written[std::size_t(column)];
    const double o = strength * falloff * coverage;
    m = std::uint8_t(std::clamp<long>(std::lround(o * value + (1.0 - o) * m), 0, 255));
  });
  layer.set_mask(std::move(mask));
}

}  // namespace kestro
