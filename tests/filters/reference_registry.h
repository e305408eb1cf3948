// Running a catalogued built-in filter on a reference image through the registry, as the
// editor does: the default invocation, the case's values overlaid, apply.
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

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

// A catalogued filter with parameter values and the reference its output must equal.
struct CataloguedCase {
  const char* filter;
  FilterParameterMap values;
  std::function<Image(const Image&)> expected;
};

// Runs every case on every input through the registry and compares each output with the
// case's reference, naming the filter, the input and the values on a mismatch.
inline void expect_catalogued_cases(const std::vector<CataloguedCase>& cases, const std::vector<Image>& inputs,
                                    RgbColor foreground = {0, 0, 0}, RgbColor background = {255, 255, 255}) {
  for (const CataloguedCase& c : cases) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      std::ostringstream what;
      what << c.filter << " on input " << i << " with";
      for (const auto& [key, value] : c.values) {
        what << " " << key << "=";
        std::visit([&](const auto& v) { what << v; }, value);
      }
      expect_image(run_catalogued(c.filter, inputs[i], c.values, foreground, background), c.expected(inputs[i]),
                   what.str());
    }
  }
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

// A reference for a renderer that needs RGBA, applied as the staging does: an RGB image
// gains an opaque alpha and loses it again.
inline std::function<Image(const Image&)> staged_rgba(std::function<Image(const Image&)> rgba) {
  return [rgba](const Image& in) {
    if (in.c >= 4) return rgba(in);
    return without_alpha(rgba(with_opaque_alpha(in)));
  };
}

// A whole-number copy: a reference step whose result the filter rounds before the next.
inline Image rounded(Image in) {
  for (double& v : in.v) v = std::clamp(std::floor(v + 0.5), 0.0, 255.0);
  return in;
}

}  // namespace kestro::ref
