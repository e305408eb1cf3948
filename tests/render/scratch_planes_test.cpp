#include "render/scratch_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace kestro::render_detail {
namespace {

TEST(ScratchPlanes, TakesReuseGivenBackStorageAndRefill) {
  release_scratch_planes();
  std::vector<float> first = take_float_plane(1000, 0.5f);
  first.assign(1000, 9.0f);
  const float* storage = first.data();
  give_back_plane(std::move(first));
  EXPECT_TRUE(first.empty());

  // A smaller take reuses the storage and holds only the value asked for.
  const std::vector<float> again = take_float_plane(600, 1.0f);
  EXPECT_EQ(again.data(), storage);
  ASSERT_EQ(again.size(), 600u);
  EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](float v) { return v == 1.0f; }));

  // Nothing kept: a larger take than any kept plane, and planes of another thread.
  std::vector<std::uint8_t> bytes = take_byte_plane(64, 7);
  give_back_plane(std::move(bytes));
  std::thread([] {
    const std::vector<std::uint8_t> other = take_byte_plane(64, 3);
    EXPECT_EQ(other, std::vector<std::uint8_t>(64, 3));
  }).join();
  const std::vector<std::uint8_t> larger = take_byte_plane(4096, 2);
  EXPECT_EQ(larger, std::vector<std::uint8_t>(4096, 2));
  release_scratch_planes();
}

}  // namespace
}  // namespace kestro::render_detail
