// The feather blur's innermost loops over a row, compiled apart (for each processor generation,
// with the same results) so that they run on the widest vector lanes the processor has.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestro {

// The rounded means (sum + r) / (2r + 1) of `count` window sums, by a multiplication with a 32-bit
// reciprocal and a shift that give every quotient exactly (RoundedBoxRowMeans works them out).
void feather_row_means(const std::uint32_t* sums, std::uint16_t* out, std::size_t count, std::uint32_t r,
                       std::uint32_t reciprocal, int shift);

// Each column's window sum moved down a row: the entering row's sample added, the leaving row's
// taken away.
void feather_column_sums_step(std::uint32_t* sums, const std::uint16_t* entering, const std::uint16_t* leaving,
                              std::size_t count);

// A window's sum run along a row: `count` sums written to `out`, the first being `sum`, each next
// one taking in the sample at `entering` and letting out the one at `leaving`, which step by
// their steps (0 on a line's end sample); returns the sum after the last.
std::uint32_t feather_running_sums(std::uint32_t* out, std::uint32_t sum, const std::uint16_t* entering,
                                   const std::uint16_t* leaving, std::ptrdiff_t entering_step,
                                   std::ptrdiff_t leaving_step, std::size_t count);

}  // namespace kestro
