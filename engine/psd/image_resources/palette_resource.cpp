// The private palette resource 4210: reading it into the document and building it.
#include <stdexcept>

#include "model/document.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/sections.h"
#include "psd/image_resources/detail/private_resource_payloads.h"
#include "psd/image_resources/private_resources.h"

namespace kestro::psd {

namespace {

// Converts a colour table with optional names between the document and a byte payload.
// apply_kestro_palette_resource fills the indexed palette and, if the flag is set, the
// palette-editing state from the same colours and names. kestro_palette_resource builds the
// payload and relies on its caller for a usable colour count. Both share the name limit, so a name
// that can be written can also be read.
constexpr std::size_t kMaxColours = 256;
constexpr std::size_t kMaxNameBytes = 4096;

}  // namespace

// 4210:
//   0  "KstP"          4  u16 version 1   6  u16 palette-editing flag (bit 0 of byte 7)
//   8  u8 setting      9  u8 0           10  u16 colour count n (1..256)
//   12 3n colours (r, g, b)
//   12 + 3n  "Nm01", then n x (u16 length <= 4096, UTF-8 bytes), only when names follow
void apply_kestro_palette_resource(Document& document, std::span<const std::uint8_t> payload) {
  if (payload.size() < 12) {
    return;
  }
  BigEndianReader reader(payload);
  if (key_string(read_signature(reader)) != "KstP" || reader.read_u16() != 1) {
    return;
  }
  reader.skip(1);
  const bool editing = (reader.read_u8() & 1) != 0;
  const std::uint8_t setting = reader.read_u8();
  reader.skip(1);
  const std::size_t count = reader.read_u16();
  // Sixteen colours need at least 60 bytes. The length is a minimum, not an exact match, because
  // the names may follow.
  if (count < 1 || count > kMaxColours || payload.size() < 12 + 3 * count) {
    return;
  }
  std::vector<RgbColor> colours(count);
  for (RgbColor& colour : colours) {
    colour.r = reader.read_u8();
    colour.g = reader.read_u8();
    colour.b = reader.read_u8();
  }
  std::vector<std::string> names;
  // A missing or different tag leaves the names empty and still accepts the colours.
  if (reader.remaining() >= 4 && key_string(read_signature(reader)) == "Nm01") {
    for (std::size_t i = 0; i < count; ++i) {
      if (reader.remaining() < 2) {
        // Names belong to colours by position, so a list that breaks off is dropped whole rather
        // than kept in part. The colours stay valid.
        names.clear();
        break;
      }
      const std::size_t length = reader.read_u16();
      if (length > kMaxNameBytes || length > reader.remaining()) {
        names.clear();
        break;
      }
      const std::span<const std::uint8_t> name = reader.read_span(length);
      names.emplace_back(name.begin(), name.end());
    }
  }
  DocumentIndexedPalette palette;
  // This has to be a copy: the editing state below takes over the same vectors by move.
  palette.colors = colours;
  // The smallest of the widths 2, 4 and 8 that can index the colours is chosen: 4 colours give 2
  // bits, 5 give 4, and 17 give 8.
  palette.bits_per_index = count <= 4 ? 2 : (count <= 16 ? 4 : 8);
  palette.color_names = names;
  document.indexed_palette() = std::move(palette);
  // With the flag clear, the document's editing state is left as it is, and the setting byte goes
  // unused.
  if (editing) {
    DocumentPaletteEditing state;
    state.colors = std::move(colours);
    state.color_names = std::move(names);
    state.settings_byte = setting;
    document.palette_editing() = std::move(state);
  }
}

std::vector<std::uint8_t> kestro_palette_resource(std::span<const RgbColor> colours,
                                                  bool palette_editing, std::uint8_t setting,
                                                  std::span<const std::string> names) {
  BigEndianWriter writer;
  write_signature(writer, {'K', 's', 't', 'P'});
  writer.write_u16(1);
  writer.write_u16(palette_editing ? 1 : 0);
  writer.write_u8(setting);
  writer.write_u8(0);
  writer.write_u16(checked_u16(colours.size(), "palette color count"));
  for (const RgbColor& colour : colours) {
    writer.write_u8(colour.r);
    writer.write_u8(colour.g);
    writer.write_u8(colour.b);
  }
  bool any_name = false;
  // If no name has any text, the section is left out altogether, and reading gives an empty name
  // list.
  for (const std::string& name : names) {
    any_name = any_name || !name.empty();
  }
  if (any_name) {
    write_signature(writer, {'N', 'm', '0', '1'});
    // The loop runs over the colours because reading expects one entry for each. Three colours
    // with the single name "Red" give lengths 3, 0 and 0; names beyond the last colour are not
    // written.
    for (std::size_t i = 0; i < colours.size(); ++i) {
      const std::string empty;
      const std::string& name = i < names.size() ? names[i] : empty;
      if (name.size() > kMaxNameBytes) {
        throw std::runtime_error("Palette color name is too long");
      }
      writer.write_u16(static_cast<std::uint16_t>(name.size()));
      writer.write_bytes(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    }
  }
  return std::move(writer.bytes());
}

}  // namespace kestro::psd
