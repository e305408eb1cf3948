// Mask outline tracing: a scan over horizontal pixel edges starts one border walk per
// unvisited border edge; each walk follows the border with the inside on its right.
#include "tools/mask_outline_tracing.h"

#include <algorithm>

namespace kestro {
namespace {

// Directions: 0 east, 1 south, 2 west, 3 north (y points down).
constexpr int kDirDx[4] = {1, 0, -1, 0};
constexpr int kDirDy[4] = {0, 1, 0, -1};

class OutlineTracer {
 public:
  OutlineTracer(const std::uint8_t* mask, int width, int height, std::size_t stride)
      : mask_(mask),
        width_(width),
        height_(height),
        stride_(stride),
        // One bit per horizontal unit edge: width x (height + 1) of them.
        visited_((std::size_t(width) * (std::size_t(height) + 1) + 63) / 64, 0) {}

  std::vector<MaskLoop> trace() {
    std::vector<MaskLoop> loops;
    for (int y = 0; y <= height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const bool above = inside(x, y - 1);
        const bool below = inside(x, y);
        if (above == below || is_visited(x, y)) continue;
        if (below) {
          loops.push_back(walk(x, y, 0));
        } else {
          loops.push_back(walk(x + 1, y, 2));
        }
      }
    }
    return loops;
  }

 private:
  // Pixel (x, y) for x in -1..width and y in -1..height: the border makes all of them readable.
  bool inside(int x, int y) const {
    return mask_[std::size_t(y + 1) * stride_ + std::size_t(x + 1)] != 0;
  }

  std::size_t edge_index(int x, int y) const {
    return std::size_t(y) * std::size_t(width_) + std::size_t(x);
  }
  bool is_visited(int x, int y) const {
    const std::size_t i = edge_index(x, y);
    return (visited_[i / 64] >> (i % 64)) & 1u;
  }
  void set_visited(int x, int y) {
    const std::size_t i = edge_index(x, y);
    visited_[i / 64] |= std::uint64_t{1} << (i % 64);
  }

  // Whether the edge leaving corner (cx, cy) in direction d has inside on its right and
  // outside on its left.
  bool open(int cx, int cy, int d) const {
    const bool tl = inside(cx - 1, cy - 1);
    const bool tr = inside(cx, cy - 1);
    const bool bl = inside(cx - 1, cy);
    const bool br = inside(cx, cy);
    switch (d) {
      case 0: return br && !tr;
      case 1: return bl && !br;
      case 2: return tl && !bl;
      default: return tr && !tl;
    }
  }

  MaskLoop walk(int x0, int y0, int d0) {
    MaskLoop loop;
    int min_x = x0, max_x = x0, min_y = y0, max_y = y0;
    int x = x0, y = y0, d = d0;
    for (;;) {
      if (d == 0) set_visited(x, y);
      if (d == 2) set_visited(x - 1, y);
      const int cx = x + kDirDx[d];
      const int cy = y + kDirDy[d];
      // Right turn first: where inside pixels touch only diagonally the walker turns away
      // rather than crossing the corner.
      int next = -1;
      for (const int candidate : {(d + 1) % 4, d, (d + 3) % 4}) {
        if (open(cx, cy, candidate)) {
          next = candidate;
          break;
        }
      }
      // A consistent border always continues; stop rather than loop if it ever did not.
      if (next < 0) break;
      if (next != d) {
        loop.points.push_back({double(cx), double(cy)});
        min_x = std::min(min_x, cx);
        max_x = std::max(max_x, cx);
        min_y = std::min(min_y, cy);
        max_y = std::max(max_y, cy);
      }
      if (cx == x0 && cy == y0 && next == d0) break;
      x = cx;
      y = cy;
      d = next;
    }
    if (loop.points.size() >= 2) {
      const auto first = std::min_element(
          loop.points.begin(), loop.points.end(), [](const FitPoint& a, const FitPoint& b) {
            return a.y < b.y || (a.y == b.y && a.x < b.x);
          });
      std::rotate(loop.points.begin(), first, loop.points.end());
    }
    loop.x = min_x;
    loop.y = min_y;
    loop.width = max_x - min_x;
    loop.height = max_y - min_y;
    return loop;
  }

  const std::uint8_t* mask_;
  int width_;
  int height_;
  std::size_t stride_;
  std::vector<std::uint64_t> visited_;
};

}  // namespace

std::vector<MaskLoop> trace_mask_outlines(const std::uint8_t* mask, int width, int height,
                                          std::size_t stride) {
  if (mask == nullptr || width < 1 || height < 1) return {};
  return OutlineTracer(mask, width, height, stride).trace();
}

}  // namespace kestro
