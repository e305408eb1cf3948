// Tests of the check that a JPEG file holds the compressed data of the rows a conversion read.
#include "jpeg_data_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "damaged_sources.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

// Files made from one 160 x 120 picture; the damaged ones keep their first 3/5 of data or less,
// so their first 16 rows are whole. The verdicts are libjpeg's own: only data that ran out
// counts, not the stray bytes it also warns about.
TEST(JpegDataCheck, DataThatRunsOutBeforeTheRowsCounts) {
  test::start_library();
  const test::TempDir dir;
  const auto file = [&](const std::string& name, const std::string& bytes) {
    const std::string path = dir.file(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  test::write_image(dir.file("whole.jpg"), 160, 120, 3, test::noise);
  test::write_image(dir.file("progressive.jpg[interlace]"), 160, 120, 3, test::noise);
  test::write_image(dir.file("whole.png"), 160, 120, 3, test::noise);
  const std::string whole = test::file_bytes(dir.file("whole.jpg"));
  const std::string progressive = test::file_bytes(dir.file("progressive.jpg"));
  using test::Damage;
  using test::damaged;
  const std::string ends_too_soon = file("ends-too-soon.jpg", damaged(whole, Damage::kEndTooSoon));
  const std::string taller = file("taller.jpg", damaged(whole, Damage::kTaller));
  const std::string stray = file("stray.jpg", test::with_harmless_damage(whole));
  struct Case {
    const char* name;
    std::string path;
    std::int64_t rows;
    bool lost;
  };
  const Case cases[] = {
      {"whole file", dir.file("whole.jpg"), 120, false},
      {"whole file, more rows asked than it has", dir.file("whole.jpg"), 1000, false},
      {"no rows read", ends_too_soon, 0, false},
      {"data ending too soon, first rows", ends_too_soon, 16, false},
      {"data ending too soon, all rows", ends_too_soon, 120, true},
      {"taller than its data, the rows it holds", taller, 112, false},
      {"taller than its data, all rows", taller, 240, true},
      {"cut file, all rows", file("cut.jpg", damaged(whole, Damage::kCut)), 120, true},
      {"stray bytes before the scan", stray, 120, false},
      {"stray bytes and data ending too soon", file("both.jpg", damaged(test::with_harmless_damage(whole),
                                                                        Damage::kEndTooSoon)), 120, true},
      {"progressive, whole", dir.file("progressive.jpg"), 16, false},
      {"progressive ending too soon, first rows", file("p.jpg", damaged(progressive, Damage::kEndTooSoon)), 16, true},
      {"not a JPEG", dir.file("whole.png"), 120, true},
      {"missing file", dir.file("missing.jpg"), 120, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jpeg_data_lost(c.path, c.rows), c.lost);
  }
}

}  // namespace
}  // namespace dazo::image
