// Compiling pixel loops once per processor generation, with identical results.
#pragma once

// Pixel loops marked KESTRO_ROW_KERNEL_CLONES are compiled three times on x86-64 with
// GCC: for the baseline, for AVX2 and for AVX-512 (x86-64-v4), and the processor picks one
// when the program loads. Their units build with -ffp-contract=off, so no multiplication
// and addition are fused and every operation rounds as in the baseline: the bytes are the
// same. Other compilers, and builds under ThreadSanitizer (whose runtime is not ready when
// the pick runs), build the baseline.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define KESTRO_ROW_KERNEL_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define KESTRO_ROW_KERNEL_CLONES
#endif
