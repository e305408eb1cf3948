// Destructive adjustments and adjustment layers.
#include "editor/adjustment_commands.h"

#include <algorithm>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "color/adjustment_color.h"
#include "color/adjustment_layer_metadata.h"
#include "color/clamp.h"
#include "editor/adjustment_reader.h"
#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"

namespace kestro {

void adjust_command(State& state, Layer& layer, const json& command) {
  editable_pixels(state, layer);
  const AdjustmentSettings settings = adjustment(command);
  const PixelBuffer& original = std::as_const(layer).pixels();
  PixelBuffer adjusted = original;
  apply_adjustment_to_pixels(adjusted, settings);
  const Rect bounds = layer.bounds();
  const Selection& selection = state.selection;
  if (selection.active && adjusted.format().depth == BitDepth::u8) {
    const int channels = adjusted.format().channels;
    const int mixed = std::min(channels, 3);
    for (int y = 0; y < adjusted.height(); ++y) {
      const std::uint8_t* before = original.row(y).data();
      std::uint8_t* after = adjusted.row(y).data();
      for (int x = 0; x < adjusted.width(); ++x) {
        const float c = selection.at(bounds.x + x, bounds.y + y);
        const std::size_t at = std::size_t(x) * std::size_t(channels);
        for (int i = 0; i < mixed; ++i) {
          after[at + i] = clamp_byte(after[at + i] * c + before[at + i] * (1.0f - c));
        }
      }
    }
  }
  layer.set_pixels(std::move(adjusted));
  layer.set_bounds(bounds);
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
  if (!layer_is_adjustment(layer)) fail("请选择调整图层。");
  configure_adjustment_layer(layer, adjustment(command));
}

}  // namespace kestro
