// The PackBits packets of a row worked out position by position, the way the format's
// encoder is described, for checking the engine's faster encoder and what it writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "psd/test_bytes.h"

namespace kestro::psd::test {

// Runs of 3 to 128 equal bytes repeat; everything else goes into literals of at most 128
// bytes, pairs included.
inline Bytes step_by_step_packets(std::span<const std::uint8_t> row) {
  const auto run_at = [&row](std::size_t p) {
    std::size_t run = 1;
    while (p + run < row.size() && run < 128 && row[p + run] == row[p]) ++run;
    return run;
  };
  Bytes out;
  std::size_t p = 0;
  while (p < row.size()) {
    const std::size_t run = run_at(p);
    if (run >= 3) {
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[p]);
      p += run;
      continue;
    }
    std::size_t q = p;
    std::size_t length = 0;
    while (q < row.size() && length < 128) {
      const std::size_t r = run_at(q);
      if (r >= 3) break;
      const std::size_t take = std::min<std::size_t>(r, 128 - length);
      length += take;
      q += take;
    }
    out.push_back(static_cast<std::uint8_t>(length - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(p),
               row.begin() + static_cast<std::ptrdiff_t>(q));
    p = q;
  }
  return out;
}

}  // namespace kestro::psd::test
