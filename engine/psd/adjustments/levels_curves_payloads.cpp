// The levels ('levl') and curves ('curv') adjustment payloads.
#include <exception>

#include "model/unknown_psd_block.h"
#include "psd/adjustments/adjustment_payloads.h"
#include "psd/adjustments/curves_preset.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"

namespace kestro::psd {

namespace {

// Translates levels and curves adjustments between settings and 'levl' and 'curv' payload bytes.
// The parsers return nothing for a payload they reject, and levels records pass through the same
// clamp when read and when written. The curves writer runs a preserved block through the curves
// parser and hands its bytes back if they still describe the same curves, while the levels writer
// rebuilds its payload each time.
constexpr std::size_t kLevelsRecords = 29;
constexpr std::size_t kLevelsRecordBytes = 10;

// Levels record: input floor, input ceiling, output floor, output ceiling, gamma (u16 each).
LevelsRecord read_levels_record(BigEndianReader& reader) {
  // The read order fixes which field gets which value and must match write_levels_record.
  LevelsRecord record;
  record.black_input = reader.read_u16();
  record.white_input = reader.read_u16();
  record.black_output = reader.read_u16();
  record.white_output = reader.read_u16();
  record.gamma_percent = reader.read_u16();
  return clamp_levels_record(record);
}

void write_levels_record(BigEndianWriter& writer, LevelsRecord record) {
  record = clamp_levels_record(record);
  writer.write_u16(static_cast<std::uint16_t>(record.black_input));
  writer.write_u16(static_cast<std::uint16_t>(record.white_input));
  writer.write_u16(static_cast<std::uint16_t>(record.black_output));
  writer.write_u16(static_cast<std::uint16_t>(record.white_output));
  writer.write_u16(static_cast<std::uint16_t>(record.gamma_percent));
}

// Output goes before input in each pair, the reverse of the usual x, y order.
void write_points(BigEndianWriter& writer, const std::vector<CurveControlPoint>& points) {
  writer.write_u16(static_cast<std::uint16_t>(points.size()));
  for (const CurveControlPoint& point : points) {
    writer.write_u16(static_cast<std::uint16_t>(point.output));
    writer.write_u16(static_cast<std::uint16_t>(point.input));
  }
}

// Only the exact two-point diagonal counts: a curve with a third point on that diagonal is still
// written out.
bool is_identity(const std::vector<CurveControlPoint>& points) {
  return points.size() == 2 && points[0] == CurveControlPoint{0, 0} &&
         points[1] == CurveControlPoint{255, 255};
}

}  // namespace

// 'levl': u16 version 2, then 29 records of 10 bytes (master, red, green, blue, 25 unused).
std::optional<AdjustmentSettings> parse_photoshop_levels_adjustment(std::span<const std::uint8_t> payload) {
  // Requires 2 + 29 * 10 = 292 bytes although only the first 42 are read, so none of the reads
  // below can run out of data.
  if (payload.size() < 2 + kLevelsRecords * kLevelsRecordBytes) {
    return std::nullopt;
  }
  BigEndianReader reader(payload);
  if (reader.read_u16() != 2) {
    return std::nullopt;
  }
  AdjustmentSettings settings;
  settings.kind = AdjustmentKind::levels;
  // These four calls share one cursor, so their order decides which channel gets which record.
  set_levels_master_record(settings.levels, read_levels_record(reader));
  settings.levels.red = read_levels_record(reader);
  settings.levels.green = read_levels_record(reader);
  settings.levels.blue = read_levels_record(reader);
  return settings;
}

std::vector<std::uint8_t> photoshop_levels_payload(LevelsAdjustment levels) {
  BigEndianWriter writer;
  writer.write_u16(2);
  write_levels_record(writer, levels_master_record(levels));
  write_levels_record(writer, levels.red);
  write_levels_record(writer, levels.green);
  write_levels_record(writer, levels.blue);
  // Four records are already written; 25 more bring the payload to the 292 bytes the parser
  // demands.
  for (std::size_t i = 4; i < kLevelsRecords; ++i) {
    write_levels_record(writer, LevelsRecord{});
  }
  return std::move(writer.bytes());
}

// 'curv': u8 0, then the Curves preset body (version 1 with its bitmap and "Crv " section).
std::optional<AdjustmentSettings> parse_photoshop_curves_adjustment(std::span<const std::uint8_t> payload) {
  if (payload.empty() || payload[0] != 0) {
    return std::nullopt;
  }
  // A malformed preset body surfaces as an exception and is turned into the same empty result as a
  // wrong first byte.
  try {
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::curves;
    settings.curves = acv::read(payload.subspan(1));
    return settings;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// 'curv' written:
//   u8 0, u16 1, u32 bitmap (bit i: curve i follows), per curve u16 count + (output, input)
//   "Crv ", u16 4, u32 curve count, per curve u16 index, u16 count + (output, input)
//   zero bytes to a multiple of 4
std::vector<std::uint8_t> photoshop_curves_payload(const CurvesAdjustment& curves,
                                                   const UnknownPsdBlock* preserved) {
  if (preserved != nullptr) {
    // Returning the stored bytes keeps whatever they hold beyond the parsed curves. A block that
    // does not parse, or whose curves differ, falls through to a full rebuild.
    const std::optional<AdjustmentSettings> stored = parse_photoshop_curves_adjustment(preserved->payload);
    if (stored && stored->curves == curves) {
      return preserved->payload;
    }
  }
  std::vector<std::pair<std::uint16_t, std::vector<CurveControlPoint>>> written;
  for (std::uint16_t i = 0; i < 4; ++i) {
    std::vector<CurveControlPoint> points =
        normalized_curve_control_points(curve_points_for_channel(curves, static_cast<CurvesChannel>(i)));
    // Identity curves are left out, so a position in the written list is not a channel number; the
    // channel index is stored with each point list.
    if (!is_identity(points)) {
      written.emplace_back(i, std::move(points));
    }
  }
  BigEndianWriter writer;
  writer.write_u8(0);
  writer.write_u16(1);
  std::uint32_t bitmap = 0;
  for (const auto& [index, points] : written) {
    // With only curves 0 and 2 changed, the bitmap is 1 + 4 = 5.
    bitmap |= 1u << index;
  }
  writer.write_u32(bitmap);
  // These lists carry no index. They must follow in ascending bit order, which the loop over i
  // guarantees.
  for (const auto& [index, points] : written) {
    write_points(writer, points);
  }
  writer.write_bytes(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(kPhotoshopCurvesExtraMarker.data()), 4));
  writer.write_u16(4);
  writer.write_u32(static_cast<std::uint32_t>(written.size()));
  for (const auto& [index, points] : written) {
    writer.write_u16(index);
    write_points(writer, points);
  }
  // With no curves written the payload is 17 bytes and grows to 20.
  while (writer.bytes().size() % 4 != 0) {
    writer.write_u8(0);
  }
  return std::move(writer.bytes());
}

}  // namespace kestro::psd
