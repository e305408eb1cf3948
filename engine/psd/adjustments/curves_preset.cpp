// Curves preset files: the strict reader of both versions and the version-4 writer.
#include "psd/adjustments/curves_preset.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "psd/codec/atomic_file_write.h"
#include "psd/codec/big_endian_reader.h"

namespace kestro::acv {

namespace {

constexpr std::size_t kMaxCurves = 19;
constexpr std::uint32_t kMaxWideBitmap = 0x7FFFF;  // 19 usable bits
constexpr std::size_t kMaxPadding = 3;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The reader over the input together with the whole input, to inspect trailing bytes.
struct Reader {
  psd::BigEndianReader in;
  std::span<const std::uint8_t> bytes;
};

// True when at most 3 bytes remain and every one of them is zero.
bool only_padding_remains(const Reader& reader) {
  if (reader.in.remaining() > kMaxPadding) {
    return false;
  }
  const auto rest = reader.bytes.subspan(static_cast<std::size_t>(reader.in.position()));
  return std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; });
}

std::vector<CurveControlPoint>* standard_curve(CurvesAdjustment& curves, std::size_t index) {
  switch (index) {
    case 0:
      return &curves.composite;
    case 1:
      return &curves.red;
    case 2:
      return &curves.green;
    case 3:
      return &curves.blue;
    default:
      return nullptr;
  }
}

// Curve record:
//   offset 0  u16  point count p, 2..19
//   offset 2  p × (u16 output, u16 input), values 0..255, inputs strictly rising
std::vector<CurveControlPoint> read_points(Reader& reader) {
  const std::uint16_t count = reader.in.read_u16();
  if (count < 2 || count > kMaxCurveControlPoints) {
    fail("Curves preset has an invalid point count");
  }
  std::vector<CurveControlPoint> points;
  points.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t output = reader.in.read_u16();
    const std::uint16_t input = reader.in.read_u16();
    if (output > 255 || input > 255) {
      fail("Curves preset point values must be between 0 and 255");
    }
    if (!points.empty() && input <= points.back().input) {
      fail("Curves preset inputs must be strictly increasing");
    }
    points.push_back({input, output});
  }
  return points;
}

// Reads one curve record into slot index (0..3 are kept, higher ones only checked).
void read_curve_into(Reader& reader, CurvesAdjustment& curves, std::size_t index) {
  std::vector<CurveControlPoint> points = read_points(reader);
  if (std::vector<CurveControlPoint>* target = standard_curve(curves, index)) {
    *target = std::move(points);
  }
}

// Version-1 body after the version field, in one interpretation of the bitmap width:
//   u32 bitmap (19 bits) when wide, else u16 bitmap (16 bits)
//   one curve record per set bit, ascending
//   optional "Crv " block: u16 version 4, u32 count c <= 19,
//     c × (u16 channel index 0..18, each at most once; curve record)
//   then at most 3 zero bytes, and only after a "Crv " block
// Returns the curves and the reader where they end, or nothing when these bytes do not
// parse this way.
std::optional<std::pair<CurvesAdjustment, Reader>> read_bitmap(Reader reader, bool wide) {
  const auto parse = [&]() -> CurvesAdjustment {
    std::uint32_t bitmap = 0;
    std::size_t positions = 16;
    if (wide) {
      bitmap = reader.in.read_u32();
      if (bitmap > kMaxWideBitmap) {
        fail("Curves preset has an invalid curve bitmap");
      }
      positions = 19;
    } else {
      bitmap = reader.in.read_u16();
    }
    CurvesAdjustment curves;
    for (std::size_t bit = 0; bit < positions; ++bit) {
      if ((bitmap >> bit) & 1U) {
        read_curve_into(reader, curves, bit);
      }
    }
    if (reader.in.remaining() == 0) {
      if (bitmap == 0) {
        fail("Curves preset has an empty curve bitmap");
      }
      return curves;
    }
    static constexpr std::array<std::uint8_t, 4> kExtraCurveTag{'C', 'r', 'v', ' '};
    if (reader.in.remaining() < kExtraCurveTag.size()) {
      fail("Curves preset has invalid extra curve data");
    }
    const auto tag = reader.in.read_span(kExtraCurveTag.size());
    if (!std::equal(tag.begin(), tag.end(), kExtraCurveTag.begin())) {
      fail("Curves preset has invalid extra curve data");
    }
    if (reader.in.read_u16() != 4) {
      fail("Curves preset has an unsupported extra curve version");
    }
    const std::uint32_t count = reader.in.read_u32();
    if (count > kMaxCurves) {
      fail("Curves preset has an invalid extra curve count");
    }
    std::array<bool, kMaxCurves> seen{};
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint16_t index = reader.in.read_u16();
      if (index >= kMaxCurves || seen[index]) {
        fail("Curves preset has a duplicate or invalid channel index");
      }
      seen[index] = true;
      read_curve_into(reader, curves, index);
    }
    return curves;
  };
  try {
    CurvesAdjustment curves = parse();
    if (!only_padding_remains(reader)) {
      return std::nullopt;
    }
    return std::pair{std::move(curves), reader};
  } catch (const std::runtime_error&) {
    // A failed interpretation is silent: the caller tries the other width.
    return std::nullopt;
  }
}

