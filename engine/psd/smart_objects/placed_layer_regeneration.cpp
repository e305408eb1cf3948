// Placed-layer blocks written again for an edited smart object.
#include "psd/smart_objects/placed_layer_regeneration.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <new>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/codec/psd_strings.h"
#include "psd/smart_objects/detail/placed_layer_descriptors.h"
#include "psd/smart_objects/detail/smart_filter_descriptors.h"

namespace kestro::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

// "plcL" road: the id and the corners change; the page, page count, anti-alias and type
// words and every byte after the corners are written as read.
std::optional<Bytes> regenerate_plcl(std::span<const std::uint8_t> payload,
                                     const SmartObjectPlacement& placement) {
  // The block is read in sequence: signature and version, the id, 16 bytes of words, 64 bytes of
  // corners, then the rest. The id has no fixed length, so each later offset is known only once
  // the id has been read.
  BigEndianReader reader(payload);
  if (key_string(read_signature(reader)) != "plcL" || reader.read_u32() != 3) {
    return std::nullopt;
  }
  // The old id is read only to move past it.
  read_pascal_string(reader, 1);
  const std::span<const std::uint8_t> words = reader.read_span(16);
  // These 64 bytes are the eight old corner coordinates of eight bytes each; the placement's
  // transform takes their place in the output.
  reader.skip(64);
  const std::span<const std::uint8_t> tail = reader.read_span(std::size_t(reader.remaining()));

  BigEndianWriter out;
  // The first eight bytes are the signature and version checked above, so they can be copied as
  // they stand. The block grows or shrinks with the length of the new id.
  out.write_bytes(payload.first(8));
  write_pascal_string(out, placement.source_uuid, 1);
  out.write_bytes(words);
  for (const double coordinate : placement.transform) write_f64(out, coordinate);
  out.write_bytes(tail);
  return std::move(out.bytes());
}

// Only the exact key is tried, since the alternative is empty. The pointer leads into the object,
// so a write through it changes the descriptor itself.
DescriptorValue* item(DescriptorObject& object, std::string_view key) {
  return descriptor_value_either(object, key, {});
}

// Null covers a missing key, an item of another kind and an object item that holds no object, so
// callers need one test.
DescriptorObject* object_item(DescriptorObject& object, std::string_view key) {
  DescriptorValue* value = item(object, key);
  return value != nullptr && value->kind == kDescriptorObject ? value->object.get() : nullptr;
}

// A "doub" or "UntF" item takes the number (a unit stays); any other item is left alone.
void give_number(DescriptorValue* value, double number) {
  // A null value is accepted, so the result of item() can be passed straight in and a missing key
  // is simply not written.
  if (value != nullptr && (value->kind == kDescriptorDouble || value->kind == kDescriptorUnitFloat)) {
    value->number = number;
  }
}

// Only the word changes; the item's enumeration type stays as read.
void give_enum(DescriptorValue* value, const std::string& word) {
  if (value != nullptr && value->kind == kDescriptorEnumerated) value->value_id = word;
}

void give_long(DescriptorValue* value, std::int32_t number) {
  if (value != nullptr && value->kind == kDescriptorInteger) value->integer = number;
}

// The size test lets callers index 0 to 7 without further checks. A list of any other length is
// treated as missing and stays as read.
DescriptorValue* eight_item_list(DescriptorObject& descriptor, std::string_view key) {
  DescriptorValue* value = item(descriptor, key);
  return value != nullptr && value->kind == kDescriptorList && value->list.size() == 8 ? value
                                                                                       : nullptr;
}

void update_corners(DescriptorObject& descriptor, const SmartObjectPlacement& placement) {
  // The old corners are copied out before "Trnf" is overwritten, because the perspective corners
  // below are moved by the difference between old and new.
  const std::optional<std::array<double, 8>> old =
      transform_from_list(item(descriptor, "Trnf"));
  if (DescriptorValue* list = eight_item_list(descriptor, "Trnf")) {
    for (std::size_t i = 0; i < 8; ++i) give_number(&list->list[i], placement.transform[i]);
  }
  DescriptorValue* non_affine = eight_item_list(descriptor, "nonAffineTransform");
  // A descriptor without this list does not get one, even when the placement carries perspective
  // corners.
  if (non_affine == nullptr) return;
  if (placement.non_affine_transform) {
    for (std::size_t i = 0; i < 8; ++i) {
      give_number(&non_affine->list[i], (*placement.non_affine_transform)[i]);
    }
  } else if (old) {
    // The perspective corners move with the affine ones.
    for (std::size_t i = 0; i < 8; ++i) {
      DescriptorValue& corner = non_affine->list[i];
      // Each coordinate moves by its own change: an old corner of 10, a new one of 25 and a
      // perspective value of 12 give 12 + 25 - 10 = 27.
      give_number(&corner, corner.number + placement.transform[i] - (*old)[i]);
    }
  }
}

