// The 4-connected region around a pixel, found by scanline runs; shared by the flood fill
// and the magic wand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestro {

// Marks the 4-connected region of accepted pixels around (x, y) in `marks`, one byte per
// pixel of a width x height grid (row-major), 0 for a pixel not yet visited. Each run of
// accepted pixels is extended both ways and then the rows above and below it are scanned
// for more; every pixel visited is asked `accept(px, py)` once and marked `in` (accepted)
// or `out` (both must be non-zero), so no pixel is tested twice and the pending list holds
// runs, not pixels. Pixels already marked are neither tested nor crossed.
template <typename Accept>
void mark_connected_region(int width, int height, int x, int y, std::uint8_t* marks,
                           std::uint8_t in, std::uint8_t out, Accept&& accept) {
  struct Span {
    int y, left, right;  // inclusive
  };
  const auto row_of = [&](int py) { return marks + std::size_t(py) * std::size_t(width); };
  std::vector<Span> stack;
  // (px, py) has just been accepted: extends its run both ways, marks it, queues the rows
  // above and below it, and returns the run's right end.
  const auto mark_run = [&](int px, int py) {
    std::uint8_t* row = row_of(py);
    int left = px, right = px;
    for (; left > 0 && row[left - 1] == 0; --left) {
      if (!accept(left - 1, py)) {
        row[left - 1] = out;
        break;
      }
    }
    for (; right + 1 < width && row[right + 1] == 0; ++right) {
      if (!accept(right + 1, py)) {
        row[right + 1] = out;
        break;
      }
    }
    std::fill(row + left, row + right + 1, in);
    stack.push_back({py + 1, left, right});
    stack.push_back({py - 1, left, right});
    return right;
  };
  const auto visit = [&](int px, int py, std::uint8_t* row) {
    if (accept(px, py)) return mark_run(px, py);
    row[px] = out;
    return px;
  };
  if (row_of(y)[x] != 0) return;
  visit(x, y, row_of(y));
  while (!stack.empty()) {
    const Span span = stack.back();
    stack.pop_back();
    if (span.y < 0 || span.y >= height) continue;
    std::uint8_t* row = row_of(span.y);
    for (int sx = span.left; sx <= span.right; ++sx) {
      if (row[sx] == 0) sx = visit(sx, span.y, row);
    }
  }
}

}  // namespace kestro
