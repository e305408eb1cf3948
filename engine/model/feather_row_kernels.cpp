// The feather blur's row loops, compiled once for each processor generation with GCC on x86-64
// (the baseline, AVX2 and AVX-512; the processor picks one when the library loads): whole-number
// arithmetic, so every choice gives the same samples. Builds under ThreadSanitizer, whose runtime
// is not ready when the pick runs, and other compilers build the baseline.
#include "model/detail/feather_row_kernels.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define KESTRO_FEATHER_ROW_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define KESTRO_FEATHER_ROW_CLONES
#endif

namespace kestro {

KESTRO_FEATHER_ROW_CLONES
void feather_row_means(const std::uint32_t* sums, std::uint16_t* out, std::size_t count, std::uint32_t r,
                       std::uint32_t reciprocal, int shift) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = static_cast<std::uint16_t>((std::uint64_t{sums[i] + r} * reciprocal) >> shift);
  }
}

KESTRO_FEATHER_ROW_CLONES
void feather_column_sums_step(std::uint32_t* sums, const std::uint16_t* entering, const std::uint16_t* leaving,
                              std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) sums[i] = sums[i] + entering[i] - leaving[i];
}

std::uint32_t feather_running_sums(std::uint32_t* out, std::uint32_t sum, const std::uint16_t* entering,
                                   const std::uint16_t* leaving, std::ptrdiff_t entering_step,
                                   std::ptrdiff_t leaving_step, std::size_t count) {
  if (entering_step == 1 && leaving_step == 1) {
    for (std::size_t i = 0; i < count; ++i) {
      out[i] = sum;
      sum = sum + entering[i] - leaving[i];
    }
    return sum;
  }
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = sum;
    sum = sum + *entering - *leaving;
    entering += entering_step;
    leaving += leaving_step;
  }
  return sum;
}

}  // namespace kestro
