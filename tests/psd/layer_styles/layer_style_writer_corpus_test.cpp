// Every effects block of the corpus ('lfx2', 'lfxs', 'lmfx' and the legacy 'lrFX'), read and
// written again as 'lfx2'. The bytes written for each file are pinned by a digest taken when
// the writer last changed on purpose, and what was written reads back to the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "psd/corpus_files.h"
#include "psd/layer_styles/layer_effects_blocks.h"
#include "psd/layer_styles/layer_style_reader.h"
#include "psd/layer_styles/layer_style_writer.h"
#include "psd/layer_styles/legacy_layer_style.h"

namespace kestro::psd {
namespace {

// Folds the effects blocks of each corpus file, key first and then rewritten payload, into one
// 64-bit digest per file, starting from this constant. style_of picks the parser by block key, and
// the test compares the digests with recorded_digests in both directions, so a file that is new,
// changed or without effects is reported. Because one digest covers a whole file, the number and
// order of its blocks count as well as their bytes.
constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;

// FNV-1a over 64 bits.
std::uint64_t fnv1a(std::uint64_t digest, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    // The exclusive or comes before the multiplication, which is what makes this the 1a variant.
    // The product is meant to wrap modulo 2^64, as unsigned arithmetic does.
    digest = (digest ^ byte) * 0x100000001b3ULL;
  }
  return digest;
}

// By path below the corpus: the digest of every effects block of the file in file order, its
// key and then the 'lfx2' payload written from what was read.
const std::map<std::string, std::uint64_t>& recorded_digests() {
  static const std::map<std::string, std::uint64_t> digests = {
      {"ag-psd/read-write/effects/src.psd", 0x6eb097048a15b173ULL},
      {"ag-psd/read-write/gradient-mode/src.psd", 0x3b394da1c1738840ULL},
      {"ag-psd/read-write/stroke/src.psd", 0xf4a69e231a576382ULL},
      {"ag-psd/read/2026-blend-modes/src.psd", 0x1bddb7aab70439a2ULL},
      {"ag-psd/read/blend-mode/src.psd", 0xe7bc99b1583139f9ULL},
      {"ag-psd/read/effects/src.psd", 0x9ed8fa7ad6de17d6ULL},
      {"ag-psd/read/group-drop-shadows/src.psd", 0x3c6c1cac84429f46ULL},
      {"ag-psd/read/pattern/src.psd", 0x8151fa7fcf69e2dbULL},
      {"psd-tools/advanced-blending.psd", 0xa109329f5ddb6bd6ULL},
      {"psd-tools/blend-and-clipping.psd", 0x9dced651a357759dULL},
      {"psd-tools/clipping-mask2.psd", 0x059aa566e43ecaf0ULL},
      {"psd-tools/effect-stroke-gradient.psd", 0x11d093193828b18cULL},
      {"psd-tools/effects/double-stroke-effects.psd", 0x76880892fcc886d4ULL},
      {"psd-tools/effects/effects-enabled.psd", 0xb50f024159dc4cbdULL},
      {"psd-tools/effects/shape-fx.psd", 0xda6d7d255c722241ULL},
      {"psd-tools/effects/shape-fx2.psd", 0x4afe4a5eff875f22ULL},
      {"psd-tools/effects/stroke-composite.psd", 0x4037b00fcab7d749ULL},
      {"psd-tools/effects/stroke-effect-transparent-shape.psd", 0x0fff657d4a0ade7bULL},
      {"psd-tools/effects/stroke-effects.psd", 0x3782b191fe47614cULL},
      {"psd-tools/fill_adjustments.psd", 0x09169c3f2ae5bffdULL},
      {"psd-tools/layer_comps.psd", 0x7a56ccff6a750deaULL},
      {"psd-tools/layer_effects.psd", 0x2343f8cbac7b66eaULL},
      {"psd-tools/layer_params.psd", 0x1f4db1252e96559fULL},
      {"psd-tools/masks.psd", 0xc24ff65c5106978bULL},
      {"psd-tools/transparency/fill-opacity.psd", 0x111c8a250d141a02ULL},
      {"psd-tools/transparency/knockout-isolated-groups.psd", 0x6ee1df211590c35eULL},
  };
  return digests;
}

// Only 'lrFX' goes to the legacy parser; the other effects keys share the descriptor-based one.
// Both get an empty colour converter, so no profile influences the digests.
LayerStyle style_of(const test::CorpusBlock& block) {
  return block.key == "lrFX" ? parse_lrfx_layer_style(block.payload, {})
                             : parse_lfx2_layer_style(block.payload, {});
}

TEST(LayerStyleWriterCorpus, EveryEffectsBlockWritesTheRecordedBytes) {
  std::map<std::string, std::uint64_t> written;
  std::size_t blocks = 0;
  for (const auto& path : test::corpus_files()) {
    const std::string relative = std::filesystem::relative(path, test::corpus_dir()).string();
    std::uint64_t digest = kFnvOffset;
    bool any = false;
    for (const test::CorpusBlock& block : test::tagged_blocks(test::load_file(path))) {
      if (!block.layer_level || !is_layer_effects_block_key(block.key)) {
        continue;
      }
      const std::vector<std::uint8_t> payload = photoshop_lfx2_layer_style_payload(style_of(block));
      // Compares the first writing with the second, not with the block in the file, which may be
      // laid out differently. It can hold because the style came from the reader: disabled
      // shadows, for example, were already dropped and cannot vanish on the second pass.
      EXPECT_EQ(photoshop_lfx2_layer_style_payload(parse_lfx2_layer_style(payload, {})), payload)
          << relative << ", record " << block.record << ", " << block.key;
      // The key is hashed too, so a block that changes its key but not its payload changes the
      // digest.
      digest = fnv1a(digest, std::span(reinterpret_cast<const std::uint8_t*>(block.key.data()),
                                       block.key.size()));
      digest = fnv1a(digest, payload);
      any = true;
      ++blocks;
    }
    // A file without effects blocks gets no entry; its untouched offset would otherwise be
    // reported as an unrecorded digest.
    if (any) {
      written[relative] = digest;
    }
  }
  for (const auto& [file, digest] : written) {
    const auto recorded = recorded_digests().find(file);
    char row[32];
    std::snprintf(row, sizeof row, "0x%016llx", static_cast<unsigned long long>(digest));
    // The failure text is a complete table row, so after a deliberate change of the writer the
    // printed row can be copied into recorded_digests.
    EXPECT_TRUE(recorded != recorded_digests().end() && recorded->second == digest)
        << "written for " << file << ": {\"" << file << "\", " << row << "ULL},";
  }
  // The loop above visits only files that produced something, so a recorded file that now yields
  // no block has to be found from the table's side.
  for (const auto& [file, digest] : recorded_digests()) {
    EXPECT_TRUE(written.count(file) == 1) << file << " has no effects block";
  }
  // A floor on the block count makes a scan that finds too few blocks fail by itself.
  EXPECT_GT(blocks, 250U);
}

}  // namespace
}  // namespace kestro::psd
