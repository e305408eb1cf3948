// The smart-filter table, the descriptor of one filter, filter colours, and reading a whole
// "filterFX" value into a stack.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "psd/smart_objects/sold_payloads.h"

namespace kestro::psd::test {
namespace {

// Kind and settings are passed separately so that a test can pair them wrongly. Opacity, blend
// mode and name keep their defaults.
SmartFilterEntry entry_of(std::int32_t kind, SmartFilterSettings settings) {
  SmartFilterEntry entry;
  entry.kind = kind;
  entry.settings = std::move(settings);
  return entry;
}

TEST(SmartFilterDescriptors, LimitsDecideWhetherAnEntryCanBeWritten) {
  struct Case {
    SmartFilterEntry entry;
    bool written;
  };
  // Most pairs sit on either side of a limit: a blur radius of 0.05 fails and 0.1 passes, a dust
  // radius of 500 passes and 501 fails, a noise seed of 999999999 passes and one more fails. NaN
  // and an entry with no kind or settings are refused as well.
  const std::vector<Case> cases{
      {entry_of(1, SmartFilterGaussianBlur{0.05}), false},
      {entry_of(1, SmartFilterGaussianBlur{0.1}), true},
      {entry_of(1, SmartFilterGaussianBlur{1000}), true},
      {entry_of(1, SmartFilterGaussianBlur{std::nan("")}), false},
      {entry_of(1, SmartFilterHighPass{4}), false},  // settings of another kind
      {entry_of(4, SmartFilterDustAndScratches{500, 0}), true},
      {entry_of(4, SmartFilterDustAndScratches{501, 0}), false},
      {entry_of(5, SmartFilterSurfaceBlur{5, 1}), false},
      {entry_of(7, SmartFilterMotionBlur{-360, 2000}), true},
      {entry_of(7, SmartFilterMotionBlur{361, 10}), false},
      {entry_of(13, SmartFilterAddNoise{10, true, false, 999999999}), true},
      {entry_of(13, SmartFilterAddNoise{10, true, false, 1000000000}), false},
      {entry_of(0, std::monostate{}), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(make_smart_filter_entry_descriptor(cases[i].entry).has_value(), cases[i].written)
        << i;
  }
}

TEST(SmartFilterDescriptors, ItemLayoutNamesOpacityAndParameterTypes) {
  SmartFilterEntry dust = entry_of(4, SmartFilterDustAndScratches{500, 3});
  // Opacity is a fraction in the entry and a percentage in the descriptor, and it is clamped on
  // the way: 1.5 is written as 100, and -0.2 further down as 0.
  dust.opacity = 1.5;
  const DescriptorValue dust_value = *make_smart_filter_entry_descriptor(dust);
  const DescriptorObject& item = *dust_value.object;
  EXPECT_EQ(item.class_id, "filterFX");
  // The item's name doubles the ampersand and ends in dots, while the filter's class name has
  // neither. The two texts are not interchangeable.
  EXPECT_EQ(descriptor_value(item, "Nm  ")->text, "Dust && Scratches...");
  EXPECT_EQ(descriptor_value(*descriptor_object(item, "blendOptions"), "Opct")->number, 100.0);
  const DescriptorObject& filter = *descriptor_object(item, "Fltr");
  EXPECT_EQ(filter.class_id, "DstS");
  EXPECT_EQ(filter.class_name, "Dust & Scratches");
  // The number type is part of the format: this radius is an integer, and a double of the same
  // value would not do.
  EXPECT_EQ(descriptor_value(filter, "Rds ")->kind, kDescriptorInteger);
  EXPECT_EQ(descriptor_value(filter, "Rds ")->integer, 500);
  EXPECT_EQ(descriptor_value(item, "filterID")->integer, 0x44737453);

  SmartFilterEntry radial = entry_of(12, SmartFilterRadialBlur{10, 7});
  radial.opacity = -0.2;
  const DescriptorValue radial_value = *make_smart_filter_entry_descriptor(radial);
  const DescriptorObject& radial_item = *radial_value.object;
  // The setting 7 is not written as a number but as an enumerated value.
  EXPECT_EQ(descriptor_value(*descriptor_object(radial_item, "Fltr"), "BlrQ")->value_id, "Bst ");
  EXPECT_EQ(descriptor_value(*descriptor_object(radial_item, "blendOptions"), "Opct")->number,
            0.0);
  const DescriptorValue box_value = *make_smart_filter_entry_descriptor(entry_of(11, SmartFilterBoxBlur{3}));
  const DescriptorObject& box = *descriptor_object(*box_value.object, "Fltr");
  EXPECT_EQ(box.class_id, "boxblur");
  // "boxblur" has seven characters and cannot be a four-character code, so its class id has to be
  // marked as the long form.
  EXPECT_TRUE(box.class_id_long_form);
}

// Every blend mode the writer can put into a filter item reads back as the same mode, so a
// stack the engine wrote reopens as one the engine renders.
TEST(SmartFilterDescriptors, EveryWrittenBlendModeReadsBack) {
  // Walks the modes by their numeric value, so a mode numbered above 27 would not be covered until
  // the bound is raised.
  for (int value = 1; value <= 27; ++value) {
    SmartFilterEntry entry = gaussian_entry(2);
    entry.blend_mode = static_cast<BlendMode>(value);
    const SmartFilterStack read =
        read_smart_filter_stack(*make_smart_filter_descriptor(supported_stack({entry})));
    ASSERT_EQ(read.entries.size(), 1u);
    // A mode name the reader did not know would turn the kind into 0, so this also checks that the
    // name was recognised.
    EXPECT_EQ(read.entries[0].kind, 1) << value;
    EXPECT_EQ(read.entries[0].blend_mode, entry.blend_mode) << value;
    EXPECT_FALSE(read.unsupported) << value;
  }
  // The mode is set beforehand to show that a failed lookup leaves the caller's value alone.
  BlendMode mode = BlendMode::multiply;
  EXPECT_FALSE(known_smart_filter_blend_mode("Vivid", mode));
  EXPECT_EQ(mode, BlendMode::multiply);
}

TEST(SmartFilterDescriptors, ColoursReadRoundedAndPatchInTheirOwnTypes) {
  DescriptorObject holder;
  DescriptorObject color = descriptor_object_of_class("RGBC");
  // Reading accepts doubles and integers side by side, then rounds and clamps to a byte: 254.5
  // becomes 255 and -3 becomes 0.
  add_smart_filter_value(color, "Rd  ", false, descriptor_double_value(254.5));
  add_smart_filter_value(color, "Grn ", false, descriptor_long_value(-3));
  add_smart_filter_value(color, "Bl  ", false, descriptor_double_value(9));
  add_smart_filter_value(holder, "FrgC", false, descriptor_object_value(color));
  const std::optional<RgbColor> read = smart_filter_rgb_color(holder, "FrgC");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->r, 255);
  EXPECT_EQ(read->g, 0);
  EXPECT_EQ(read->b, 9);

  ASSERT_TRUE(set_smart_filter_color(holder, "FrgC", RgbColor{1, 2, 3}));
  // Green was read as an integer and stays one after the patch, so an edit does not change the
  // types in the file.
  EXPECT_EQ(descriptor_value(*descriptor_object(holder, "FrgC"), "Grn ")->kind, kDescriptorInteger);
  EXPECT_EQ(descriptor_value(*descriptor_object(holder, "FrgC"), "Grn ")->integer, 2);

  // Text cannot take a number, so the patch fails at green. Red already holds 7 by then: a false
  // result can leave the colour partly changed, and a caller should not go on using that holder.
  holder.values["FrgC"].object->values["Grn "] = descriptor_text_value("x");
  EXPECT_FALSE(set_smart_filter_color(holder, "FrgC", RgbColor{7, 7, 7}));
  EXPECT_EQ(descriptor_value(*descriptor_object(holder, "FrgC"), "Rd  ")->number, 7.0);
  // A missing channel gives no colour at all; it is not read as 0.
  holder.values["FrgC"].object->values.erase("Bl  ");
  EXPECT_FALSE(smart_filter_rgb_color(holder, "FrgC"));
}

TEST(SmartFilterStackReading, FlagsItemsAndUnsupportedParts) {
  const DescriptorValue good = *make_smart_filter_descriptor(supported_stack({gaussian_entry(4)}));
  const SmartFilterStack read = read_smart_filter_stack(good);
  ASSERT_EQ(read.entries.size(), 1u);
  EXPECT_EQ(read.entries[0].kind, 1);
  EXPECT_EQ(std::get<SmartFilterGaussianBlur>(read.entries[0].settings).radius, 4.0);
  // The index of the item in the block's list, which a later rewrite uses to match entries to
  // items.
  EXPECT_EQ(read.entries[0].source_item, std::size_t(0));
  EXPECT_FALSE(read.unsupported);

  // Applies one change to a copy of the good value and reads it. This relies on the copy having
  // its own object; otherwise clearing the list in one check would spoil the checks after it.
  const auto changed = [&](auto change) {
    DescriptorValue copy = good;
    change(*copy.object);
    return read_smart_filter_stack(copy);
  };
  // The return type is spelled out because plain deduction would return a copy, and edits would
  // then miss the stack.
  const auto item = [](DescriptorObject& stack) -> DescriptorObject& {
    return *stack.values["filterFXList"].list[0].object;
  };
  EXPECT_TRUE(changed([](DescriptorObject& s) { s.values["filterMaskLinked"].boolean = true; })
                  .unsupported);
  const SmartFilterStack no_position =
      changed([](DescriptorObject& s) { s.values.erase("validAtPosition"); });
  // A missing key has two effects: the stack is marked unsupported, and the field still gets its
  // default of true.
  EXPECT_TRUE(no_position.unsupported);
  EXPECT_TRUE(no_position.valid_at_position);
  EXPECT_EQ(changed([](DescriptorObject& s) {
              s.values["filterMaskExtendWithWhite"].boolean = false;
            }).mask_outside_value,
            0);
  // An empty filter list counts as unsupported, not as a stack that does nothing.
  EXPECT_TRUE(changed([](DescriptorObject& s) { s.values["filterFXList"].list.clear(); })
                  .unsupported);
  // The filter is identified twice, by its object and by this number. When they disagree the entry
  // gets kind 0, and that makes the whole stack unsupported.
  const SmartFilterStack wrong_id = changed(
      [&](DescriptorObject& s) { item(s).values["filterID"].integer = 0x48676850; });
  EXPECT_EQ(wrong_id.entries[0].kind, 0);
  EXPECT_TRUE(wrong_id.unsupported);
  // A name the reader does not know: kind 0, the other fields kept.
  const SmartFilterStack unknown_mode = changed([&](DescriptorObject& s) {
    // One letter short of the known code "Nrml", so the lookup fails. The opacity of 40 percent
    // still reads as 0.4.
    item(s).values["blendOptions"].object->values["Md  "].value_id = "Nrm ";
    item(s).values["blendOptions"].object->values["Opct"].number = 40;
  });
  EXPECT_EQ(unknown_mode.entries[0].kind, 0);
  EXPECT_DOUBLE_EQ(unknown_mode.entries[0].opacity, 0.4);
  EXPECT_EQ(unknown_mode.entries[0].name, "Gaussian Blur...");
  // "Nm" in place of "Nm  " reads alike.
  const SmartFilterStack short_name = changed([&](DescriptorObject& s) {
    // Copied before the erase, since a reference into the map would no longer be valid after it.
    DescriptorValue name = item(s).values["Nm  "];
    item(s).values.erase("Nm  ");
    item(s).values["Nm"] = name;
  });
  EXPECT_EQ(short_name.entries[0].kind, 1);
  EXPECT_TRUE(read_smart_filter_stack(descriptor_long_value(1)).unsupported);
}

// Photoshop writes a filter's blend mode as the mode's four-character code; such a stack
// reads as one the engine renders, and writing it back keeps the form it was read in.
TEST(SmartFilterStackReading, PhotoshopModeCodesReadAndKeepTheirForm) {
  // A code as found in a file, with the mode it must read as. Codes are four characters long, so
  // the trailing spaces in "H   " and "Clr " belong to them.
  struct Case {
    const char* code;
    BlendMode mode;
  };
  const Case cases[] = {
      {"Nrml", BlendMode::normal},    {"Dslv", BlendMode::dissolve},   {"Drkn", BlendMode::darken},
      {"Mltp", BlendMode::multiply},  {"CBrn", BlendMode::colorBurn},  {"Lghn", BlendMode::lighten},
      {"Scrn", BlendMode::screen},    {"CDdg", BlendMode::colorDodge}, {"Ovrl", BlendMode::overlay},
      {"SftL", BlendMode::softLight}, {"HrdL", BlendMode::hardLight},  {"Dfrn", BlendMode::difference},
      {"Xclu", BlendMode::exclusion}, {"H   ", BlendMode::hue},        {"Strt", BlendMode::saturation},
      {"Clr ", BlendMode::color},     {"Lmns", BlendMode::luminosity},
  };
  // Returns a reference to the mode text of the first filter, so the same helper can plant a code
  // and check what was written.
  const auto mode_value = [](DescriptorValue& stack) -> std::string& {
    return stack.object->values["filterFXList"].list[0].object->values["blendOptions"].object->values["Md  "].value_id;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    DescriptorValue file = *make_smart_filter_descriptor(supported_stack({gaussian_entry(4)}));
    // The writer puts in a mode name; replacing it with the code imitates a stack that came from
    // Photoshop.
    mode_value(file) = c.code;
    SmartFilterStack read = read_smart_filter_stack(file);
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].kind, 1);
    EXPECT_EQ(read.entries[0].blend_mode, c.mode);
    EXPECT_FALSE(read.unsupported);