void set_bounds(DescriptorObject& warp, double top, double left, double bottom, double right) {
  if (DescriptorObject* bounds = object_item(warp, "bounds")) {
    give_number(item(*bounds, "Top "), top);
    give_number(item(*bounds, "Left"), left);
    give_number(item(*bounds, "Btom"), bottom);
    give_number(item(*bounds, "Rght"), right);
  }
}

// It holds no numbers yet; write_mesh fills the list in after the envelope has been put in place.
DescriptorValue empty_unit_floats() {
  DescriptorValue value;
  value.kind = kDescriptorUnitFloats;
  value.unit = "#Pxl";
  return value;
}

// The mesh goes into "customEnvelopeWarp" / "meshPoints", which is made when missing.
void write_mesh(DescriptorObject& warp_object, const SmartObjectWarp& warp) {
  // A null envelope can also mean an item of another kind. Only a key that is truly missing is
  // created, since adding it again would list the key twice in key_order.
  DescriptorObject* envelope = object_item(warp_object, "customEnvelopeWarp");
  if (envelope == nullptr && item(warp_object, "customEnvelopeWarp") == nullptr) {
    DescriptorObject points = descriptor_object_of_class("rationalPoint");
    add_smart_filter_value(points, "Hrzn", false, empty_unit_floats());
    add_smart_filter_value(points, "Vrtc", false, empty_unit_floats());
    DescriptorValue array;
    array.kind = kDescriptorObjectArray;
    array.object = std::make_shared<DescriptorObject>(std::move(points));
    DescriptorObject created = descriptor_object_of_class("customEnvelopeWarp");
    add_smart_filter_value(created, "meshPoints", false, std::move(array));
    add_smart_filter_value(warp_object, "customEnvelopeWarp", false,
                           descriptor_object_value(std::move(created)));
    // The new object was moved into the descriptor, so it is looked up again to work on the stored
    // one.
    envelope = object_item(warp_object, "customEnvelopeWarp");
  }
  if (envelope == nullptr) return;
  DescriptorValue* points = item(*envelope, "meshPoints");
  if (points == nullptr || points->kind != kDescriptorObjectArray || !points->object) return;
  // An object array carries its element count apart from the coordinate lists, so the count has to
  // follow the mesh: 16 x values give 16. It is capped at the largest 32-bit signed number.
  points->integer = static_cast<std::int32_t>(
      std::min<std::size_t>(warp.mesh_x.size(), std::numeric_limits<std::int32_t>::max()));
  DescriptorValue* xs = item(*points->object, "Hrzn");
  DescriptorValue* ys = item(*points->object, "Vrtc");
  if (xs != nullptr && xs->kind == kDescriptorUnitFloats) xs->numbers = warp.mesh_x;
  if (ys != nullptr && ys->kind == kDescriptorUnitFloats) ys->numbers = warp.mesh_y;
}

void update_warp(DescriptorObject& descriptor, const SmartObjectPlacement& placement,
                 const SmartObjectWarp* warp) {
  DescriptorObject* object = object_item(descriptor, "warp");
  if (object == nullptr) return;
  // Without a warp, only an unwarped layer is adjusted: its bounds follow the new size, so 300
  // wide by 200 high gives 0, 0, 200, 300. Any other style keeps its bounds as read.
  if (warp == nullptr) {
    const DescriptorValue* style = item(*object, "warpStyle");
    if (style != nullptr && style->kind == kDescriptorEnumerated && style->value_id == "warpNone") {
      set_bounds(*object, 0.0, 0.0, placement.height, placement.width);
    }
    return;
  }
  give_enum(item(*object, "warpStyle"), warp->style);
  give_number(item(*object, "warpValue"), warp->value);
  give_number(item(*object, "warpPerspective"), warp->perspective);
  give_number(item(*object, "warpPerspectiveOther"), warp->perspective_other);
  give_enum(item(*object, "warpRotate"), warp->orientation);
  set_bounds(*object, warp->bounds_top, warp->bounds_left, warp->bounds_bottom,
             warp->bounds_right);
  // For a generated warp the orders and the mesh in the descriptor stay as read.
  if (warp->generated) return;
  give_long(item(*object, "uOrder"), warp->u_order);
  give_long(item(*object, "vOrder"), warp->v_order);
  if (!warp->mesh_x.empty()) write_mesh(*object, *warp);
}

// Values and key order describe the same items, so a key has to leave both; otherwise the order
// would name an item without a value.
void erase_key(DescriptorObject& object, const std::string& key) {
  object.values.erase(key);
  std::erase_if(object.key_order,
                [&](const DescriptorObject::KeyEntry& entry) { return entry.key == key; });
}

