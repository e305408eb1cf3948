// The vector path text form: writing and reading.
#include "model/vector_path_text.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "model/number_text.h"

namespace kestro {
namespace {

// Writes a vector path as lines of text and reads it back: a "v1" line, an "S" line for each
// subpath and an "A" line for each knot. Each count precedes its elements, so the reader knows how
// many to expect. Parsing goes from path to subpath to knot through one shared reader, whose
// position moves forward in the order the writer used. The first failure at any level discards the
// whole path, so callers get a complete path or nothing.
bool is_marker_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A cursor over text it does not own, which must outlive it. Failed reads do not rewind to where
// they began, so the callers stop at the first failure instead of trying an alternative.
class PathTextReader {
 public:
  explicit PathTextReader(std::string_view text) : text_(text) {}

  void skip_space() {
    while (pos_ < text_.size() && is_marker_space(text_[pos_])) ++pos_;
  }
  // The next character, with no whitespace before it.
  bool literal(char expected) {
    if (pos_ >= text_.size() || text_[pos_] != expected) return false;
    ++pos_;
    return true;
  }
  bool marker(char expected) {
    skip_space();
    return literal(expected);
  }
  std::optional<std::int64_t> integer() { return read_integer_text(text_, pos_); }
  // Infinite and not-a-number coordinates would later be rounded to fixed point, which is
  // undefined for them, so they are refused here.
  std::optional<double> coordinate() {
    const std::optional<double> value = read_number_text(text_, pos_);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
  }
  // An announced count larger than the bytes left cannot be satisfied (every element takes
  // at least one byte); refusing it keeps reservations within what the text can hold.
  bool plausible_count(std::int64_t count) const {
    // This is only a coarse bound: with 10 bytes left a count of 10 passes, and the loop over the
    // elements then fails at the first one missing.
    return count >= 0 && std::uint64_t(count) <= text_.size() - pos_;
  }
  bool at_end() {
    skip_space();
    return pos_ == text_.size();
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::optional<PathAnchor> read_knot(PathTextReader& reader) {
  if (!reader.marker('A')) return std::nullopt;
  const std::optional<std::int64_t> linked = reader.integer();
  if (!linked) return std::nullopt;
  PathAnchor knot;
  // Any nonzero number counts as linked, and is written back as 1.
  knot.linked = *linked != 0;
  // The order has to match the one in serialize_vector_path, since the six numbers carry no
  // labels.
  for (double* field : {&knot.x, &knot.y, &knot.in_x, &knot.in_y, &knot.out_x, &knot.out_y}) {
    const std::optional<double> value = reader.coordinate();
    if (!value) return std::nullopt;
    *field = *value;
  }
  return knot;
}

std::optional<PathSubpath> read_subpath(PathTextReader& reader) {
  if (!reader.marker('S')) return std::nullopt;
  std::int64_t fields[4];
  for (std::int64_t& field : fields) {
    const std::optional<std::int64_t> value = reader.integer();
    if (!value) return std::nullopt;
    field = *value;
  }
  const auto [closed, operation, group, knots] = fields;
  // The operation is checked while still 64 bits wide; after narrowing to a byte, 256 would pass
  // as 0.
  if (operation < 0 || operation > 3 || !reader.plausible_count(knots)) return std::nullopt;
  PathSubpath subpath;
  subpath.closed = closed != 0;
  subpath.operation = static_cast<std::uint8_t>(operation);
  // Keeps the low 32 bits, so 4294967295 becomes group -1 and negative groups written by the
  // serializer come back unchanged.
  subpath.shape_group = static_cast<std::int32_t>(static_cast<std::uint32_t>(group));
  subpath.anchors.reserve(static_cast<std::size_t>(knots));
  for (std::int64_t k = 0; k < knots; ++k) {
    std::optional<PathAnchor> knot = read_knot(reader);
    if (!knot) return std::nullopt;
    subpath.anchors.push_back(*knot);
  }
  return subpath;
}

// Writes no space or line break around the flag; the caller adds the separators.
void append_flag(std::string& out, char marker, bool flag) {
  out.push_back(marker);
  out.push_back(' ');
  out.push_back(flag ? '1' : '0');
}

}  // namespace

std::string serialize_vector_path(const VectorPath& path) {
  // A path with both fill rules 0 and one closed, combining subpath of four knots in group 0 gives
  // "v1 0 0 1", then "S 1 1 0 4", then four "A" lines.
  std::string text = "v1 ";
  append_integer_text(text, path.fill_rule);
  text.push_back(' ');
  append_integer_text(text, path.initial_fill_rule);
  text.push_back(' ');
  append_integer_text(text, static_cast<std::int64_t>(path.subpaths.size()));
  for (const PathSubpath& subpath : path.subpaths) {
    // The break goes before each record, so the text does not end in one.
    text.push_back('\n');
    append_flag(text, 'S', subpath.closed);
    for (const std::int64_t value : {std::int64_t{subpath.operation},
                                     std::int64_t{subpath.shape_group},
                                     static_cast<std::int64_t>(subpath.anchors.size())}) {
      text.push_back(' ');
      append_integer_text(text, value);
    }
    for (const PathAnchor& knot : subpath.anchors) {
      text.push_back('\n');
      append_flag(text, 'A', knot.linked);
      for (const double value : {knot.x, knot.y, knot.in_x, knot.in_y, knot.out_x, knot.out_y}) {
        text.push_back(' ');
        append_number_text(text, value);
      }
    }
  }
  return text;
}

std::optional<VectorPath> parse_vector_path(std::string_view text) {
  PathTextReader reader(text.substr(0, text.find('\0')));
  // Whitespace may precede the "v", but the "1" must follow it directly.
  if (!reader.marker('v') || !reader.literal('1')) return std::nullopt;
  const std::optional<std::int64_t> fill_rule = reader.integer();
  // Each read runs only if the one before succeeded, so a count that is present proves that both
  // fill rules are too.
  const std::optional<std::int64_t> initial_fill_rule = fill_rule ? reader.integer() : std::nullopt;
  const std::optional<std::int64_t> count =
      initial_fill_rule ? reader.integer() : std::nullopt;
  if (!count || !reader.plausible_count(*count)) return std::nullopt;

  VectorPath path;
  // Only the low 16 bits are kept, so 65536 reads as 0.
  path.fill_rule = static_cast<std::uint16_t>(*fill_rule);
  path.initial_fill_rule = static_cast<std::uint16_t>(*initial_fill_rule);
  path.subpaths.reserve(static_cast<std::size_t>(*count));
  for (std::int64_t s = 0; s < *count; ++s) {
    std::optional<PathSubpath> subpath = read_subpath(reader);
    if (!subpath) return std::nullopt;
    path.subpaths.push_back(std::move(*subpath));
  }
  // Trailing whitespace is accepted, but anything else is refused: a count of 1 followed by two
  // "S" records gives nothing instead of a shortened path.
  if (!reader.at_end()) return std::nullopt;
  return path;
}

}  // namespace kestro