void validate_points(const std::vector<CurveControlPoint>& points) {
  if (points.size() < 2 || points.size() > kMaxCurveControlPoints) {
    fail("Curves preset has an invalid point count");
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    const CurveControlPoint& point = points[i];
    if (point.input < 0 || point.input > 255 || point.output < 0 || point.output > 255) {
      fail("Curves preset point values must be between 0 and 255");
    }
    if (i > 0 && point.input <= points[i - 1].input) {
      fail("Curves preset inputs must be strictly increasing");
    }
  }
}

void write_u16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void write_points(std::vector<std::uint8_t>& out, const std::vector<CurveControlPoint>& points) {
  write_u16(out, static_cast<std::uint32_t>(points.size()));
  for (const CurveControlPoint& point : points) {
    write_u16(out, static_cast<std::uint32_t>(point.output));
    write_u16(out, static_cast<std::uint32_t>(point.input));
  }
}

}  // namespace

// Preset file:
//   u16 version
//   version 4: u16 curve count 1..19, that many curve records, at most 3 zero bytes
//   version 1: bitmap body (read_bitmap), tried with a 32-bit and then a 16-bit bitmap
CurvesAdjustment read(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxCurvesPresetBytes) {
    fail("Curves preset is too large");
  }
  Reader reader{psd::BigEndianReader(bytes), bytes};
  const std::uint16_t version = reader.in.read_u16();
  CurvesAdjustment curves;
  if (version == 4) {
    const std::uint16_t count = reader.in.read_u16();
    if (count < 1 || count > kMaxCurves) {
      fail("Curves preset has an invalid curve count");
    }
    for (std::size_t i = 0; i < count; ++i) {
      read_curve_into(reader, curves, i);
    }
  } else if (version == 1) {
    auto parsed = read_bitmap(reader, true);
    if (!parsed) {
      parsed = read_bitmap(reader, false);
    }
    if (!parsed) {
      fail("Curves preset has malformed version-1 data");
    }
    curves = std::move(parsed->first);
    reader = parsed->second;
  } else {
    fail("Unsupported Curves preset version");
  }
  if (!only_padding_remains(reader)) {
    fail("Curves preset has trailing data");
  }
  return curves;
}

CurvesAdjustment read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fail("Could not open Curves preset");
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (!in || size < 0) {
    fail("Could not read Curves preset");
  }
  if (static_cast<std::uint64_t>(size) > kMaxCurvesPresetBytes) {
    fail("Curves preset is too large");
  }
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    fail("Could not read Curves preset");
  }
  return read(bytes);
}

// Written form: u16 version 4, u16 count 5, composite, red, green, blue, identity.
std::vector<std::uint8_t> write(const CurvesAdjustment& curves) {
  const std::array<const std::vector<CurveControlPoint>*, 4> standard{
      &curves.composite, &curves.red, &curves.green, &curves.blue};
  for (const auto* points : standard) {
    validate_points(*points);
  }
  std::vector<std::uint8_t> out;
  out.reserve(4 + 5 * (2 + 4 * kMaxCurveControlPoints));
  write_u16(out, 4);
  write_u16(out, 5);
  for (const auto* points : standard) {
    write_points(out, *points);
  }
  write_points(out, {{0, 0}, {255, 255}});
  return out;
}

void write_file(const std::filesystem::path& path, const CurvesAdjustment& curves) {
  const std::vector<std::uint8_t> bytes = write(curves);
  write_file_bytes_atomically(path, bytes, "Could not open Curves preset for writing",
                              "Could not write Curves preset");
}

}  // namespace kestro::acv
