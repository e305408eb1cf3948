// Small builders and progress recorders shared by the filter tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "filters/builtin_filters.h"
#include "filters/filter_progress.h"
#include "filters/filter_registry.h"
#include "model/pixel_buffer.h"

namespace kestro::test {

// An RGBA8 image whose pixel (x, y) is f(x, y) as {r, g, b, a}.
inline PixelBuffer rgba_image(int width, int height,
                              const std::function<std::array<std::uint8_t, 4>(int, int)>& f) {
  PixelBuffer buffer(width, height, PixelFormat::rgba8());
  std::uint8_t* p = buffer.data().data();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x, p += 4) {
      const auto v = f(x, y);
      std::copy(v.begin(), v.end(), p);
    }
  }
  return buffer;
}

// A deterministic photo-like pattern: smooth gradients, a hard edge and partial alpha.
inline PixelBuffer pattern_image(int width, int height, bool with_transparency = true) {
  return rgba_image(width, height, [=](int x, int y) -> std::array<std::uint8_t, 4> {
    const auto r = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
    const auto g = static_cast<std::uint8_t>(x < width / 2 ? 30 : 220);
    const auto b = static_cast<std::uint8_t>((x * y) % 251);
    std::uint8_t a = 255;
    if (with_transparency) a = static_cast<std::uint8_t>((x + 2 * y) % 5 == 0 ? 0 : 128 + (x * 13 + y * 5) % 128);
    return {r, g, b, a};
  });
}

inline std::vector<std::uint8_t> bytes(const PixelBuffer& buffer) {
  return {buffer.data().begin(), buffer.data().end()};
}

// A registry holding the built-in filters, built once.
inline const FilterRegistry& builtin_registry() {
  static const FilterRegistry instance = [] {
    FilterRegistry registry;
    register_builtin_filters(registry);
    return registry;
  }();
  return instance;
}

// The default invocation of the built-in filter `name` (black and white), with overrides.
inline FilterInvocation builtin_invocation(const std::string& name, const FilterParameterMap& overrides = {}) {
  FilterInvocation result = builtin_registry().default_invocation("kestro.filters." + name, {}, {255, 255, 255});
  for (const auto& [key, value] : overrides) result.parameters[key] = value;
  return result;
}

// The buffer after the built-in filter `name` with overrides of its defaults.
inline PixelBuffer builtin_applied(const std::string& name, PixelBuffer buffer, const FilterParameterMap& overrides = {}) {
  builtin_registry().apply(builtin_invocation(name, overrides), buffer, nullptr);
  return buffer;
}

// Records every report; answers false from report number `cancel_at` on (0-based; -1 never).
struct ProgressRecorder {
  std::vector<std::tuple<int, int, int>> reports;
  int cancel_at = -1;
  FilterProgress progress{[this](int done, int total, FilterProgressStage stage) {
    reports.emplace_back(done, total, static_cast<int>(stage));
    return cancel_at < 0 || static_cast<int>(reports.size()) <= cancel_at;
  }};
};

}  // namespace kestro::test
