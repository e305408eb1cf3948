// Imported text preview regeneration: the strong-effect test, the colour test and the
// replacement raster.
#include "psd/document/imported_text_preview.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "psd/text/placeholder_text.h"
#include "psd/text/text_fields.h"
#include "psd/text/text_run_forms.h"

namespace kestro::psd {

namespace {

// Builds one run from the record's single-style fields. A missing or empty font name, or "psd
// text" in any letter case, leaves the run's default family in place.
PsdTextStyleRun imported_text_fallback_run(const LayerRecord& record) {
  PsdTextStyleRun run;
  if (record.font_name && !record.font_name->empty() && ascii_lower(*record.font_name) != "psd text") {
    run.font_family = *record.font_name;
  }
  // A missing size counts as 36, and stored values are held to 1 through 8192, so 0 becomes 1 and
  // 9000 becomes 8192.
  run.font_size = std::clamp(record.font_size.value_or(36), 1, 8192);
  if (record.text_color) run.color = *record.text_color;
  run.bold = record.text_bold.value_or(false);
  run.italic = record.text_italic.value_or(false);
  return run;
}

// Empty when the record lacks either its text or its run metadata, so callers must cope with no
// runs.
std::vector<PsdTextStyleRun> record_runs(const LayerRecord& record) {
  if (!record.text || !record.text_style_runs) return {};
  return parse_kestro_text_runs_metadata(*record.text_style_runs, *record.text,
                                         imported_text_fallback_run(record));
}

PsdTextStyleRun imported_text_primary_run(const LayerRecord& record) {
  const std::vector<PsdTextStyleRun> runs = record_runs(record);
  return runs.empty() ? imported_text_fallback_run(record) : runs.front();
}

// Only enabled drop shadows and outer glows with some opacity count. A shadow of size 40 needs a
// distance of at least 16, while one of size 64 passes at any distance.
bool has_strong_effect(const LayerStyle& style) {
  for (const LayerDropShadow& shadow : style.drop_shadows) {
    if (shadow.enabled && shadow.opacity > 0 &&
        (shadow.sweep || shadow.size >= 64 || (shadow.size >= 32 && shadow.distance >= 16))) {
      return true;
    }
  }
  for (const LayerOuterGlow& glow : style.outer_glows) {
    if (glow.enabled && glow.opacity > 0 && glow.size >= 64) return true;
  }
  return false;
}

}  // namespace

bool should_regenerate_imported_text_preview(const LayerRecord& record, const PixelBuffer& pixels) {
  if (!record.text || !record.text_source_block || !has_visible_alpha(pixels) ||
      (record.text_geometry && record.text_geometry->warp) || !record.style.enabled ||
      record.style.empty()) {
    return false;
  }
  if (!has_strong_effect(record.style)) return false;
  // A block this engine wrote comes with the raster the document showed when it was written
  // (the host's glyphs, or a raster drawn here on an earlier opening): drawing another would
  // open the file otherwise than it was saved.
  if (record.text_engine_generated) return false;

  // Seeding with the primary colour keeps the list from being empty when the record has no runs;
  // repeats are skipped to shorten the per-pixel search.
  std::vector<RgbColor> colors{imported_text_primary_run(record).color};
  for (const PsdTextStyleRun& run : record_runs(record)) {
    if (std::find(colors.begin(), colors.end(), run.color) == colors.end()) colors.push_back(run.color);
  }

  // The loop below reads bytes 0 to 3 of each pixel as 8-bit red, green, blue and alpha.
  if (pixels.empty() || pixels.format().depth != BitDepth::u8 || pixels.format().channels < 4) {
    return false;
  }
  const std::span<const std::uint8_t> bytes = pixels.data();
  const std::size_t channels = pixels.format().channels;
  std::size_t visible = 0;
  std::size_t matching = 0;
  for (std::size_t at = 0; at + 3 < bytes.size(); at += channels) {
    // Nearly transparent pixels count neither as visible nor as matching.
    if (bytes[at + 3] <= 16) continue;
    ++visible;
    for (const RgbColor& color : colors) {
      const int dr = std::abs(bytes[at] - color.r);
      const int dg = std::abs(bytes[at + 1] - color.g);
      const int db = std::abs(bytes[at + 2] - color.b);
      // Both limits must hold: differences of 18, 18 and 8 match (sum 44), but 15, 15 and 15 do
      // not (sum 45).
      if (std::max({dr, dg, db}) <= 18 && dr + dg + db < 45) {
        ++matching;
        break;
      }
    }
  }
  // Needs at least 256 visible pixels with under an eighth in a text colour: of 800 visible, 99
  // matches give true and 100 give false.
  return visible > 255 && matching * 8 < visible;
}

std::optional<PixelBuffer> render_regenerated_imported_text_pixels(const LayerRecord& record,
                                                                   int width, int height) {
  if (!record.text || record.text->empty() || width <= 0 || height <= 0) return std::nullopt;
  PixelBuffer pixels = render_placeholder_text(*record.text, width, height);
  const RgbColor color = imported_text_primary_run(record).color;
  const std::span<std::uint8_t> bytes = pixels.data();
  // Alpha is left as drawn, so glyph edges keep their coverage. Every run takes the primary
  // colour, even in text of several colours.
  for (std::size_t at = 0; at + 3 < bytes.size(); at += 4) {
    if (bytes[at + 3] == 0) continue;
    bytes[at] = color.r;
    bytes[at + 1] = color.g;
    bytes[at + 2] = color.b;
  }
  return pixels;
}

}  // namespace kestro::psd
