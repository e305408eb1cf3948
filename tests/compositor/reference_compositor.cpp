// The reference compositor: per pixel, in double precision, from the standard formulas.
#include "reference_compositor.h"

#include <algorithm>
#include <cmath>

namespace kestro::test {

namespace {

using Canvas = std::vector<ReferencePixel>;

// The separable blend of one channel pair of bytes, as the blend modes are defined.
double blend(double s, double d, BlendMode mode) {
  const int si = static_cast<int>(s);
  const int di = static_cast<int>(d);
  switch (mode) {
    case BlendMode::multiply:
      return si * di / 255;
    case BlendMode::screen:
      return 255 - (255 - si) * (255 - di) / 255;
    case BlendMode::darken:
      return std::min(si, di);
    case BlendMode::lighten:
      return std::max(si, di);
    case BlendMode::difference:
      return std::abs(si - di);
    case BlendMode::overlay:
      return di < 128 ? 2 * si * di / 255 : 255 - 2 * (255 - si) * (255 - di) / 255;
    default:
      return s;
  }
}

// The canvas stores colour as bytes: round to the nearest, halves up.
double to_byte(double v) { return std::clamp(std::floor(v + 0.5), 0.0, 255.0); }

// Source colour (bytes) at alpha a over the pixel, blended by mode.
void over(ReferencePixel& p, const double s[3], double a, BlendMode mode) {
  a = std::clamp(a, 0.0, 1.0);
  if (a <= 0) return;
  const double b = p.alpha;
  const double out = a + b * (1 - a);
  double* d[3] = {&p.r, &p.g, &p.b};
  for (int c = 0; c < 3; ++c) {
    const double m = blend(s[c], *d[c], mode);
    *d[c] = to_byte((*d[c] * b * (1 - a) + s[c] * a * (1 - b) + m * a * b) / out);
  }
  p.alpha = out;
}

double mask_factor(const Layer& layer, int x, int y) {
  if (!layer.mask() || layer.mask()->disabled) return 1.0;
  const LayerMask& mask = *layer.mask();
  double v = mask.default_color;
  const int mx = x - mask.bounds.x;
  const int my = y - mask.bounds.y;
  if (mx >= 0 && my >= 0 && mx < mask.bounds.width && my < mask.bounds.height &&
      mx < mask.pixels.width() && my < mask.pixels.height()) {
    v = mask.pixels.const_bytes()[static_cast<std::size_t>(my * mask.pixels.width() + mx)];
  }
  const double density = mask.density / 255.0;
  return v / 255.0 * density + (1 - density);
}

void composite_list(Canvas& canvas, int width, int height, const std::vector<Layer>& layers);

void composite_pixel_layer(Canvas& canvas, int width, int height, const Layer& layer) {
  const PixelBuffer& pixels = layer.pixels();
  const int channels = pixels.format().channels;
  const Rect at = layer.bounds();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int px = x - at.x;
      const int py = y - at.y;
      if (px < 0 || py < 0 || px >= pixels.width() || py >= pixels.height()) continue;
      const std::uint8_t* p = pixels.pixel(px, py);
      const double s[3] = {double(p[0]), double(p[1]), double(p[2])};
      const double a = (channels >= 4 ? p[3] / 255.0 : 1.0) * mask_factor(layer, x, y) *
                       layer.opacity() * layer.fill_opacity();
      over(canvas[static_cast<std::size_t>(y * width + x)], s, a, layer.blend_mode());
    }
  }
}

void composite_group(Canvas& canvas, int width, int height, const Layer& group) {
  Canvas isolated(canvas.size());
  composite_list(isolated, width, height, group.children());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const ReferencePixel& q = isolated[static_cast<std::size_t>(y * width + x)];
      const double s[3] = {q.r, q.g, q.b};
      over(canvas[static_cast<std::size_t>(y * width + x)], s,
           q.alpha * group.opacity() * mask_factor(group, x, y), group.blend_mode());
    }
  }
}

void composite_one(Canvas& canvas, int width, int height, const Layer& layer) {
  if (!layer.visible() || layer.opacity() <= 0) return;
  if (layer.kind() == LayerKind::group) {
    composite_group(canvas, width, height, layer);
  } else {
    composite_pixel_layer(canvas, width, height, layer);
  }
}

// A pixel base with the clipped layers above it, as Photoshop groups them: the members are
// composited over the base's own pixels at its fill opacity in a canvas of their own, whose
// alphas count within the base's shape (its pixels' alpha under its mask and opacity, not
// its fill opacity); that canvas then goes over the backdrop at the shape's alpha, in the
// base's blend mode.
void composite_clip_run(Canvas& canvas, int width, int height, const Layer& base,
                        const std::vector<Layer>& members) {
  if (!base.visible() || base.opacity() <= 0) return;
  Canvas run(canvas.size());
  std::vector<double> shape(canvas.size(), 0.0);
  const PixelBuffer& pixels = base.pixels();
  const int channels = pixels.format().channels;
  const Rect at = base.bounds();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int px = x - at.x;
      const int py = y - at.y;
      if (px < 0 || py < 0 || px >= pixels.width() || py >= pixels.height()) continue;
      const std::uint8_t* p = pixels.pixel(px, py);
      const std::size_t i = static_cast<std::size_t>(y * width + x);
      shape[i] = (channels >= 4 ? p[3] / 255.0 : 1.0) * mask_factor(base, x, y) * base.opacity();
      run[i] = {double(p[0]), double(p[1]), double(p[2]), double(base.fill_opacity())};
    }
  }
  for (const Layer& member : members) composite_one(run, width, height, member);
  for (std::size_t i = 0; i < canvas.size(); ++i) {
    const double s[3] = {run[i].r, run[i].g, run[i].b};
    over(canvas[i], s, shape[i] * run[i].alpha, base.blend_mode());
  }
}

void composite_list(Canvas& canvas, int width, int height, const std::vector<Layer>& layers) {
  for (std::size_t i = 0; i < layers.size();) {
    std::size_t end = i + 1;
    while (end < layers.size() && layers[end].clipped()) ++end;
    if (end > i + 1 && !layers[i].clipped() && layers[i].kind() == LayerKind::pixel) {
      const std::vector<Layer> members(layers.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                       layers.begin() + static_cast<std::ptrdiff_t>(end));
      composite_clip_run(canvas, width, height, layers[i], members);
      i = end;
      continue;
    }
    composite_one(canvas, width, height, layers[i]);
    ++i;
  }
}

}  // namespace

std::vector<ReferencePixel> reference_flatten(const Document& document) {
  Canvas canvas(static_cast<std::size_t>(document.width()) * document.height());
  composite_list(canvas, document.width(), document.height(), document.layers());
  return canvas;
}

}  // namespace kestro::test
