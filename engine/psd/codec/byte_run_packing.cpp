// Holding runs of bytes in fewer bytes with zstd, and giving back exactly their bytes.
#include "psd/codec/detail/byte_run_packing.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <new>

namespace kestro::psd {
namespace {

// The fastest of zstd's regular levels: the noise of a photograph's composite does not pack
// much smaller at higher ones, which take several times as long.
constexpr int kLevel = 1;

struct CompressionContextFree {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct DecompressionContextFree {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}  // namespace

std::vector<std::vector<std::uint8_t>> pack_byte_runs(
    std::span<const std::span<const std::uint8_t>> runs) {
  std::vector<std::vector<std::uint8_t>> packed(runs.size());
  std::size_t largest = 0;
  for (const std::span<const std::uint8_t> run : runs) largest = std::max(largest, run.size());
  if (largest == 0) return packed;
  const std::unique_ptr<ZSTD_CCtx, CompressionContextFree> context(ZSTD_createCCtx());
  if (!context) throw std::bad_alloc();
  // Only a packing smaller than its run is kept, so the scratch never needs to hold more
  // than the run: zstd reports a packing that does not fit as an error.
  const auto scratch = std::make_unique_for_overwrite<std::uint8_t[]>(largest);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::span<const std::uint8_t> run = runs[i];
    if (run.empty()) continue;
    const std::size_t size =
        ZSTD_compressCCtx(context.get(), scratch.get(), run.size(), run.data(), run.size(), kLevel);
    if (!ZSTD_isError(size) && size < run.size()) packed[i].assign(scratch.get(), scratch.get() + size);
  }
  return packed;
}

bool unpack_byte_runs(std::span<const std::span<const std::uint8_t>> packed,
                      std::span<const std::span<std::uint8_t>> targets) {
  if (packed.size() != targets.size()) return false;
  if (packed.empty()) return true;
  const std::unique_ptr<ZSTD_DCtx, DecompressionContextFree> context(ZSTD_createDCtx());
  if (!context) throw std::bad_alloc();
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const std::span<const std::uint8_t> from = packed[i];
    const std::span<std::uint8_t> to = targets[i];
    // The frame names its size; one that names another is refused before anything is
    // decoded. zstd writes at most the target's capacity whatever the frame says.
    const unsigned long long declared = ZSTD_getFrameContentSize(from.data(), from.size());
    if (declared != to.size()) return false;
    const std::size_t size =
        ZSTD_decompressDCtx(context.get(), to.data(), to.size(), from.data(), from.size());
    if (ZSTD_isError(size) || size != to.size()) return false;
  }
  return true;
}

}  // namespace kestro::psd
