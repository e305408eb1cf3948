// Tests of the check that a JPEG file holds the compressed data of the rows a conversion read.
#include "jpeg_data_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "damaged_sources.h"
#include "image_fixture.h"

namespace dazo::image {
namespace {

// The bytes of a JPEG file with restart markers, less its second, third and fourth restart
// intervals: after the first interval the decoder meets the fourth restart marker where it
// expects the first, a marker too far ahead to tell how much data is missing.
std::string without_restart_intervals(const std::string& bytes) {
  std::vector<std::size_t> markers;
  for (std::size_t at = bytes.find("\xff\xda"); at + 1 < bytes.size() && markers.size() < 4; ++at) {
    const auto code = static_cast<unsigned char>(bytes[at + 1]);
    if (static_cast<unsigned char>(bytes[at]) == 0xff && code >= 0xd0 && code <= 0xd7) markers.push_back(at);
  }
  if (markers.size() < 4) {
    ADD_FAILURE() << "fewer than four restart markers";
    return bytes;
  }
  return bytes.substr(0, markers[0]) + bytes.substr(markers[3]);
}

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
  // A restart interval of ten blocks: one row of blocks or less.
  test::write_image(dir.file("restarts.jpg[restart_interval=10]"), 160, 120, 3, test::noise);
  const std::string restarts = test::file_bytes(dir.file("restarts.jpg"));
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
      // The file ends where its last scan would begin: its earlier scans are whole, and libjpeg
      // meets only the file's end.
      {"progressive, cut before its last scan, first rows",
       file("p-cut.jpg", progressive.substr(0, progressive.rfind("\xff\xda"))), 16, true},
      {"restart intervals, whole", dir.file("restarts.jpg"), 120, false},
      {"restart intervals, three missing, rows after them", file("r.jpg", without_restart_intervals(restarts)), 48,
       true},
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
