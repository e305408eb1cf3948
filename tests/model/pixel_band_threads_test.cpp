// Copies of one pixel buffer written and read on several threads at once: each thread's
// writes copy the bands they reach, so every copy keeps its own bytes (checked against a
// plain vector per thread), and the joined copy a whole-buffer read makes of a buffer in
// pieces is made once for all readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <thread>
#include <vector>

#include "model/pixel_buffer.h"

namespace kestro {
namespace {

TEST(PixelBandThreads, CopiesWrittenOnSeveralThreadsKeepTheirOwnBytes) {
  constexpr int kWidth = 256, kHeight = 1024;  // 1,024-byte rows: 256 rows a band
  PixelBuffer shared(kWidth, kHeight, PixelFormat::rgba8());
  for (int y = 0; y < kHeight; ++y) {
    for (std::uint8_t& byte : shared.row(y)) byte = std::uint8_t(y * 3 + 1);
  }
  const PixelBuffer original = shared;
  std::vector<std::uint8_t> model(std::size_t(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) std::fill_n(model.begin() + std::ptrdiff_t(y) * kWidth * 4, kWidth * 4, std::uint8_t(y * 3 + 1));

  constexpr int kThreads = 4;
  std::vector<int> mismatches(kThreads + 1, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      PixelBuffer mine = original;
      std::vector<std::uint8_t> expected = model;
      for (int step = 0; step < 50; ++step) {
        const int y = (t * 131 + step * 97) % kHeight;
        mine.row(y)[std::size_t(step)] = std::uint8_t(t * 50 + step);
        expected[std::size_t(y) * kWidth * 4 + std::size_t(step)] = std::uint8_t(t * 50 + step);
        if (step % 10 == 9) {
          const std::span<const std::uint8_t> whole = std::as_const(mine).data();
          if (!std::equal(whole.begin(), whole.end(), expected.begin())) ++mismatches[std::size_t(t)];
        }
      }
    });
  }
  // Meanwhile the original is read whole and row by row.
  threads.emplace_back([&] {
    for (int pass = 0; pass < 20; ++pass) {
      const std::span<const std::uint8_t> whole = original.data();
      if (!std::equal(whole.begin(), whole.end(), model.begin())) ++mismatches[kThreads];
      for (int y = 0; y < kHeight; y += 17) {
        if (original.row(y)[0] != std::uint8_t(y * 3 + 1)) ++mismatches[kThreads];
      }
    }
  });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads + 1, 0));
}

TEST(PixelBandThreads, ReadersOfABufferInPiecesShareOneJoinedCopy) {
  PixelBuffer pieces(256, 1024, PixelFormat::rgba8());
  const PixelBuffer kept = pieces;
  pieces.row(700)[3] = 9;  // now in pieces
  const PixelBuffer& reader = pieces;
  std::vector<const std::uint8_t*> seen(6, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] { seen[t] = reader.data().data(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::uint8_t* first : seen) EXPECT_EQ(first, seen[0]);
  EXPECT_EQ(reader.data()[std::size_t(700) * 1024 + 3], 9);
  EXPECT_EQ(kept.data()[std::size_t(700) * 1024 + 3], 0);
}

}  // namespace
}  // namespace kestro
