// The value tests' canvas: an RGBA layer whose pixels all differ (test::reference_busy_rgba),
// and the comparison of a tool's output with a model of it within one step.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "paint_reference.h"
#include "tool_test_support.h"

namespace kestro::test {

inline ToolDocument busy_tool_document(int width, int height) {
  ToolDocument doc(width, height, PixelFormat::rgba8(), {0, 0, 0, 0});
  const std::vector<std::uint8_t> busy = reference_busy_rgba(width, height);
  std::memcpy(doc.document.find_layer(doc.id)->pixels().data().data(), busy.data(), busy.size());
  return doc;
}

// Compares the document with `expected` (RGBA, canvas sized); the float arithmetic of the
// tools may land one step away from the double model on a rounding edge.
inline void expect_rgba_within_one(const ToolDocument& doc, const std::vector<std::uint8_t>& expected) {
  const int width = doc.document.width(), height = doc.document.height();
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* want = &expected[(std::size_t(y) * width + x) * 4];
      const EditColor got = doc.at(x, y);
      const int diff = std::max({std::abs(got.r - want[0]), std::abs(got.g - want[1]),
                                 std::abs(got.b - want[2]), std::abs(got.a - want[3])});
      if (diff > 1 && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " got " << int(got.r) << " " << int(got.g) << " "
                      << int(got.b) << " " << int(got.a) << " expected " << int(want[0]) << " "
                      << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace kestro::test
