// The raster mask commands.
#include "editor/mask_commands.h"

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/size_limits.h"

namespace kestro {
namespace {

// The raster mask of a layer is created, dropped, inverted or switched on and off here. Changes to
// a present mask are made on a copy, which set_mask hands back once it is complete, so a failure
// on the way leaves the layer as it was. existing_mask is the shared check that there is a mask to
// work on; adding demands the opposite.
const LayerMask& existing_mask(const Layer& layer) {
  if (!layer.mask()) fail("图层没有蒙版。");
  return *layer.mask();
}

}  // namespace

void add_mask_command(State& state, Layer& layer, const json&) {
  if (std::as_const(layer).mask()) fail("图层已有蒙版。");
  const Document& document = state.document;
  const int width = document.width();
  const int height = document.height();
  document_budget(document, std::uint64_t(width) * std::uint64_t(height), state.reopen_budget);

  // The mask shows what the selection selects: everything without a selection.
  LayerMask mask;
  mask.bounds = {0, 0, width, height};
  mask.pixels = PixelBuffer(width, height, PixelFormat::gray8());
  const Selection& selection = state.selection;
  if (!selection.active) {
    mask.pixels.clear(255);
  } else {
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = mask.pixels.row(y).data();
      for (int x = 0; x < width; ++x) {
        // Coverage is rounded to the nearest byte: 0.5 gives 127.5, stored as 128.
        row[x] = std::uint8_t(std::lroundf(selection.at(x, y) * 255.0f));
      }
    }
  }
  mask.default_color = 255;
  layer.set_mask(std::move(mask));
}

void remove_mask_command(State&, Layer& layer, const json&) {
  existing_mask(layer);
  layer.clear_mask();
}

void invert_mask_command(State&, Layer& layer, const json&) {
  LayerMask mask = existing_mask(layer);
  for (std::uint8_t& value : mask.pixels.data()) value = std::uint8_t(255 - value);
  // Flipped along with the bytes: for a mask without pixels the loop does nothing and this value
  // alone carries the inversion.
  mask.default_color = std::uint8_t(255 - mask.default_color);
  layer.set_mask(std::move(mask));
}

void set_mask_enabled_command(State&, Layer& layer, const json& command) {
  LayerMask mask = existing_mask(layer);
  mask.disabled = !required_flag(command, "enabled");
  layer.set_mask(std::move(mask));
}

}  // namespace kestro
