// What the bad-settings tests share: the values that are not numbers, infinite or huge, and
// a watch on the largest allocation the test binary makes (its global operator new is
// replaced by bad_settings_support.cpp, so link that file into one binary at most once).
#pragma once

#include <cstddef>
#include <limits>

namespace kestro::test {

// A setting read from a damaged file may hold any of these.
inline constexpr float kBadValues[] = {std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};

// An allocation at least this large counts as a setting driving the size of a plane.
inline constexpr std::size_t kLargeAllocation = 64u << 20;

// Forgets the largest allocation seen so far.
void reset_largest_allocation();

// The largest single allocation since the last reset.
std::size_t largest_allocation();

}  // namespace kestro::test
