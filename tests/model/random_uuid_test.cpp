// Tests of the smart-object and pattern id generators: their format, and distinct ids when
// several threads draw at once.
#include "model/random_uuid.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace kestro {
namespace {

// Upper-case digits are rejected, since the ids must be lower case throughout.
bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The length is asserted first because the loop relies on it to meet all four separators, which
// split the id into groups of 8, 4, 4, 4 and 12 digits.
void expect_well_formed(const std::string& id) {
  ASSERT_EQ(id.size(), 36u) << id;
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(id[i], '-') << id;
    } else {
      EXPECT_TRUE(is_lower_hex(id[i])) << id;
    }
  }
}

TEST(RandomUuid, IdsHaveTheGroupedLowerCaseForm) {
  bool pattern_position_19_varies = false;
  for (int i = 0; i < 200; ++i) {
    const std::string smart = generate_smart_object_uuid();
    expect_well_formed(smart);
    // Index 19 is the first digit of the fourth group. In a standard random UUID its two top bits
    // are fixed to 10, which leaves 8, 9, a or b.
    EXPECT_NE(std::string("89ab").find(smart[19]), std::string::npos) << smart;
    const std::string pattern = generate_pattern_uuid();
    expect_well_formed(pattern);
    // One id with another digit here is enough. With an unrestricted digit, all 200 draws would
    // hardly fall among these four of sixteen values.
    pattern_position_19_varies |= std::string("89ab").find(pattern[19]) == std::string::npos;
  }
  EXPECT_TRUE(pattern_position_19_varies);  // no digit of a pattern id is fixed
}

TEST(RandomUuid, ConcurrentCallersGetDistinctIds) {
  constexpr int kThreads = 4;
  constexpr int kIds = 10000;
  // The outer vectors get their full size before the threads start, and each thread appends only
  // to its own element, so no lock is needed.
  std::vector<std::vector<std::string>> smart(kThreads);
  std::vector<std::vector<std::string>> pattern(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&smart, &pattern, t] {
      for (int i = 0; i < kIds; ++i) {
        smart[t].push_back(generate_smart_object_uuid());
        pattern[t].push_back(generate_pattern_uuid());
      }
    });
  }
  // All threads must have finished before their vectors are read.
  for (std::thread& thread : threads) thread.join();
  for (const auto* drawn : {&smart, &pattern}) {
    std::unordered_set<std::string> all;
    for (const auto& ids : *drawn) all.insert(ids.begin(), ids.end());
    // A repeated id collapses in the set, so only 40000 distinct ids per generator reach this
    // size.
    EXPECT_EQ(all.size(), std::size_t{kThreads} * kIds);
  }
}

}  // namespace
}  // namespace kestro
