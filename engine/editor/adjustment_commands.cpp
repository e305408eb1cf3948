// Destructive adjustments and adjustment layers.
#include "editor/adjustment_commands.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "color/adjustment_color.h"
#include "color/adjustment_layer_metadata.h"
#include "color/clamp.h"
#include "editor/adjustment_reader.h"
#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "psd/adjustments/kept_adjustment_layers.h"

namespace kestro {

void adjust_command(State& state, Layer& layer, const json& command) {
  editable_pixels(state, layer);
  const AdjustmentSettings settings = adjustment(command);
  const Selection& selection = state.selection;
  PixelBuffer& pixels = layer.pixels();
  const PixelFormat format = pixels.format();
  if (!selection.active) {
    apply_adjustment_to_pixels(pixels, settings);
    return;
  }
  if (pixels.empty() || format.depth != BitDepth::u8 || format.channels < 3) return;
  // Only the rows and columns of the selection's bounds change, so only their bands are
  // copied from the pixels the history keeps; each pixel moves towards its adjusted colour
  // by its coverage.
  const Rect bounds = layer.bounds();
  const Rect held{bounds.x, bounds.y, pixels.width(), pixels.height()};
  const Rect area = intersect_rect(selection.bounds, held);
  if (area.empty()) return;
  const AdjustmentLut lut = build_adjustment_lut(settings);
  const std::size_t channels = format.channels;
  const int mixed = std::min<int>(format.channels, 3);
  std::vector<std::uint8_t> adjusted(std::size_t(area.width) * channels);
  for (int y = area.y; y < area.y + area.height; ++y) {
    std::uint8_t* row = pixels.row(y - bounds.y).data() + std::size_t(area.x - bounds.x) * channels;
    std::copy_n(row, adjusted.size(), adjusted.begin());
    apply_adjustment_to_run(adjusted.data(), std::size_t(area.width), channels, settings, lut);
    for (int x = 0; x < area.width; ++x) {
      const float c = selection.at(area.x + x, y);
      const std::size_t at = std::size_t(x) * channels;
      for (int i = 0; i < mixed; ++i) {
        row[at + i] = clamp_byte(adjusted[at + i] * c + row[at + i] * (1.0f - c));
      }
    }
  }
}

void add_adjustment_command(State& state, const json& command) {
  const AdjustmentSettings settings = adjustment(command);
  Document& document = state.document;
  const std::uint64_t id = document.allocate_layer_id();
  const std::string name = command.contains("name")
                               ? required_text(command, "name")
                               : adjustment_display_name(settings.kind);
  Layer layer(id, name, LayerKind::adjustment);
  configure_adjustment_layer(layer, settings);
  document.add_layer(std::move(layer));
}

void set_adjustment_command(State&, Layer& layer, const json& command) {
  // A kept layer's settings are only the file's block, written back as read: the engine can
  // neither change it nor make the layer one of the kinds it draws without dropping what the
  // file says, so every kind is refused.
  if (psd::kept_adjustment_kind(layer)) fail(kKeptAdjustmentSettingsMessage);
  if (!layer_is_adjustment(layer)) fail("请选择调整图层。");
  configure_adjustment_layer(layer, adjustment(command));
}

}  // namespace kestro