// False means the edit does not fit the block, and regenerate_sold then gives up the whole result.
// The descriptor may be partly changed by then, which does no harm because it is local to that
// call.
bool update_filters(DescriptorObject& descriptor, const SmartFilterDescriptorEdit& edit) {
  if (edit.mode == 0) return true;
  if (edit.mode == 2) {
    erase_key(descriptor, "filterFX");
    return true;
  }
  if (edit.stack == nullptr) return false;
  if (!edit.entry_sources.empty() && edit.entry_sources.size() != edit.stack->entries.size()) {
    return false;
  }
  DescriptorValue* existing = item(descriptor, "filterFX");
  if (existing != nullptr) {
    return patch_smart_filter_descriptor(*existing, *edit.stack, edit.entry_sources);
  }
  // There is no list here for an entry to continue, so an entry that names a source cannot be
  // honoured.
  if (std::any_of(edit.entry_sources.begin(), edit.entry_sources.end(),
                  [](const std::optional<std::uint64_t>& source) { return source.has_value(); })) {
    return false;
  }
  std::optional<DescriptorValue> made = make_smart_filter_descriptor(*edit.stack);
  if (!made) return false;
  descriptor.values.emplace("filterFX", std::move(*made));
  // The new item goes just before "comp"; without that key find_if gives the end and the item is
  // appended.
  const auto comp = std::find_if(descriptor.key_order.begin(), descriptor.key_order.end(),
                                 [](const DescriptorObject::KeyEntry& e) { return e.key == "comp"; });
  descriptor.key_order.insert(comp, {"filterFX", false});
  return true;
}

// "soLD" road: version and descriptor version are written back as read; the descriptor is
// written again with the known values changed and every other item kept in its order;
// bytes that followed the descriptor in the block are carried over (zero padding alone is
// made again).
std::optional<Bytes> regenerate_sold(std::span<const std::uint8_t> payload,
                                     const SmartObjectPlacement& placement,
                                     const SmartObjectWarp* warp, std::string_view placed_id,
                                     const SmartFilterDescriptorEdit& edit) {
  BigEndianReader reader(payload);
  if (key_string(read_signature(reader)) != "soLD") return std::nullopt;
  const std::uint32_t version = reader.read_u32();
  const std::uint32_t descriptor_version = reader.read_u32();
  DescriptorObject descriptor = read_descriptor(reader);
  std::span<const std::uint8_t> tail = reader.read_span(std::size_t(reader.remaining()));
  // Zero padding is dropped because the descriptor's length may change and the padding is worked
  // out again below. One non-zero byte keeps the whole tail, its zeros included.
  if (std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; })) tail = {};

  if (DescriptorValue* id = item(descriptor, "Idnt"); id != nullptr && id->kind == kDescriptorText) {
    id->text = placement.source_uuid;
  }
  // An empty placed id means that the one read from the block stays.
  if (DescriptorValue* placed = item(descriptor, "placed");
      !placed_id.empty() && placed != nullptr && placed->kind == kDescriptorText) {
    placed->text = std::string(placed_id);
  }
  update_corners(descriptor, placement);
  if (DescriptorObject* size = object_item(descriptor, "Sz  ")) {
    give_number(item(*size, "Wdth"), placement.width);
    give_number(item(*size, "Hght"), placement.height);
  }
  if (DescriptorValue* resolution = item(descriptor, "Rslt");
      resolution != nullptr && resolution->kind == kDescriptorUnitFloat) {
    resolution->number = placement.resolution;
  }
  update_warp(descriptor, placement, warp);
  // The filters are the only step that can refuse the edit, and they run before any output is
  // written.
  if (!update_filters(descriptor, edit)) return std::nullopt;

  BigEndianWriter out;
  out.write_bytes(payload.first(4));
  out.write_u32(version);
  out.write_u32(descriptor_version);
  write_descriptor(out, descriptor);
  // The tail goes ahead of the padding, so the total is a multiple of four: 113 bytes get three
  // zeros and become 116.
  out.write_bytes(tail);
  while (out.bytes().size() % 4 != 0) out.write_u8(0);
  return std::move(out.bytes());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> regenerate_placed_layer_payload(
    std::string_view key, std::span<const std::uint8_t> payload,
    const SmartObjectPlacement& placement, const SmartObjectWarp* warp,
    std::string_view placed_id, SmartFilterDescriptorEdit edit) {
  try {
    // Both keys share one payload form, so the key only picks the road; each road then checks the
    // signature inside the payload.
    if (key == "SoLd" || key == "SoLE") {
      return regenerate_sold(payload, placement, warp, placed_id, edit);
    }
    if (key == "PlLd" || key == "plLd") return regenerate_plcl(payload, placement);
  } catch (const std::bad_alloc&) {
    // This handler has to come first, because bad_alloc is itself a std::exception and would
    // otherwise be reported as a block that does not read.
    throw;
  } catch (const std::exception&) {
  }
  // Unknown keys arrive here, and so do payloads whose reading or writing raised an exception.
  return std::nullopt;
}

}  // namespace kestro::psd
