// Tests of the vector path text form: byte-exact round trips and the empty result for every
// malformed text.
#include "model/vector_path_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kestro {
namespace {

using namespace std::string_literals;

// Checks the text form of vector paths: the exact layout written, round trips, the loose spellings
// that are accepted and the faults that are refused. The text is a "v1" header ending in the
// subpath count, then for each subpath an S record ending in its knot count, followed by that many
// A records. The square built here gives the layout and round-trip tests a plain path whose
// handles lie on their knots. Parsing returns an optional, so a refused text differs from a valid
// path without subpaths.
PathSubpath closed_square() {
  PathSubpath square;
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}, {0.0, 10.0}}) {
    square.anchors.push_back({x, y, x, y, x, y, false});
  }
  return square;
}

TEST(VectorPathText, WritesTheDocumentedLayout) {
  EXPECT_EQ(serialize_vector_path(VectorPath{}), "v1 0 0 0");
  VectorPath path;
  path.subpaths = {closed_square()};
  // The S line holds the closed flag, the operation, the shape group and the knot count. Newlines
  // stand between records and none follows the last one.
  EXPECT_EQ(serialize_vector_path(path),
            "v1 0 0 1\n"
            "S 1 1 0 4\n"
            "A 0 0 0 0 0 0 0\n"
            "A 0 10 0 10 0 10 0\n"
            "A 0 10 10 10 10 10 10\n"
            "A 0 0 10 0 10 0 10");
}

TEST(VectorPathText, RoundTripsByteForByte) {
  const double kMax = std::numeric_limits<double>::max();
  const double kTiny = std::numeric_limits<double>::denorm_min();
  // The values sit at the edges of their types: 65535 fills 16 bits, the shape groups reach both
  // ends of 32 bits, and the coordinates include the largest and the smallest positive double. The
  // subpath without knots must survive as well.
  VectorPath extreme;
  extreme.fill_rule = 65535;
  extreme.initial_fill_rule = 1;
  PathSubpath open;
  open.closed = false;
  open.operation = 3;
  open.shape_group = std::numeric_limits<std::int32_t>::min();
  open.anchors = {{0.1, -2.5e-300, 1e300, -kMax, kTiny, -0.0, true},
                  {1.0 / 3.0, 123456789.125, -7, 0, 2, 3, false}};
  PathSubpath negative = closed_square();
  negative.shape_group = -5;
  negative.operation = 0;
  extreme.subpaths = {open, negative, PathSubpath{}};

  VectorPath groups;
  groups.subpaths = {closed_square(), closed_square()};
  groups.subpaths[1].shape_group = std::numeric_limits<std::int32_t>::max();
  groups.subpaths[1].operation = 2;

  for (const VectorPath& path : {VectorPath{}, extreme, groups}) {
    const std::string text = serialize_vector_path(path);
    SCOPED_TRACE(text);
    const std::optional<VectorPath> parsed = parse_vector_path(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, path);
    // Comparing doubles cannot tell -0.0 from 0.0, so the written form is compared too.
    EXPECT_EQ(serialize_vector_path(*parsed), text);
  }
}

