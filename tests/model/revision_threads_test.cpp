// Tests that revisions stay unique and shared pixel storage stays intact when layers and
// buffers are copied, written and destroyed on several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "model/layer.h"

namespace kestro {
namespace {

TEST(RevisionThreads, DrawsAreUniqueAcrossThreads) {
  constexpr int kThreads = 4;
  constexpr int kLayers = 200;
  std::vector<std::vector<std::uint64_t>> drawn(kThreads);
  const Layer shared(1, "shared", PixelBuffer(16, 16, PixelFormat::rgba8()));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLayers; ++i) {
        Layer copy = shared;  // shares the pixel storage with every other thread's copy
        copy.pixels().pixel(0, 0)[0] = std::uint8_t(t + 1);  // detaches first
        drawn[t].push_back(copy.render_revision());
        drawn[t].push_back(copy.content_revision());
        drawn[t].push_back(copy.pixel_revision());
        ASSERT_EQ(copy.pixels().pixel(0, 0)[0], t + 1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::uint64_t> all;
  for (const auto& values : drawn) {
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    all.insert(all.end(), values.begin(), values.end());
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(shared.pixels().pixel(0, 0)[0], 0);
}

}  // namespace
}  // namespace kestro
