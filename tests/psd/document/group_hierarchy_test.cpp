// Tests of rebuilding groups from section dividers and of copying layer state.
#include <gtest/gtest.h>

#include "model/layer_flags.h"
#include "model/layer_vector_mask.h"
#include "psd/document/detail/layer_info.h"

namespace kestro::psd {
namespace {

// Builds the records that the grouping tests pass to build_group_hierarchy, listed bottom first as
// one flat run. A divider of 3 opens a group from below, a later 1 or 2 closes it as an expanded
// or collapsed group and gives it its name, and 0 is a plain layer. The resulting tree is then
// checked as text, by walking down its children, or through the blending range bytes given here.
// The last test builds its layers directly and checks which state a copy carries over.
DecodedLayer entry(const std::string& name, std::int32_t divider,
                   std::vector<std::uint8_t> ranges = {}) {
  Layer layer(0, name, PixelBuffer(1, 1, PixelFormat::rgba8()));
  layer.raw_psd_blending_ranges() = std::move(ranges);
  return DecodedLayer{std::move(layer), divider};
}

// "G[A,B]" for a group G holding A and B, bottom first; "G-" marks a collapsed group.
std::string shape(const std::vector<Layer>& layers) {
  // Recurses into groups, so nesting shows as nested brackets and a group without children still
  // prints its pair, as in "G[]".
  std::string out;
  for (const Layer& layer : layers) {
    if (!out.empty()) out += ",";
    out += layer.name();
    if (layer.kind() == LayerKind::group) {
      out += (layer_group_expanded(layer) ? "" : "-");
      out += "[" + shape(layer.children()) + "]";
    }
  }
  return out;
}

TEST(GroupHierarchy, BuildsGroupsFromDividers) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::int32_t>> records;
    std::string expected;
    bool damaged;  // the dividers do not describe the groups
  };
  // In "nested", the two 3s open two groups, A lands in the inner one, H (2) closes that one
  // collapsed and G (1) closes the outer one, giving "G[H-[A]]".
  const Case cases[] = {
      {"one group", {{"", 3}, {"A", 0}, {"B", 0}, {"G", 1}, {"C", 0}}, "G[A,B],C", false},
      {"nested", {{"", 3}, {"", 3}, {"A", 0}, {"H", 2}, {"G", 1}}, "G[H-[A]]", false},
      {"no groups", {{"A", 0}, {"B", 0}}, "A,B", false},
      {"group record without divider", {{"A", 0}, {"G", 2}}, "A,G-[]", true},
      {"divider never closed", {{"A", 0}, {"", 3}, {"B", 0}, {"C", 0}}, "A,B,C", true},
      {"unknown divider type", {{"A", 7}}, "A", true},
      // The damaged corpus file: its divider's type reads 0xCAFEBABE.
      {"divider of a type the format lacks", {{"</Layer group>", std::int32_t(0xCAFEBABEu)}, {"A", 0}, {"G", 1}},
       "</Layer group>,A,G[]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DecodedLayer> decoded;
    for (const auto& [name, divider] : c.records) {
      decoded.push_back(entry(name, divider));
    }
    // Starts as the opposite of the expected value, so the check below fails if the call leaves
    // the flag unwritten.
    bool damaged = !c.damaged;
    EXPECT_EQ(shape(build_group_hierarchy(std::move(decoded), &damaged)), c.expected);
    EXPECT_EQ(damaged, c.damaged);
  }
}

TEST(GroupHierarchy, KeepsBoundaryRangesApartFromTheGroupsOwn) {
  std::vector<DecodedLayer> decoded;
  // The divider yields no layer of its own, so its bytes have to end up on the group that G
  // closes, in a separate field from G's own ranges.
  decoded.push_back(entry("", 3, {1, 2}));
  decoded.push_back(entry("A", 0));
  decoded.push_back(entry("G", 1, {3, 4}));
  const std::vector<Layer> layers = build_group_hierarchy(std::move(decoded));
  ASSERT_EQ(layers.size(), 1u);
  EXPECT_EQ(layers[0].raw_psd_group_boundary_blending_ranges(), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(layers[0].raw_psd_blending_ranges(), (std::vector<std::uint8_t>{3, 4}));
}

TEST(GroupHierarchy, LimitsNestingToSixtyFourGroups) {
  std::vector<DecodedLayer> decoded;
  for (int i = 0; i < 65; ++i) decoded.push_back(entry("", 3));
  decoded.push_back(entry("A", 0));
  // Names count down because the first closing record ends the innermost group: G65 is deepest and
  // G1 outermost.
  for (int i = 65; i > 0; --i) decoded.push_back(entry("G" + std::to_string(i), 1));
  const std::vector<Layer> layers = build_group_hierarchy(std::move(decoded));
  // The innermost group record is dropped with its divider; its content sits one level up.
  const Layer* level = &layers.at(0);
  int depth = 1;
  // Descends while the only child is a group. It starts at G1 with depth 1 and stops at G64, whose
  // only child A is a plain layer.
  while (level->children().size() == 1 && level->children()[0].kind() == LayerKind::group) {
    level = &level->children()[0];
    ++depth;
  }
  EXPECT_EQ(depth, 64);
  // A limit of this reader, not damage of the file.
  std::vector<DecodedLayer> again;
  for (int i = 0; i < 65; ++i) again.push_back(entry("", 3));
  for (int i = 65; i > 0; --i) again.push_back(entry("G" + std::to_string(i), 1));
  // Preset to true so that the check proves the call cleared it.
  bool damaged = true;
  build_group_hierarchy(std::move(again), &damaged);
  EXPECT_FALSE(damaged);
  // The pointer still refers to the first tree, which the second build does not touch. G65 was the
  // group dropped, so A sits directly in G64.
  EXPECT_EQ(level->name(), "G64");
  ASSERT_EQ(level->children().size(), 1u);
  EXPECT_EQ(level->children()[0].name(), "A");
}

TEST(GroupHierarchy, CopyLayerStateKeepsTheTargetsVectorMaskWhenTheSourceHasNone) {
  Layer source(0, "source", PixelBuffer(1, 1, PixelFormat::rgba8()));
  source.set_opacity(0.5f);
  source.set_blend_mode(BlendMode::screen);
  source.metadata()["k"] = "v";
  source.unknown_psd_blocks().push_back(UnknownPsdBlock{"abcd", {1}, false, -1});
  source.set_channel_restriction_unsupported();
  Layer target(0, "target", LayerKind::group);
  LayerVectorMask mask;
  mask.density = 7;
  target.set_vector_mask(mask);
  copy_layer_state(target, source);
  EXPECT_EQ(target.opacity(), 0.5f);
  EXPECT_EQ(target.blend_mode(), BlendMode::screen);
  EXPECT_EQ(target.metadata().at("k"), "v");
  EXPECT_EQ(target.unknown_psd_blocks(), source.unknown_psd_blocks());
  EXPECT_FALSE(target.channel_restriction_supported());
  ASSERT_TRUE(target.vector_mask());
  EXPECT_EQ(target.vector_mask()->density, 7);
  // Name and kind differ between the two layers, so replacing the target wholesale with the source
  // would fail here.
  EXPECT_EQ(target.name(), "target");
  EXPECT_EQ(target.kind(), LayerKind::group);
}

}  // namespace
}  // namespace kestro::psd
