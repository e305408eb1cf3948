// Gradient records of layer effects and vector fills: stops, noise settings and placement.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

struct GradientColorStop {
  float location = 0.0f;  // 0..1
  RgbColor color;
  float midpoint = 0.5f;  // of the segment that ends at this stop; 0.5 blends evenly
  // Where the colour came from in the file: 0 the stop's own, 1 foreground, 2 background.
  // Recorded only; `color` is what is drawn.
  std::int32_t kind = 0;

  friend bool operator==(const GradientColorStop&, const GradientColorStop&) = default;
};

struct GradientAlphaStop {
  float location = 0.0f;  // 0..1
  float opacity = 1.0f;   // 0..1
  float midpoint = 0.5f;  // of the segment that ends at this stop

  friend bool operator==(const GradientAlphaStop&, const GradientAlphaStop&) = default;
};

struct GradientNoiseSettings {
  std::uint32_t seed = 0;
  std::uint16_t roughness = 2048;  // 0..4096
  bool transparency = false;       // the noise also drives opacity
  bool restrict_colors = true;     // kept for files
  std::int32_t color_model = 0;    // 0 RGB, 1 HSB, 2 Lab
  // Percent per channel; index 3 is opacity.
  std::array<std::uint16_t, 4> minimum{0, 0, 0, 0};
  std::array<std::uint16_t, 4> maximum{100, 100, 100, 100};

  friend bool operator==(const GradientNoiseSettings&, const GradientNoiseSettings&) = default;
};

// The colours of a gradient, without its placement.
struct GradientDefinition {
  std::string name = "Custom";
  std::int32_t type = 0;  // 1 noise, otherwise a gradient of stops
  std::uint16_t smoothness = 4096;  // 4096 is 100 %
  std::vector<GradientColorStop> color_stops;  // ascending location
  std::vector<GradientAlphaStop> alpha_stops;  // ascending location
  GradientNoiseSettings noise;

  friend bool operator==(const GradientDefinition&, const GradientDefinition&) = default;
};

// A gradient with its placement; the definition members come first.
struct LayerStyleGradient : GradientDefinition {
  std::int32_t style = 0;  // 0 linear, 1 radial, 2 angle, 3 reflected, 4 diamond, 5 shape burst
  float angle = 90.0f;     // degrees, counter-clockwise with y pointing down
  float scale = 1.0f;      // 1.0 is 100 %
  bool reverse = false;
  bool dither = false;
  // 0 classic, 1 perceptual (Oklab), 2 linear light, 3 classic over linear-light values (the
  // gradients of a 32-bit document, which Photoshop draws in linear light)
  std::int32_t interpolation = 0;
  bool align = true;               // aligned with the layer
  float offset_x = 0.0f;           // percent of the rectangle's width
  float offset_y = 0.0f;           // percent of the rectangle's height

  friend bool operator==(const LayerStyleGradient&, const LayerStyleGradient&) = default;
};

}  // namespace kestro
