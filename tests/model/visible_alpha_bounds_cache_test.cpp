// Tests of the visible-alpha bounds cache: one computation per key across threads, retry
// after a failed computation, and least-recently-used eviction.
#include "model/detail/visible_alpha_bounds_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "model/visible_alpha_bounds.h"

namespace kestro {
namespace {

using Bounds = VisibleAlphaBoundsCache::Bounds;

TEST(VisibleAlphaBoundsCache, EightThreadsComputeOneRevisionOnce) {
  VisibleAlphaBoundsCache cache(16);
  std::atomic<int> computations{0};
  std::atomic<int> started{0};
  // Sized before the threads start, so each thread writes its own element without a lock and
  // nothing reallocates.
  std::vector<Bounds> results(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      // Each thread counts itself in and spins until all eight have, so that the calls to get
      // overlap. Otherwise an early thread could finish before the rest ask, and nobody would have
      // to wait for a computation in flight.
      ++started;
      while (started.load() < 8) std::this_thread::yield();
      results[t] = cache.get(42, [&computations] {
        ++computations;
        // Stay in flight long enough for the others to arrive and wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Bounds(Rect{1, 2, 3, 4});
      });
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(computations.load(), 1);
  for (const Bounds& bounds : results) EXPECT_EQ(bounds, (Rect{1, 2, 3, 4}));
}

TEST(VisibleAlphaBoundsCache, AFailedComputationLetsAWaiterCompute) {
  VisibleAlphaBoundsCache cache(16);
  std::atomic<bool> first_started{false};
  std::atomic<int> computations{0};
  std::thread failing([&] {
    // The exception has to be caught inside this thread; one that left the thread function would
    // end the process.
    EXPECT_THROW(cache.get(7,
                           [&]() -> Bounds {
                             ++computations;
                             // Set before the sleep, so the main thread asks for key 7 while this
                             // computation is still running.
                             first_started = true;
                             std::this_thread::sleep_for(std::chrono::milliseconds(20));
                             throw std::runtime_error("scan failed");
                           }),
                 std::runtime_error);
  });
  while (!first_started.load()) std::this_thread::yield();
  // This call must neither receive the other thread's exception nor wait forever: once the first
  // computation fails, its own callable runs.
  const Bounds bounds = cache.get(7, [&] {
    ++computations;
    return Bounds();
  });
  failing.join();
  EXPECT_EQ(bounds, std::nullopt);
  // One failed run and one successful run; the failure itself is not kept as a result.
  EXPECT_EQ(computations.load(), 2);
  // The callable would return a Rect, so getting nullopt back shows that it was not run.
  EXPECT_EQ(cache.get(7, [] { return Bounds(Rect{}); }), std::nullopt);  // cached "no bounds"
}

TEST(VisibleAlphaBoundsCache, DropsTheLeastRecentlyUsedEntry) {
  constexpr std::size_t kCapacity = 4096;
  VisibleAlphaBoundsCache cache(kCapacity);
  int computations = 0;
  const auto compute = [&computations] {
    ++computations;
    return Bounds(Rect{0, 0, 1, 1});
  };
  // Fills the cache exactly, with key 1 the oldest entry and 4096 computations so far.
  for (std::uint64_t key = 1; key <= kCapacity; ++key) cache.get(key, compute);
  cache.get(2, compute);                // key 2 becomes the most recent
  cache.get(kCapacity + 1, compute);    // key 1, the least recent, goes
  EXPECT_EQ(cache.size(), kCapacity);
  // The hit on key 2 computed nothing, so only key 4097 adds to the 4096.
  EXPECT_EQ(computations, int(kCapacity) + 1);
  // Without the earlier hit, key 2 would now be the oldest entry. It must still be present, so the
  // count stays.
  cache.get(2, compute);
  EXPECT_EQ(computations, int(kCapacity) + 1);
  // Key 1 was evicted, so it is computed again: 4098 in all.
  cache.get(1, compute);
  EXPECT_EQ(computations, int(kCapacity) + 2);
}

TEST(VisibleAlphaBoundsCache, LayersSharedAcrossThreadsGetTheirBounds) {
  std::vector<Layer> layers;
  for (int i = 0; i < 8; ++i) {
    PixelBuffer pixels(8, 8, PixelFormat::rgba8());
    // Layer i has its one visible pixel at (i, i), so bounds handed to the wrong layer would show.
    pixels.pixel(i, i)[3] = 255;
    layers.emplace_back(std::uint64_t(i + 1), "L", pixels);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&layers] {
      for (int round = 0; round < 50; ++round) {
        for (std::size_t i = 0; i < layers.size(); ++i) {
          const int at = static_cast<int>(i);
          EXPECT_EQ(visible_alpha_local_bounds(layers[i]), (Rect{at, at, 1, 1}));
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace kestro
