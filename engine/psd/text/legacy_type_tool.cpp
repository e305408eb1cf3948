// Legacy type-tool block: the font, style, text and colour tables read into runs.
#include "psd/text/legacy_type_tool.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/engine_data.h"
#include "psd/codec/psd_strings.h"
#include "psd/layer_styles/legacy_layer_style.h"
#include "psd/text/font_names.h"
#include "psd/text/text_fields.h"

namespace kestro::psd {

namespace {

// Block layout (big-endian; 16.16 fixed-point values; Pascal strings without padding):
//   header      u16 version (1), 6 x f64 transform
//   font table  u16 version, u16 face count n (>= 1, 15 bytes each at least), per face:
//               u16 mark, u32 type, Pascal font name, family and style, u16 script,
//               u32 design-axis count k, k x u32
//   style table u16 count s (>= 1, 26 bytes each), per style: u16 mark, u16 face mark,
//               size, tracking, kerning, leading, base shift (16.16), u8 auto kern, u8 rotate
//   text        u16 type, u32 scaling, u32 character count c (4 bytes each), 4 x u32,
//               u16 line count, per line: u32 count, u16 orientation, u16 alignment,
//               count x (u16 unit, u16 style mark)
//   colour      10-byte legacy colour record, u8 anti-alias

struct LegacyFace {
  // An identifier that styles refer to, not an index into the face table, so faces are found by
  // search.
  std::uint16_t mark = 0;
  std::string font_name;
  std::string family_name;
  std::string style_name;
};

struct LegacyStyle {
  // The value each character carries to select its style; face_mark below in turn selects the
  // face.
  std::uint16_t mark = 0;
  std::uint16_t face_mark = 0;
  double size = 0;
  double tracking = 0;
  // Zero means automatic leading when the runs are built.
  double leading = 0;
};

struct LegacyLine {
  std::int32_t alignment_and_orientation = 0;  // alignment high 16 bits, orientation low
  std::vector<std::pair<std::uint16_t, std::uint16_t>> characters;  // unit, style mark
};

// Filled in two stages: read_record stores the transform and faces, then
// read_styles_text_and_color checks styles against those faces and adds the rest.
struct LegacyRecord {
  std::array<double, 6> transform{};
  std::vector<LegacyFace> faces;
  std::vector<LegacyStyle> styles;
  std::vector<LegacyLine> lines;
  RgbColor color{0, 0, 0};
  std::uint8_t anti_alias = 0;
};

// The value is read as signed, so negative tracking survives: 0x00018000 gives 1.5 and 0xFFFF8000
// gives -0.5.
double fixed_16_16(BigEndianReader& reader) { return read_i32(reader) / 65536.0; }

// Takes the reader by value, so a failed attempt leaves the caller's position at the start of the
// style table for the next one. Styles and lines are gathered in local vectors and moved into the
// record only once everything has been read.
bool read_styles_text_and_color(BigEndianReader reader, const CmykColorConverter& converter,
                                bool check_faces, LegacyRecord& record) {
  try {
    const std::uint16_t style_count = reader.read_u16();
    // Counts are multiplied in 64 bits: a 32-bit product of a hostile count could wrap and
    // pass the check.
    if (style_count < 1 || reader.remaining() < std::uint64_t{26} * style_count) return false;
    std::vector<LegacyStyle> styles;
    styles.reserve(style_count);
    for (std::uint16_t i = 0; i < style_count; ++i) {
      LegacyStyle style;
      style.mark = reader.read_u16();
      style.face_mark = reader.read_u16();
      style.size = fixed_16_16(reader);
      style.tracking = fixed_16_16(reader);
      // Kerning is not used. The later skip of 6 passes the base shift and the two flag bytes,
      // completing the 26 bytes of a style.
      reader.skip(4);
      style.leading = fixed_16_16(reader);
      reader.skip(6);
      // These ranges also help to tell whether the table really starts here: a reading from the
      // wrong offset tends to give implausible sizes, and rejecting it lets the caller try
      // another.
      if (!(style.size > 0 && style.size <= 8192) || !(std::abs(style.tracking) <= 10) ||
          !(style.leading >= 0 && style.leading <= 32768)) {
        return false;
      }
      // In a strict attempt each style must name a face that was read. The loose attempt skips
      // this test, and an unmatched style later falls back to the first face.
      if (check_faces && std::none_of(record.faces.begin(), record.faces.end(),
                                      [&](const LegacyFace& f) { return f.mark == style.face_mark; })) {
        return false;
      }
      styles.push_back(style);
    }

    reader.skip(6);
    const std::uint32_t character_count = reader.read_u32();
    if (reader.remaining() < std::uint64_t{4} * character_count) return false;
    reader.skip(16);
    const std::uint16_t line_count = reader.read_u16();
    std::vector<LegacyLine> lines;
    std::uint64_t total = 0;
    for (std::uint16_t i = 0; i < line_count; ++i) {
      const std::uint32_t count = reader.read_u32();
      const std::uint16_t orientation = reader.read_u16();
      const std::uint16_t alignment = reader.read_u16();
      // The running total is 64 bits wide, so adding 32-bit counts cannot wrap. Both tests come
      // before the reserve, which keeps a large count from asking for more memory than the
      // remaining bytes justify.
      total += count;
      if (count > reader.remaining() / 4 || total > character_count) return false;
      LegacyLine line;
      // Alignment 0xFFFF with orientation 0 packs to 0xFFFF0000, a negative number once signed.
      // Whoever unpacks it must cast back to unsigned before shifting.
      line.alignment_and_orientation =
          static_cast<std::int32_t>((std::uint32_t{alignment} << 16) | orientation);
      line.characters.reserve(count);
      for (std::uint32_t k = 0; k < count; ++k) {
        // The unit is read in its own statement because C++ does not fix the order in which
        // function arguments are evaluated; two reads in one call could swap unit and mark.
        const std::uint16_t unit = reader.read_u16();
        line.characters.emplace_back(unit, reader.read_u16());
      }
      lines.push_back(std::move(line));
    }
    // At least 11 bytes must be left: 10 for the colour record and 1 for the anti-alias value.
    if (reader.remaining() <= 10) return false;
    record.color = read_legacy_effect_color(reader, converter);
    record.anti_alias = reader.read_u8();
    record.styles = std::move(styles);
    record.lines = std::move(lines);
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

std::optional<LegacyRecord> read_record(std::span<const std::uint8_t> payload,
                                        const CmykColorConverter& converter) {
  try {
    BigEndianReader reader(payload);
    if (reader.read_u16() != 1) return std::nullopt;
    LegacyRecord record;
    for (double& value : record.transform) {
      value = read_f64(reader);
      if (!std::isfinite(value)) return std::nullopt;
    }
    reader.skip(2);
    const std::uint16_t face_count = reader.read_u16();
    // The 15-byte minimum is a face with three empty names and no axes: 2 + 4 + 3 x 1 + 2 + 4.
    if (face_count < 1 || reader.remaining() < std::uint64_t{15} * face_count) return std::nullopt;
    record.faces.reserve(face_count);
    for (std::uint16_t i = 0; i < face_count; ++i) {
      LegacyFace face;
      face.mark = reader.read_u16();
      reader.skip(4);
      face.font_name = read_pascal_string(reader, 1);
      face.family_name = read_pascal_string(reader, 1);
      face.style_name = read_pascal_string(reader, 1);
      reader.skip(2);
      const std::uint32_t axes = reader.read_u32();
      // Dividing the remaining size avoids the overflow that multiplying the count by 4 could
      // cause where size_t is 32 bits wide.
      if (axes > reader.remaining() / 4) return std::nullopt;
      reader.skip(std::size_t{axes} * 4);
      record.faces.push_back(std::move(face));
    }
    // Three attempts, from strictest to loosest: at the current position with face checks, two
    // bytes further on with face checks, then at the current position without them. The loose one
    // must come last, or it could accept a table that really starts two bytes later.
    if (read_styles_text_and_color(reader, converter, true, record)) return record;
    if (reader.remaining() >= 2) {
      BigEndianReader shifted = reader;
      shifted.skip(2);
      if (read_styles_text_and_color(shifted, converter, true, record)) return record;
    }
    if (read_styles_text_and_color(reader, converter, false, record)) return record;
    return std::nullopt;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Picks between the resolver's answer and the names stored in the block. A resolver result that
// differs from the heuristic carries real knowledge of the font and wins; otherwise the stored
// family and style names are better than a guess from the PostScript name.
ResolvedPhotoshopFont face_font(const LegacyFace& face) {
  ResolvedPhotoshopFont resolved{"Arial", "", false, false};
  bool matches_heuristic = true;
  if (!face.font_name.empty()) {
    resolved = resolve_photoshop_font_name(face.font_name);
    // Equality covers both a resolver that gave no answer and one that gave the same answer as the
    // heuristic.
    matches_heuristic = resolved == heuristic_resolved_photoshop_font(face.font_name);
  }
  if ((face.font_name.empty() || matches_heuristic) && !face.family_name.empty()) {
    const std::string style = ascii_lower(face.style_name);
    ResolvedPhotoshopFont font;
    font.family = face.family_name;
    font.bold = contains(style, "bold") || contains(style, "black") || contains(style, "heavy");
    font.italic = contains(style, "italic") || contains(style, "oblique");
    // Ordinary style names add nothing to the family, so they leave the secondary name empty;
    // "Light" would be kept.
    if (style != "roman" && style != "plain" && style != "regular") font.secondary_name = face.style_name;
    return font;
  }
  if (resolved.family.empty()) resolved.family = face.family_name.empty() ? "Arial" : face.family_name;
  return resolved;
}

}  // namespace

// Joins the lines into one sequence of units with style marks, noting where each line begins and
// ends. Style runs are then cut wherever the mark changes, and paragraph runs follow the noted
// line extents. All positions count UTF-16 units in that sequence, so later steps must not insert
// or drop units in its middle.
std::optional<LegacyTypeToolInfo> extract_legacy_type_tool(std::span<const std::uint8_t> payload,
                                                           const CmykColorConverter& converter) {
  const std::optional<LegacyRecord> record = read_record(payload, converter);
  // The fallbacks below take the first style and the first face, so neither table may be empty.
  if (!record || record->faces.empty() || record->styles.empty() || record->lines.empty()) {
    return std::nullopt;
  }

  LegacyTypeToolInfo info;
  info.transform = record->transform;
  info.color = record->color;
  info.anti_alias = record->anti_alias;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> sequence;
  std::vector<std::pair<std::size_t, std::size_t>> extents;
  std::vector<std::uint16_t> alignments;
  for (std::size_t i = 0; i < record->lines.size(); ++i) {
    const LegacyLine& line = record->lines[i];
    const std::size_t start = sequence.size();
    // One line with a non-zero orientation makes the whole layer vertical.
    if ((line.alignment_and_orientation & 0xFFFF) != 0) info.vertical = true;
    sequence.insert(sequence.end(), line.characters.begin(), line.characters.end());
    // Lines before the last must end in a CR (13), so one is added where it is missing. It takes
    // the mark of the character before it, so it does not split a style run. Lines "AB" and "C"
    // become A, B, CR, C with extents 0..3 and 3..4.
    if (i + 1 < record->lines.size() && (line.characters.empty() || line.characters.back().first != 13)) {
      const std::uint16_t mark =
          line.characters.empty() ? record->styles.front().mark : line.characters.back().second;
      sequence.emplace_back(13, mark);
    }
    extents.emplace_back(start, sequence.size());
    alignments.push_back(static_cast<std::uint16_t>(static_cast<std::uint32_t>(line.alignment_and_orientation) >> 16));
  }
  // One closing CR is dropped; text that held nothing else is then empty and gives no result.
  if (!sequence.empty() && sequence.back().first == 13) sequence.pop_back();
  if (sequence.empty()) return std::nullopt;

  std::vector<std::uint16_t> units;
  units.reserve(sequence.size());
  // CR becomes LF one for one, so positions in the sequence stay valid for the text.
  for (const auto& [unit, mark] : sequence) units.push_back(unit == 13 ? 10 : unit);
  info.text = utf16_units_to_utf8(units);
  if (info.text.empty()) return std::nullopt;

  // Caches the result by face index, so a face used by several runs is resolved once.
  std::map<std::size_t, ResolvedPhotoshopFont> fonts;
  for (std::size_t begin = 0; begin < sequence.size();) {
    std::size_t end = begin + 1;
    while (end < sequence.size() && sequence[end].second == sequence[begin].second) ++end;
    const auto style_it = std::find_if(record->styles.begin(), record->styles.end(),
                                       [&](const LegacyStyle& s) { return s.mark == sequence[begin].second; });
    // A mark with no matching style uses the first style, so the characters stay in the text.
    const LegacyStyle& style = style_it == record->styles.end() ? record->styles.front() : *style_it;
    const auto face_it = std::find_if(record->faces.begin(), record->faces.end(),
                                      [&](const LegacyFace& f) { return f.mark == style.face_mark; });
    const std::size_t face = face_it == record->faces.end() ? 0 : static_cast<std::size_t>(face_it - record->faces.begin());
    auto font_it = fonts.find(face);
    if (font_it == fonts.end()) font_it = fonts.emplace(face, face_font(record->faces[face])).first;

    PsdTextStyleRun run;
    run.start = static_cast<std::int32_t>(begin);
    run.length = static_cast<std::int32_t>(end - begin);
    run.font_family = font_it->second.family;
    run.secondary_font_name = font_it->second.secondary_name;
    run.postscript_name = record->faces[face].font_name;
    run.bold = font_it->second.bold;
    run.italic = font_it->second.italic;
    // Sizes above 8192 were already rejected while reading; here the clamp raises sizes below 1,
    // such as 0.5, to 1.
    run.font_size = std::clamp(style.size, 1.0, 8192.0);
    run.color = record->color;
    if (style.leading > 0) {
      run.leading = style.leading;
    } else {
      run.auto_leading = true;
    }
    // The stored fraction becomes thousandths: 0.05 gives 50.
    run.tracking = static_cast<double>(round_to_integer(style.tracking * 1000.0));
    info.style_runs.push_back(std::move(run));
    begin = end;
  }

  for (std::size_t i = 0; i < extents.size(); ++i) {
    // The CR removed from the end of the text may have been counted in the extent of the
    // line it closed; runs never reach past the text.
    const std::size_t end = std::min(extents[i].second, sequence.size());
    // An empty last line has nothing to cover. Lines "AB" and "" give extents 0..3 and 3..3; after
    // the CR is dropped, the first is cut to 0..2 and the second is skipped.
    if (end <= extents[i].first) continue;
    PsdTextParagraphRun run;
    run.start = static_cast<std::int32_t>(extents[i].first);
    run.length = static_cast<std::int32_t>(end - extents[i].first);
    // Alignment 1 maps to justification 2, and 0xFFFF, which is -1 as a signed value, maps to 1.
    // Other values become 0.
    run.justification = alignments[i] == 1 ? 2 : alignments[i] == 0xFFFF ? 1 : 0;
    info.paragraph_runs.push_back(std::move(run));
  }
  return info;
}

int legacy_type_tool_anti_alias(std::uint8_t value) { return value != 0 ? 4 : 0; }

}  // namespace kestro::psd
