// LayerStyle: a layer's effects as plain records, one list per kind of effect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/blend_mode.h"
#include "model/export.h"
#include "model/layer_style_gradient.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// Units throughout: opacities are fractions 0..1, angles degrees of the light direction,
// distances and sizes pixels, percentages 0..100 unless a member says otherwise. The
// defaults are the values used where a file does not give a field.

struct StyleContourPoint {
  float x = 0.0f;  // input level 0..255
  float y = 0.0f;  // output level 0..255
  bool corner = false;

  friend bool operator==(const StyleContourPoint&, const StyleContourPoint&) = default;
};

// No points, or exactly (0, 0) and (255, 255), is the linear contour.
struct StyleContour {
  std::string name = "Linear";
  std::vector<StyleContourPoint> points;

  friend bool operator==(const StyleContour&, const StyleContour&) = default;
};

struct LayerDropShadow {
  bool enabled = false;
  BlendMode blend_mode = BlendMode::multiply;
  RgbColor color{0, 0, 0};
  float opacity = 0.75f;
  float angle = 120.0f;
  float distance = 5.0f;
  float spread = 0.0f;  // percent
  float size = 5.0f;
  bool layer_conceals = true;
  bool use_global_light = false;
  // A long shadow: the layer's alpha swept to the offset position, fading by sweep_fade
  // percent along its length.
  bool sweep = false;
  float sweep_fade = 0.0f;
};

struct LayerInnerShadow {
  bool enabled = false;
  BlendMode blend_mode = BlendMode::multiply;
  RgbColor color{0, 0, 0};
  float opacity = 0.75f;
  float angle = 120.0f;
  float distance = 5.0f;
  float choke = 0.0f;  // percent
  float size = 5.0f;
  bool use_global_light = false;
};

struct LayerOuterGlow {
  bool enabled = false;
  BlendMode blend_mode = BlendMode::screen;
  RgbColor color{255, 255, 190};
  float opacity = 0.75f;
  float spread = 0.0f;  // percent
  float size = 5.0f;
  std::int32_t technique = 0;  // 0 softer, 1 precise
  float range = 100.0f;        // percent 1..100
};

struct LayerInnerGlow {
  bool enabled = false;
  BlendMode blend_mode = BlendMode::screen;
  RgbColor color{255, 255, 190};
  float opacity = 0.75f;
  float choke = 0.0f;  // percent
  float size = 5.0f;
  std::int32_t source = 1;     // 1 edge, 0 centre
  std::int32_t technique = 0;  // 0 softer, 1 precise
  float range = 100.0f;        // percent 1..100
};

struct LayerColorOverlay {
  bool enabled = false;
  BlendMode blend_mode = BlendMode::normal;
  RgbColor color{255, 0, 0};
  float opacity = 1.0f;
};

// Gradient overlay.
struct LayerGradientFill {
  bool enabled = false;
  BlendMode blend_mode = BlendMode::normal;
  float opacity = 1.0f;
  LayerStyleGradient gradient;
};

struct LayerPatternOverlay {
  bool enabled = false;
  BlendMode blend_mode = BlendMode::normal;
  float opacity = 1.0f;
  float scale = 1.0f;  // fraction, at least 0.01
  std::string pattern_name;
  std::string pattern_id;  // key into the document's pattern store
  float angle = 0.0f;
  bool link_with_layer = true;
  float phase_x = 0.0f;
  float phase_y = 0.0f;
};

// The pattern a stroke is filled with, laid out as a pattern overlay lays its tile.
struct LayerStrokePattern {
  std::string pattern_name;
  std::string pattern_id;  // key into the document's pattern store
  float scale = 1.0f;      // fraction, at least 0.01
  float angle = 0.0f;
  bool link_with_layer = true;
  float phase_x = 0.0f;
  float phase_y = 0.0f;
};

struct LayerStroke {
  bool enabled = false;
  BlendMode blend_mode = BlendMode::normal;
  RgbColor color{0, 0, 0};  // used when neither gradient_fill nor pattern_fill is set
  float opacity = 1.0f;
  float size = 3.0f;
  std::int32_t position = 0;  // 0 outside, 1 inside, 2 centre
  bool gradient_fill = false;
  LayerStyleGradient gradient;
  bool pattern_fill = false;  // filled with `pattern`; gradient_fill is then false
  LayerStrokePattern pattern;
  bool overprint = false;
};

struct LayerBevelContour {
  bool enabled = false;
  StyleContour contour;
  bool anti_alias = false;
  float range = 0.5f;  // fraction 0..1
};

struct LayerBevelTexture {
  bool enabled = false;
  std::string pattern_name;
  std::string pattern_id;  // key into the document's pattern store
  float scale = 1.0f;      // fraction, at least 0.01
  float depth = 1.0f;      // fraction -10..10
  bool invert = false;
  bool link_with_layer = true;
  float phase_x = 0.0f;
  float phase_y = 0.0f;
};

struct LayerBevelEmboss {
  bool enabled = false;
  BlendMode highlight_mode = BlendMode::screen;
  RgbColor highlight_color{255, 255, 255};
  float highlight_opacity = 0.75f;
  BlendMode shadow_mode = BlendMode::multiply;
  RgbColor shadow_color{0, 0, 0};
  float shadow_opacity = 0.75f;
  float angle = 120.0f;
  float altitude = 30.0f;
  float depth = 1.0f;  // fraction
  float size = 5.0f;
  bool direction_up = true;
  bool use_global_light = false;
  std::int32_t style = 0;      // 0 inner, 1 outer, 2 emboss, 3 pillow emboss, 4 stroke emboss
  std::int32_t technique = 0;  // 0 smooth, 1 chisel hard, 2 chisel soft
  float soften = 0.0f;
  StyleContour gloss_contour;
  bool gloss_anti_alias = false;
  LayerBevelContour contour;
  LayerBevelTexture texture;
};

struct LayerSatin {
  bool enabled = false;
  BlendMode blend_mode = BlendMode::multiply;
  RgbColor color{0, 0, 0};
  float opacity = 0.5f;
  float angle = 19.0f;
  float distance = 11.0f;
  float size = 14.0f;
  bool invert = true;
  // Set when the file's satin contour was anti-aliased or not linear; the contour itself
  // is not kept.
  bool contour_flag = false;
};

struct LayerStyle {
  bool enabled = true;  // master switch
  bool layer_mask_hides_effects = false;
  bool blend_interior_effects = false;
  bool blend_clipped_layers = true;
  // Each list is drawn in order.
  std::vector<LayerDropShadow> drop_shadows;
  std::vector<LayerInnerShadow> inner_shadows;
  std::vector<LayerOuterGlow> outer_glows;
  std::vector<LayerInnerGlow> inner_glows;
  std::vector<LayerColorOverlay> color_overlays;
  std::vector<LayerGradientFill> gradient_fills;
  std::vector<LayerPatternOverlay> pattern_overlays;
  std::vector<LayerStroke> strokes;
  std::vector<LayerBevelEmboss> bevels;
  std::vector<LayerSatin> satins;

  // True when no record of any list is enabled. The style's own flags are not consulted.
  bool empty() const;
};

}  // namespace kestro
