// Reading placed-layer blocks: the older "plcL" form, the "soLD" descriptor and the lock
// decision that says whether the engine may render the placed content itself.
#include <gtest/gtest.h>

#include <cmath>

#include "psd/smart_objects/placed_layer_block.h"
#include "psd/smart_objects/sold_payloads.h"

namespace kestro::psd::test {
namespace {

// For the id "abc" the parts take 4 + 4 + 1 + 3 + 16 + 64 + 4 = 96 bytes. The corners end at byte
// 92, which the truncation sizes in the test below rely on.
std::vector<std::uint8_t> plcl_payload(std::uint32_t version, const std::string& id) {
  BigEndianWriter out;
  for (char c : std::string("plcL")) out.write_u8(std::uint8_t(c));
  out.write_u32(version);
  out.write_u8(std::uint8_t(id.size()));
  for (char c : id) out.write_u8(std::uint8_t(c));
  out.write_u32(1);   // page
  out.write_u32(1);   // pages
  out.write_u32(7);   // anti-alias
  out.write_u32(3);   // type
  // The corners run 0, 10, ... 70, so each position has its own value and the eighth one reads as
  // 70.
  for (int i = 0; i < 8; ++i) write_f64(out, 10.0 * i);
  out.write_u32(0xDEADBEEF);  // warp version and more: not read
  return out.bytes();
}

TEST(PlacedLayerBlock, OlderFormReadsIdTypeAntiAliasAndCornersAndLocksLegacy) {
  const auto payload = plcl_payload(3, "abc");
  for (const char* key : {"PlLd", "plLd"}) {
    const std::optional<PlacedLayerInfo> info = parse_placed_layer_block(key, payload);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->placement.source_uuid, "abc");
    EXPECT_EQ(info->placement.anti_alias, 7);
    EXPECT_EQ(info->placement.type, 3);
    EXPECT_EQ(info->placement.transform[7], 70.0);
    // The older form is locked for what it is: the reason is set although the block has neither
    // filters nor a warp.
    EXPECT_EQ(info->lock_reason, "legacy");
    EXPECT_FALSE(info->smart_filters || info->warp);
  }
  EXPECT_FALSE(parse_placed_layer_block("PlLd", plcl_payload(2, "abc")));
  // The key has to match in full. A longer key that starts with a valid one is refused, even with
  // a payload that parses under "PlLd".
  EXPECT_FALSE(parse_placed_layer_block("PlLdx", payload));
  EXPECT_FALSE(parse_placed_layer_block("TySh", payload));
  // Cut anywhere up to the last corner: nothing.
  for (std::size_t size : {std::size_t(0), std::size_t(9), payload.size() - 5}) {
    const std::vector<std::uint8_t> cut(payload.begin(), payload.begin() + std::ptrdiff_t(size));
    EXPECT_FALSE(parse_placed_layer_block("PlLd", cut)) << size;
  }
}

TEST(PlacedLayerBlock, DescriptorWithOnlyIdAndCornersTakesTheDefaults) {
  // The values checked below for resolution, type, anti-alias and size are the reader's own
  // defaults, so a change to one of them alters how sparse blocks open.
  const std::optional<PlacedLayerInfo> info =
      parse_placed_layer_block("SoLd", sold_payload(minimal_sold_descriptor()));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->placement.source_uuid, "source-id");
  EXPECT_EQ(info->placement.transform[4], 10.0);
  EXPECT_EQ(info->placement.resolution, 72.0);
  EXPECT_EQ(info->placement.type, 2);
  EXPECT_EQ(info->placement.anti_alias, 16);
  EXPECT_EQ(info->placement.width, 0.0);
  EXPECT_FALSE(info->warp || info->smart_filters || info->placement.non_affine_transform);
  EXPECT_EQ(info->lock_reason, "");
  // The second argument of sold_payload is what decides here: 5 is accepted, while 6 is refused
  // under a key that parsed above.
  EXPECT_TRUE(parse_placed_layer_block("SoLE", sold_payload(minimal_sold_descriptor(), 5)));
  EXPECT_FALSE(parse_placed_layer_block("SoLd", sold_payload(minimal_sold_descriptor(), 6)));
}

TEST(PlacedLayerBlock, MalformedIdOrCornersGiveNothing) {
  // Three ways to be malformed: seven corner numbers in place of eight, an integer where a double
  // belongs, and an id that is not text. The reader converts nothing and gives no partial result.
  DescriptorObject seven = minimal_sold_descriptor();
  seven.values["Trnf"].list.pop_back();
  DescriptorObject with_long = minimal_sold_descriptor();
  with_long.values["Trnf"].list[3] = descriptor_long_value(10);
  DescriptorObject no_id = minimal_sold_descriptor();
  no_id.values["Idnt"] = descriptor_long_value(1);
  for (const DescriptorObject& descriptor : {seven, with_long, no_id}) {
    EXPECT_FALSE(parse_placed_layer_block("SoLd", sold_payload(descriptor)));
  }
  const auto payload = sold_payload(minimal_sold_descriptor());
  for (std::size_t size = 0; size < payload.size(); size += 7) {
    const std::vector<std::uint8_t> cut(payload.begin(), payload.begin() + std::ptrdiff_t(size));
    EXPECT_FALSE(parse_placed_layer_block("SoLd", cut)) << size;
  }
}

// One row of the table: the parts to put into a descriptor, then what the reader must report.
// Corners are x, y pairs going round from the top left, and an empty lock means the engine may
// render the content.
struct LockCase {
  const char* name;
  std::array<double, 8> corners;
  std::optional<std::array<double, 8>> non_affine;
  std::optional<DescriptorValue> warp;
  bool quilt = false;
  bool filters = false;
  const char* lock;
  // Says whether the warp is handed on, which is separate from the lock: a 5x5 mesh locks and is
  // kept, while a quilt warp locks and leaves no warp.
  bool keeps_warp = false;
};

