// Document-wide palette operations.
#include "tools/document_palette.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/smart_object_layer.h"
#include "tools/palette_mapping.h"

namespace kestro {
namespace {

// Walks the tree depth first and changes pixels in place. Adjustments and smart objects are
// skipped, and raster masks are not touched.
void remap_layers_exact_color(std::vector<Layer>& layers, RgbColor from, RgbColor to) {
  for (Layer& layer : layers) {
    if (layer.kind() == LayerKind::group) {
      remap_layers_exact_color(layer.children(), from, to);
      continue;
    }
    if (layer.kind() == LayerKind::adjustment || layer_is_smart_object(layer)) continue;
    PixelBuffer& pixels = layer.pixels();
    // An RGB match needs three channels, so gray buffers are passed over.
    if (!pixels.empty() && pixels.format().channels >= 3) remap_exact_color(pixels, from, to);
  }
}

// The view points into `names`, so it lasts only as long as that string is unchanged. For a colour
// listed twice the first entry counts.
std::string_view name_in(const std::vector<RgbColor>& colors,
                         const std::vector<std::string>& names, RgbColor c) {
  const auto found = std::find(colors.begin(), colors.end(), c);
  if (found == colors.end()) return {};
  const std::size_t index = std::size_t(found - colors.begin());
  // There may be fewer names than colours; a colour past the last name has none.
  if (index >= names.size()) return {};
  return names[index];
}

}  // namespace

void remap_document_exact_color(Document& document, RgbColor from, RgbColor to) {
  remap_layers_exact_color(document.layers(), from, to);
}

void sync_document_indexed_palette(Document& document) {
  const std::optional<DocumentPaletteEditing>& editing = document.palette_editing();
  // Without an edited palette, or with an empty one, the indexed palette stays as it was.
  if (!editing || editing->colors.empty()) return;
  const std::size_t n = editing->colors.size();
  DocumentIndexedPalette palette;
  palette.colors = editing->colors;
  // Up to 4 colours take 2 bits, 5 to 16 take 4, and more take 8: 16 colours give 4 and 17 give 8.
  palette.bits_per_index = n < 5 ? 2 : n < 17 ? 4 : 8;
  palette.color_names = editing->color_names;
  document.indexed_palette() = std::move(palette);
}

std::string_view palette_color_name(const Document& document, RgbColor c) {
  if (const auto& editing = document.palette_editing()) {
    // The edited palette decides alone: a colour it lacks gets no name, even if the indexed
    // palette has one.
    return name_in(editing->colors, editing->color_names, c);
  }
  if (const auto& indexed = document.indexed_palette()) {
    return name_in(indexed->colors, indexed->color_names, c);
  }
  return {};
}

}  // namespace kestro
