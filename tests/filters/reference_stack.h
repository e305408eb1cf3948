// References of the smart-filter stack's image placement and mixing: images at document
// positions, the canvas embedding, the trimming to visible pixels, the 16-bit composite of an
// entry over the image it received and the final mix through the filter mask.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

#include "filters/reference_image.h"

namespace kestro::ref {

struct Placed {
  Image image;
  int x = 0;
  int y = 0;
};

// The RGBA pixel of a placed image at a document point; transparent black outside it.
inline std::array<std::uint64_t, 4> placed_pixel(const Placed& p, int x, int y) {
  const int lx = x - p.x, ly = y - p.y;
  if (lx < 0 || ly < 0 || lx >= p.image.w || ly >= p.image.h) return {0, 0, 0, 0};
  std::array<std::uint64_t, 4> out{};
  for (int k = 0; k < 4; ++k) out[std::size_t(k)] = std::uint64_t(p.image.i(lx, ly, k));
  return out;
}

inline Placed embedded(const Placed& p, int x, int y, int w, int h) {
  Placed out{Image(w, h, 4), x, y};
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const auto v = placed_pixel(p, x + i, y + j);
      for (int k = 0; k < 4; ++k) out.image.at(i, j, k) = double(v[std::size_t(k)]);
    }
  }
  return out;
}

// Cut to the box of pixels whose alpha is not 0; a wholly transparent image stays as it is.
inline Placed trimmed(const Placed& p) {
  int x0 = p.image.w, y0 = p.image.h, x1 = -1, y1 = -1;
  for (int y = 0; y < p.image.h; ++y) {
    for (int x = 0; x < p.image.w; ++x) {
      if (p.image.at(x, y, 3) == 0) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return p;
  return embedded(p, p.x + x0, p.y + y0, x1 - x0 + 1, y1 - y0 + 1);
}

inline std::array<int, 4> union_box(const Placed& a, const Placed& b) {
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.image.w, b.x + b.image.w) - x, std::max(a.y + a.image.h, b.y + b.image.h) - y};
}

using BlendFunction = std::function<std::array<std::uint64_t, 3>(std::array<std::uint64_t, 3> s, std::array<std::uint64_t, 3> b)>;

// The filtered image over the current one with an opacity; `blend` is null for the normal mode.
inline Placed composited(const Placed& current, const Placed& filtered, double opacity, const BlendFunction& blend) {
  const std::uint64_t o16 = static_cast<std::uint64_t>(std::floor(opacity * 65535 + 0.5));
  const auto [ux, uy, uw, uh] = union_box(current, filtered);
  Placed out{Image(uw, uh, 4), ux, uy};
  for (int j = 0; j < uh; ++j) {
    for (int i = 0; i < uw; ++i) {
      const auto b = placed_pixel(current, ux + i, uy + j);
      const auto s = placed_pixel(filtered, ux + i, uy + j);
      std::array<std::uint64_t, 3> mixed{s[0], s[1], s[2]};
      if (blend && s[3] != 0 && b[3] != 0) mixed = blend({s[0], s[1], s[2]}, {b[0], b[1], b[2]});
      const std::uint64_t w = s[3] * o16;
      const std::uint64_t ws = w * (255 - b[3]), wm = w * b[3], wb = (16711425 - w) * b[3];
      const std::uint64_t total = ws + wm + wb;
      for (int k = 0; k < 3; ++k) {
        const auto ku = std::size_t(k);
        out.image.at(i, j, k) = total == 0 ? 0.0 : double(std::min<std::uint64_t>(255, (total / 2 + s[ku] * ws + b[ku] * wb + mixed[ku] * wm) / total));
      }
      out.image.at(i, j, 3) = double(std::min<std::uint64_t>(255, (total + 8355712) / 16711425));
    }
  }
  return out;
}

// The filtered image mixed with the unfiltered base through a mask value per document point,
// cut to the pixels that kept some alpha (the base's box when none did).
inline Placed masked(const Placed& base, const Placed& filtered, const std::function<int(int, int)>& mask) {
  const auto [ux, uy, uw, uh] = union_box(base, filtered);
  Placed out{Image(uw, uh, 4), ux, uy};
  int x0 = uw, y0 = uh, x1 = -1, y1 = -1;
  for (int j = 0; j < uh; ++j) {
    for (int i = 0; i < uw; ++i) {
      const auto o = placed_pixel(base, ux + i, uy + j);
      const auto f = placed_pixel(filtered, ux + i, uy + j);
      const std::uint64_t m = std::uint64_t(mask(ux + i, uy + j));
      const std::uint64_t wo = o[3] * (255 - m), wf = f[3] * m, total = wo + wf;
      if (total == 0) continue;
      for (int k = 0; k < 3; ++k) {
        const auto ku = std::size_t(k);
        out.image.at(i, j, k) = double(std::min<std::uint64_t>(255, (total / 2 + f[ku] * wf + o[ku] * wo) / total));
      }
      out.image.at(i, j, 3) = double(std::min<std::uint64_t>(255, (total + 127) / 255));
      if (total > 127) {
        x0 = std::min(x0, i);
        y0 = std::min(y0, j);
        x1 = std::max(x1, i);
        y1 = std::max(y1, j);
      }
    }
  }
  if (x1 < 0) return embedded(out, base.x, base.y, base.image.w, base.image.h);
  return embedded(out, ux + x0, uy + y0, x1 - x0 + 1, y1 - y0 + 1);
}

}  // namespace kestro::ref