    DescriptorValue unchanged = file;
    ASSERT_TRUE(patch_smart_filter_descriptor(unchanged, read, {}));
    // The mode did not change, so the code must survive the patch and not be replaced by the
    // mode's name.
    EXPECT_EQ(mode_value(unchanged), c.code);
  }

  // A changed mode is written as a code where it has one, else by its name; a stack read with
  // names keeps names.
  DescriptorValue file = *make_smart_filter_descriptor(supported_stack({gaussian_entry(4)}));
  mode_value(file) = "Nrml";
  SmartFilterStack read = read_smart_filter_stack(file);
  // Screen has a code in the table above and linear burn has none, so the second is written by
  // name even into a stack that used codes.
  for (const auto& [mode, written] : {std::pair{BlendMode::screen, "Scrn"},
                                      std::pair{BlendMode::linearBurn, "linearBurn"}}) {
    read.entries[0].blend_mode = mode;
    // Patches a fresh copy each time, so both modes are written over "Nrml" and not over each
    // other's result.
    DescriptorValue patched = file;
    ASSERT_TRUE(patch_smart_filter_descriptor(patched, read, {}));
    EXPECT_EQ(mode_value(patched), written);
    EXPECT_EQ(read_smart_filter_stack(patched).entries[0].blend_mode, mode);
  }
  DescriptorValue named = *make_smart_filter_descriptor(supported_stack({gaussian_entry(4)}));
  SmartFilterStack named_read = read_smart_filter_stack(named);
  named_read.entries[0].blend_mode = BlendMode::screen;
  ASSERT_TRUE(patch_smart_filter_descriptor(named, named_read, {}));
  // The same change to screen as above, but the item held a name before, so it gets "screen" and
  // not "Scrn". The form already in the item decides, not the new mode.
  EXPECT_EQ(mode_value(named), "screen");
}

}  // namespace
}  // namespace kestro::psd::test