TEST(VectorPathText, ReadsLooseButValidText) {
  const struct {
    const char* name;
    std::string text;
    bool closed;
    bool linked;
    // The fill rule is kept in 16 bits and a larger number wraps instead of being refused: 65536
    // becomes 0.
    std::uint16_t fill_rule;
  } cases[] = {
      {"one line, spaces, tabs and CRLF", " \t\r\nv1 2 0 1 S 1 1 0 1 A 0 1 2 3 4 5 6 \r\n", true,
       false, 2},
      {"markers followed directly by numbers", "v1 0 0 1\nS0 1 0 1\nA1 1 2 3 4 5 6", false, true,
       0},
      {"non-zero flags mean true", "v1 65536 0 1\nS 7 1 0 1\nA -3 1 2 3 4 5 6", true, true, 0},
      {"signs and exponents", "v1 +1 -0 1\nS 1 +1 -0 1\nA 0 +1 2e0 3. .4 -5 6E-0", true, false, 1},
      {"whitespace before a number may be any C space", "v1\f0\v0 1\nS 1 1 0 1\nA 0\f1 2 3 4 5 6",
       true, false, 0},
      {"a NUL byte ends the text", "v1 0 0 1\nS 1 1 0 1\nA 0 1 2 3 4 5 6\0garbage"s, true, false,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<VectorPath> path = parse_vector_path(c.text);
    ASSERT_TRUE(path);
    // The sizes are asserted before indexing, because an expectation that only reports would go on
    // to read past the end.
    ASSERT_EQ(path->subpaths.size(), 1u);
    EXPECT_EQ(path->fill_rule, c.fill_rule);
    EXPECT_EQ(path->subpaths[0].closed, c.closed);
    ASSERT_EQ(path->subpaths[0].anchors.size(), 1u);
    EXPECT_EQ(path->subpaths[0].anchors[0].linked, c.linked);
    // The last number of an A record is out_y. It is 6 in each row, so a skipped or misread number
    // before it would tend to show here.
    EXPECT_EQ(path->subpaths[0].anchors[0].out_y, 6.0);
  }
  // The NUL ends the text, so the word after it is not seen. Without the NUL it would be trailing
  // text, which the next test shows being refused.
  EXPECT_EQ(parse_vector_path("v1 0 0 0\0 junk"s), VectorPath{});
}

TEST(VectorPathText, EveryFaultGivesTheEmptyResult) {
  // A complete knot record, so that a row built with it fails for its one stated fault and not for
  // a missing knot.
  const std::string knot = "\nA 0 1 2 3 4 5 6";
  const struct {
    const char* name;
    // The counts of 10^15 must be refused against such short texts; reserving memory for them
    // first would fail. The form feed rows mark a limit: that character may stand before a number,
    // as the test above shows, but not before an S or A marker.
    std::string text;
  } cases[] = {
      {"empty text", ""},
      {"second character not 1", "v2 0 0 0"},
      {"space inside the version", "v 1 0 0 0"},
      {"missing subpath count", "v1 0 0"},
      {"negative subpath count", "v1 0 0 -1"},
      {"a subpath announced but missing", "v1 0 0 1"},
      {"10^15 subpaths announced", "v1 0 0 1000000000000000\nS 1 1 0 0"},
      {"a count past 64 bits", "v1 0 0 99999999999999999999999 S 1 1 0 0"},
      {"operation 4", "v1 0 0 1\nS 1 4 0 1" + knot},
      {"operation -1", "v1 0 0 1\nS 1 -1 0 1" + knot},
      {"negative knot count", "v1 0 0 1\nS 1 1 0 -1"},
      {"10^15 knots announced", "v1 0 0 1\nS 1 1 0 1000000000000000" + knot},
      {"a knot with six numbers", "v1 0 0 1\nS 1 1 0 1\nA 0 1 2 3 4 5"},
      {"a form feed before S", "v1 0 0 1\n\fS 1 1 0 1" + knot},
      {"a form feed before A", "v1 0 0 1\nS 1 1 0 1\n\fA 0 1 2 3 4 5 6"},
      {"a trailing letter", "v1 0 0 1\nS 1 1 0 1" + knot + " x"},
      {"a second knot line too many", "v1 0 0 1\nS 1 1 0 1" + knot + knot},
      {"an infinite coordinate", "v1 0 0 1\nS 1 1 0 1\nA 0 1 2 inf 4 5 6"},
      {"a NaN coordinate", "v1 0 0 1\nS 1 1 0 1\nA 0 nan 2 3 4 5 6"},
      {"an overflowing coordinate", "v1 0 0 1\nS 1 1 0 1\nA 0 1e999 2 3 4 5 6"},
      {"a letter where a number belongs", "v1 0 0 1\nS 1 1 0 1\nA 0 1 2 3 4 5 x6"},
      {"a NUL byte before the last knot", "v1 0 0 1\nS 1 1 0 1\nA 0 1 2\0 3 4 5 6"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This looks at the optional itself: "v1 0 0 0" is a valid empty path and would count as
    // parsed.
    EXPECT_FALSE(parse_vector_path(c.text));
  }
}

}  // namespace
}  // namespace kestro
