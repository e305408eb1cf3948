// Running a catalogued built-in filter on a reference image through the registry, as the
// editor does: the default invocation, the case's values overlaid, apply.
#pragma once

#include <string>

#include "filters/filter_test_support.h"
#include "filters/reference_image.h"

namespace kestro::ref {

inline PixelBuffer run_catalogued(const std::string& name, const Image& input, const FilterParameterMap& values,
                                  RgbColor foreground = {0, 0, 0}, RgbColor background = {255, 255, 255}) {
  FilterInvocation invocation =
      test::builtin_registry().default_invocation("kestro.filters." + name, foreground, background);
  for (const auto& [key, value] : values) invocation.parameters[key] = value;
  PixelBuffer buffer = to_buffer(input);
  test::builtin_registry().apply(invocation, buffer, nullptr);
  return buffer;
}

// The image with an opaque alpha channel added, and with its alpha dropped: the staging of
// an RGB buffer for the RGBA renderers.
inline Image with_opaque_alpha(const Image& in) {
  Image out(in.w, in.h, 4);
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = in.at(x, y, k);
      out.at(x, y, 3) = in.c >= 4 ? in.at(x, y, 3) : 255;
    }
  }
  return out;
}

inline Image without_alpha(const Image& in) {
  Image out(in.w, in.h, 3);
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = in.at(x, y, k);
    }
  }
  return out;
}

// A whole-number copy: a reference step whose result the filter rounds before the next.
inline Image rounded(Image in) {
  for (double& v : in.v) v = std::clamp(std::floor(v + 0.5), 0.0, 255.0);
  return in;
}

}  // namespace kestro::ref
