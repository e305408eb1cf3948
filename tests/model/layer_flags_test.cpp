// Tests of the per-layer flags kept in metadata.
#include "model/layer_flags.h"

#include <gtest/gtest.h>

#include "model/layer_builders.h"

namespace kestro {
namespace {

// Checks flags that are stored as text in a layer's metadata map under "kestro." keys. The readers
// compare against one exact text and otherwise return a default, so a missing key and an unknown
// value read alike. The setters write or erase that text and advance the layer's content revision,
// and the PSD record flags are kept as a decimal byte.
TEST(LayerFlags, ReadersTestForOneExactText) {
  // Linked and expanded are true unless the text is "false"; document alpha is false unless it is
  // "true". Case and blanks count, so "False" and " true" give the defaults.
  const struct {
    const char* value;  // nullptr: key absent
    bool linked, document_alpha, expanded;
  } cases[] = {
      {nullptr, true, false, true}, {"false", false, false, false}, {"true", true, true, true},
      {"no", true, false, true},    {"False", true, false, true},   {"", true, false, true},
      {" true", true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    Layer layer = test::pixel_layer(1);
    // A std::string cannot be assigned from a null pointer, so the first row leaves the keys
    // absent.
    if (c.value) {
      layer.metadata()["kestro.mask_linked"] = c.value;
      layer.metadata()["kestro.document_alpha"] = c.value;
      layer.metadata()["kestro.layer_group_expanded"] = c.value;
    }
    EXPECT_EQ(layer_mask_linked(layer), c.linked);
    EXPECT_EQ(layer_mask_is_document_alpha(layer), c.document_alpha);
    EXPECT_EQ(layer_group_expanded(layer), c.expanded);
  }
}

TEST(LayerFlags, SettersStoreOrEraseAndAlwaysCountAChange) {
  Layer layer = test::pixel_layer(1);
  std::uint64_t revision = layer.content_revision();
  // Each call moves the baseline forward, so it reports only changes made since the call before.
  const auto changed = [&] {
    const bool grew = layer.content_revision() > revision;
    revision = layer.content_revision();
    return grew;
  };
  // True is what an absent key already means, so nothing is stored, yet the revision still grows.
  set_layer_mask_linked(layer, true);
  EXPECT_TRUE(changed());
  EXPECT_EQ(layer.metadata().count("kestro.mask_linked"), 0u);
  set_layer_mask_linked(layer, false);
  EXPECT_EQ(std::as_const(layer).metadata().at("kestro.mask_linked"), "false");
  set_layer_mask_is_document_alpha(layer, true);
  EXPECT_EQ(std::as_const(layer).metadata().at("kestro.document_alpha"), "true");
  set_layer_mask_is_document_alpha(layer, false);
  EXPECT_EQ(std::as_const(layer).metadata().count("kestro.document_alpha"), 0u);
  // Unlike the linked flag, the expanded flag is written out even when it equals the default.
  set_layer_group_expanded(layer, true);
  EXPECT_EQ(std::as_const(layer).metadata().at("kestro.layer_group_expanded"), "true");

  EXPECT_FALSE(layer_is_text(layer));
  // Only the presence of the key matters here; an empty value is enough.
  layer.metadata()["kestro.text"] = "";
  EXPECT_TRUE(layer_is_text(layer));
}

TEST(LayerFlags, PsdRecordFlagsKeepEveryBitButHidden) {
  Layer layer = test::pixel_layer(1);
  EXPECT_FALSE(layer_psd_record_flags(layer));
  // 0xBB is 1011 1011 in binary; clearing the hidden bit 0x02 leaves 1011 1001, which is 0xB9 or
  // 185.
  set_layer_psd_record_flags(layer, 0xBB);
  EXPECT_EQ(std::as_const(layer).metadata().at("kestro.psd.layer_flags"), "185");
  EXPECT_EQ(layer_psd_record_flags(layer), 0xB9);
  // Text that is not wholly a decimal number from 0 to 255 reads as no flags at all, not as 0.
  for (const char* bad : {"256", "-1", "24x", "", "0x18"}) {
    layer.metadata()["kestro.psd.layer_flags"] = bad;
    EXPECT_FALSE(layer_psd_record_flags(layer)) << bad;
  }
}

}  // namespace
}  // namespace kestro
