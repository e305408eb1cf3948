// How far apart two renders a host got are, for tests that open a written file again and
// compare it with the document it was written from.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "host_editor.h"

namespace kestro::test {

// Bytes that differ and the largest difference in levels; renders of different sizes differ
// in every byte by 255.
struct RenderDifference {
  std::size_t bytes = 0;
  int worst = 0;
  bool operator==(const RenderDifference&) const = default;
};

inline RenderDifference render_difference(const HostImage& a, const HostImage& b) {
  if (a.width != b.width || a.height != b.height) {
    return {std::max(a.rgba.size(), b.rgba.size()), 255};
  }
  RenderDifference out;
  for (std::size_t i = 0; i < a.rgba.size(); ++i) {
    const int d = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    out.bytes += d != 0;
    out.worst = std::max(out.worst, d);
  }
  return out;
}

inline std::ostream& operator<<(std::ostream& out, const RenderDifference& d) {
  return out << d.bytes << " bytes off by up to " << d.worst << " levels";
}

}  // namespace kestro::test
