// Where two written files part, for a test's failure message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestro::test {

// Empty when the files are equal; else both sizes and the first byte that differs.
inline std::string file_difference(const std::vector<std::uint8_t>& first,
                                   const std::vector<std::uint8_t>& second) {
  if (first == second) return "";
  std::size_t at = 0;
  while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
  return std::to_string(first.size()) + " bytes, then " + std::to_string(second.size()) +
         "; the first difference at byte " + std::to_string(at);
}

}  // namespace kestro::test