TEST(PlacedLayerBlock, LockReasonTable) {
  const std::array<double, 8> rect{0, 0, 100, 0, 100, 50, 0, 50};
  // Opposite corners add up to the same point, (0+110, 0+60) and (100+10, 10+50), both (110, 60),
  // so an affine map can produce this shape.
  const std::array<double, 8> parallelogram{0, 0, 100, 10, 110, 60, 10, 50};
  // Here the opposite corners give x sums of 0+90 = 90 and 100+10 = 110, so no affine map fits.
  const std::array<double, 8> trapezoid{0, 0, 100, 0, 90, 50, 10, 50};
  std::array<double, 8> nearly = rect;
  // Half of the 1e-6 tolerance, so these corners count as equal to the rectangle; the 0.001 below
  // is well past it.
  nearly[2] += 5e-7;
  std::array<double, 8> off = rect;
  off[2] += 0.001;
  std::array<double, 8> with_nan = rect;
  // Comparisons with NaN are false, so a check that merely looks for a difference above the
  // tolerance would let this corner through. It has to lock.
  with_nan[0] = std::nan("");
  // Where two reasons apply, the rows fix which one is reported: "non_affine" for the trapezoid
  // with a mesh, and "warp" ahead of "filters". A "warpNone" style is dropped when it has no mesh
  // but kept when it has one.
  const std::vector<LockCase> cases{
      {"rectangle", rect, {}, {}, false, false, ""},
      {"parallelogram", parallelogram, {}, {}, false, false, ""},
      {"trapezoid", trapezoid, {}, {}, false, false, "non_affine"},
      {"nan corner", with_nan, {}, {}, false, false, "non_affine"},
      {"non-affine equal within 1e-6", rect, nearly, {}, false, false, ""},
      {"non-affine off by 0.001", rect, off, {}, false, false, "non_affine"},
      {"empty warp", rect, {}, warp_object("warpNone", 0, 0), false, false, "", false},
      {"style warp generated", rect, {}, warp_object("warpArc", 20, 0), false, false, "", true},
      {"style warp with perspective", rect, {}, warp_object("warpArc", 20, 0, 5), false, false,
       "warp", true},
      {"custom 4x4 mesh", rect, {}, warp_object("warpCustom", 0, 4), false, false, "", true},
      {"custom 5x5 mesh", rect, {}, warp_object("warpCustom", 0, 5), false, false, "warp", true},
      {"no-warp style with a mesh", trapezoid, {}, warp_object("warpNone", 0, 5), false, false,
       "non_affine", true},
      {"quilt warp", rect, {}, {}, true, false, "warp"},
      {"filters", rect, {}, {}, false, true, "filters"},
      {"warp lock wins over filters", rect, {}, warp_object("warpCustom", 0, 5), false, true,
       "warp", true},
  };
  for (const LockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh descriptor, so no item carries over from the row before.
    DescriptorObject descriptor = minimal_sold_descriptor(c.corners);
    if (c.non_affine) {
      add_smart_filter_value(descriptor, "nonAffineTransform", true, corner_list(*c.non_affine));
    }
    if (c.warp) add_smart_filter_value(descriptor, "warp", true, *c.warp);
    // The plain number 0 is enough to lock, so it is the presence of the item that counts, not its
    // content.
    if (c.quilt) add_smart_filter_value(descriptor, "quiltWarp", true, descriptor_long_value(0));
    if (c.filters) {
      add_smart_filter_value(descriptor, "filterFX", false,
                             *make_smart_filter_descriptor(supported_stack({gaussian_entry(4)})));
    }
    const std::optional<PlacedLayerInfo> info =
        parse_placed_layer_block("SoLd", sold_payload(descriptor));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->lock_reason, c.lock);
    EXPECT_EQ(info->warp.has_value(), c.keeps_warp);
    // A separate transform is kept just when it differs from the corners beyond the tolerance. The
    // row is found by its name, so renaming it in the table breaks this check.
    EXPECT_EQ(info->placement.non_affine_transform.has_value(),
              std::string(c.name) == "non-affine off by 0.001");
  }
}

TEST(PlacedLayerBlock, StyleWarpGetsAGeneratedMeshAndFiltersReadIntoAStack) {
  DescriptorObject descriptor = minimal_sold_descriptor();
  add_smart_filter_value(descriptor, "warp", true, warp_object("warpArc", 20, 0));
  const std::optional<PlacedLayerInfo> info =
      parse_placed_layer_block("SoLd", sold_payload(descriptor));
  // Both parts are asserted first because the lines below go through them without another check.
  ASSERT_TRUE(info && info->warp);
  EXPECT_TRUE(info->warp->generated);
  // The descriptor was built with a mesh size of 0, so these points come from the reader.
  EXPECT_FALSE(info->warp->mesh_x.empty());
  EXPECT_EQ(info->warp->mesh_x.size(), info->warp->mesh_y.size());

  // A "filterFX" that is no object is still a stack, unsupported.
  DescriptorObject filters = minimal_sold_descriptor();
  add_smart_filter_value(filters, "filterFX", false, descriptor_long_value(3));
  const std::optional<PlacedLayerInfo> read =
      parse_placed_layer_block("SoLd", sold_payload(filters));
  ASSERT_TRUE(read && read->smart_filters);
  EXPECT_TRUE(read->smart_filters->unsupported);
  EXPECT_TRUE(read->smart_filters->entries.empty());
  EXPECT_EQ(read->lock_reason, "filters");
}

}  // namespace
}  // namespace kestro::psd::test
