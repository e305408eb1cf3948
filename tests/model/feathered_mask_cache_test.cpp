// Tests of the feathered-mask cache: its size limit and order, and feathered masks sampled
// from several threads at once.
#include "model/detail/feathered_mask_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/layer_mask_sampling.h"

namespace kestro {
namespace {

// Exercises the cache of feathered masks directly, then through mask sampling from several
// threads. Keys built here differ only in their revision, which lets the first test follow single
// entries through eviction. The second test works out its expected alphas on one thread before
// eight threads sample the same layers.
FeatheredMaskKey key(std::uint64_t revision) { return {revision, 2.0, {0, 0, 4, 4}, {}}; }

TEST(FeatheredMaskCache, KeepsAtMost32EntriesDroppingTheLeastRecentlyUsed) {
  FeatheredMaskCache cache(32);
  for (std::uint64_t r = 1; r <= 32; ++r) cache.insert(key(r), std::make_shared<FeatheredLayerMask>());
  ASSERT_NE(cache.find(key(1)), nullptr);  // key 1 becomes the most recent
  // Eight inserts into a full cache push out eight entries. Key 1 was just looked up, so keys 2 to
  // 9 go and key 10 is the oldest left.
  for (std::uint64_t r = 33; r <= 40; ++r) cache.insert(key(r), std::make_shared<FeatheredLayerMask>());
  EXPECT_EQ(cache.size(), 32u);
  EXPECT_NE(cache.find(key(1)), nullptr);
  for (std::uint64_t r = 2; r <= 9; ++r) EXPECT_EQ(cache.find(key(r)), nullptr) << r;
  EXPECT_NE(cache.find(key(10)), nullptr);

  // Keys compare field by field; a NaN feather never matches.
  FeatheredMaskKey nan = key(50);
  // NaN is unequal to itself, so the entry cannot be found even with the very key it was inserted
  // under.
  nan.feather = std::numeric_limits<double>::quiet_NaN();
  cache.insert(nan, std::make_shared<FeatheredLayerMask>());
  EXPECT_EQ(cache.find(nan), nullptr);
  FeatheredMaskKey other_canvas = key(40);
  // Key 40 is still cached, so only the differing canvas can cause this miss.
  other_canvas.feather_canvas = {0, 0, 1, 1};
  EXPECT_EQ(cache.find(other_canvas), nullptr);
}

TEST(FeatheredMaskCache, ThreadsSampleFeatheredMasksTogether) {
  std::vector<Layer> layers;
  for (int i = 0; i < 40; ++i) {  // more masks than the cache holds
    Layer layer(std::uint64_t(i + 1), "L", PixelBuffer(1, 1, PixelFormat::rgba8()));
    LayerMask mask;
    mask.bounds = {0, 0, 8, 8};
    mask.pixels = PixelBuffer(8, 8, PixelFormat::gray8());
    mask.pixels.clear(255);
    mask.feather = 1.0 + i % 3;
    layer.set_mask(mask);
    layers.push_back(layer);
  }
  std::vector<float> expected;
  for (const Layer& layer : layers) expected.push_back(layer_mask_alpha_at(layer, 0, 3));

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The layers and expected values are shared by reference and only read, and the join below
    // keeps them alive long enough. The thread number is copied because the loop changes it.
    threads.emplace_back([&layers, &expected, t] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < layers.size(); ++i) {
          // Each thread starts five layers after the previous one, thread 7 at index 35, and wraps
          // at 40, so different masks are wanted at the same time.
          const std::size_t at = (i + std::size_t(t) * 5) % layers.size();
          EXPECT_EQ(layer_mask_alpha_at(layers[at], 0, 3), expected[at]);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace kestro
