// EffectPaint: the pixels an effect renderer hands to composite_effect_color, computed once
// without the target so that only the painting loop depends on the target type.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "color/dissolve.h"
#include "model/blend_mode.h"
#include "model/rect.h"
#include "model/rgb_color.h"
#include "styles/effect_color.h"

namespace kestro::render_detail {

// Alpha marking a pixel the renderer does not hand on.
inline constexpr float kSkipPixel = -1.0f;

struct EffectPaint {
  Rect area;                     // the work rect, visited row by row, left to right
  std::vector<float> alpha;      // per pixel of area; below 0 (kSkipPixel): not handed on
  std::vector<RgbColor> colors;  // per pixel of area when the colour varies, else empty
  RgbColor color;
  BlendMode mode = BlendMode::normal;
  DissolveField field = DissolveField::layer_content;
};

// An effect's paint over `area` in the record's colour and blend mode, its alphas not yet
// filled.
template <typename Record>
EffectPaint record_paint(const Record& record, Rect area, DissolveField field) {
  EffectPaint paint;
  paint.area = area;
  paint.color = record.color;
  paint.mode = record.blend_mode;
  paint.field = field;
  return paint;
}

template <typename Target>
void paint_effect(Target& target, const EffectPaint& paint) {
  const bool varying = !paint.colors.empty();
  std::size_t i = 0;
  for (int row = 0; row < paint.area.height; ++row) {
    const int y = paint.area.y + row;
    for (int column = 0; column < paint.area.width; ++column, ++i) {
      const float a = paint.alpha[i];
      if (!(a >= 0.0f)) {
        continue;
      }
      composite_effect_color(target, paint.area.x + column, y,
                             varying ? paint.colors[i] : paint.color, a, paint.mode, paint.field);
    }
  }
}

// Paints what a renderer planned; a renderer that planned nothing leaves the target alone.
template <typename Target>
void paint_planned(Target& target, const std::optional<EffectPaint>& plan) {
  if (plan) {
    paint_effect(target, *plan);
  }
}

}  // namespace kestro::render_detail
