// Tests of the Curves preset reader and writer.
#include "psd/adjustments/curves_preset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestro::acv {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Points = std::vector<CurveControlPoint>;

// Big-endian 16-bit values, the unit of almost every preset field.
Bytes words(std::initializer_list<unsigned> values) {
  Bytes out;
  for (unsigned value : values) {
    // The high byte goes first, and the cast below keeps just the low eight bits: 256 becomes 1,
    // 0.
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
  }
  return out;
}

// Takes the left side by value, so a chain of + can build a preset piece by piece without changing
// the shared constants.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A point count of 2, then output and input of each point: (0, 0) and (255, 255). That makes ten
// bytes.
const Bytes kIdentityRecord = words({2, 0, 0, 255, 255});
const Bytes kCrvTag{'C', 'r', 'v', ' '};

// Returns the message of the reader's error, or an empty string when the input is accepted. Any
// other exception type passes through and fails the test.
std::string read_error(const Bytes& bytes) {
  try {
    read(bytes);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(CurvesPreset, WritesDefaultCurvesAsFiveIdentityRecords) {
  // The header is version 4 and a count of five curves. With five records of ten bytes the preset
  // is 54 bytes long.
  Bytes expected = words({4, 5});
  for (int i = 0; i < 5; ++i) {
    expected = expected + kIdentityRecord;
  }
  const Bytes bytes = write(CurvesAdjustment{});
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.size(), 54U);
  EXPECT_EQ(read(bytes), CurvesAdjustment{});
}

TEST(CurvesPreset, RoundTripsCurvesOfEveryLength) {
  CurvesAdjustment curves;
  curves.composite = {{0, 10}, {128, 200}, {255, 240}};
  curves.red = {{30, 0}, {200, 255}};
  curves.green.clear();
  // Nineteen points is the most a curve may have. The inputs rise in steps of 13 to 234 while the
  // outputs fall from 255 to 21.
  for (int i = 0; i < 19; ++i) {
    curves.green.push_back({i * 13, 255 - i * 13});
  }
  curves.blue = {{1, 255}, {2, 0}};
  const Bytes bytes = write(curves);
  // The header, then two bytes for each curve's count and four for each point: 3 points take 14
  // bytes and 19 take 78. The last 10 are the fifth record, for which the settings have no curve.
  EXPECT_EQ(bytes.size(), 4U + 14U + 10U + 78U + 10U + 10U);
  EXPECT_EQ(read(bytes), curves);
}

TEST(CurvesPreset, ReadsEveryAcceptedForm) {
  const Points lifted{{0, 40}, {255, 200}};
  // The same two points as above in file order, with the output ahead of the input.
  const Bytes lifted_record = words({2, 40, 0, 200, 255});
  struct Case {
    const char* name;
    Bytes bytes;
    CurvesAdjustment expected;
  };
  // Expected values start from the defaults, because a channel absent from the preset keeps its
  // identity curve.
  CurvesAdjustment composite_only;
  composite_only.composite = lifted;
  CurvesAdjustment green_only;
  green_only.green = lifted;
  // Bitmap 0x0006 supplies red and green. The extra block then replaces green through index 2,
  // while its entry for index 18 is read and dropped.
  CurvesAdjustment red_then_replaced;
  red_then_replaced.red = {{0, 0}, {100, 255}};
  red_then_replaced.green = lifted;
  CurvesAdjustment open_ended;  // stored exactly as read: no completion to 0 and 255
  open_ended.composite = {{10, 20}, {30, 40}};
  // Version 1 does not say whether its bitmap has 16 or 32 bits, so the reader has to find the
  // width that fits. Taken as 32 bits, the 16-bit case would give 0x00010002 and then a point
  // count of 40, which is not valid.
  const Case cases[] = {
      {"version 4 with one curve", words({4, 1}) + lifted_record, composite_only},
      {"version 4 with three padding bytes", words({4, 1}) + lifted_record + Bytes{0, 0, 0},
       composite_only},
      {"version 4 curves past the fourth are checked, then dropped",
       words({4, 5}) + lifted_record + kIdentityRecord + kIdentityRecord + kIdentityRecord +
           words({2, 9, 1, 8, 2}),
       composite_only},
      {"version 4 stores points as read", words({4, 1, 2, 20, 10, 40, 30}), open_ended},
      {"version 1, 16-bit bitmap", words({1, 0x0001}) + lifted_record, composite_only},
      {"version 1, 32-bit bitmap", words({1, 0, 0x0001}) + lifted_record, composite_only},
      {"version 1, bitmap 0 with extra green curve",
       words({1, 0, 0}) + kCrvTag + words({4, 0, 1, 2}) + lifted_record, green_only},
      {"version 1, extra curve replaces a bitmap curve, high index ignored",
       words({1, 0, 0x0006}) + words({2, 0, 0, 255, 100}) + words({2, 0, 0, 255, 255}) +
           kCrvTag + words({4, 0, 2, 2}) + lifted_record + words({18}) + kIdentityRecord +
           Bytes{0, 0},
       red_then_replaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Turns an unexpected exception into a failure of this case alone, so the remaining cases
    // still run.
    try {
      EXPECT_EQ(read(c.bytes), c.expected);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
  }
}

TEST(CurvesPreset, RejectsMalformedInputWithItsMessage) {
  const char* const kTrailing = "Curves preset has trailing data";
  // Version 1 input that fits neither bitmap width gets this one message, whatever the detail,
  // whereas version 4 errors name the exact rule.
  const char* const kMalformedV1 = "Curves preset has malformed version-1 data";
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  // Many cases sit just past a limit: 4097 bytes, 20 curves, 1 or 20 points, the value 256, and
  // four zero bytes of padding where three are accepted. Version 1 takes padding only after an
  // extra block.
  const Case cases[] = {
      {"4097 bytes", Bytes(4097, 0), "Curves preset is too large"},
      {"one byte", Bytes{0}, "Unexpected end of PSD data"},
      {"truncated record", words({4, 1, 2, 0, 0}), "Unexpected end of PSD data"},
      {"version 2", words({2, 1}) + kIdentityRecord, "Unsupported Curves preset version"},
      {"curve count 0", words({4, 0}), "Curves preset has an invalid curve count"},
      {"curve count 20", words({4, 20}), "Curves preset has an invalid curve count"},
      {"one point", words({4, 1, 1, 0, 0}), "Curves preset has an invalid point count"},
      {"twenty points", words({4, 1, 20}) + Bytes(80, 0),
       "Curves preset has an invalid point count"},
      {"output 256", words({4, 1, 2, 0, 0, 256, 255}),
       "Curves preset point values must be between 0 and 255"},
      {"input 256", words({4, 1, 2, 0, 0, 255, 256}),
       "Curves preset point values must be between 0 and 255"},
      {"inputs 0, 128, 128", words({4, 1, 3, 0, 0, 9, 128, 10, 128}),
       "Curves preset inputs must be strictly increasing"},
      {"one byte 01 after the curves", words({4, 1}) + kIdentityRecord + Bytes{1}, kTrailing},
      {"four zero bytes after the curves", words({4, 1}) + kIdentityRecord + Bytes(4, 0),
       kTrailing},
      {"version 1 fitting neither bitmap", words({1, 0x0001}) + words({1, 0, 0}), kMalformedV1},
      {"version 1 with an empty bitmap", words({1, 0}), kMalformedV1},
      {"version 1 with padding but no extra block",
       words({1, 0x0001}) + kIdentityRecord + Bytes{0}, kMalformedV1},
      {"version 1 extra block of version 3",
       words({1, 0, 0}) + kCrvTag + words({3, 0, 1, 2}) + kIdentityRecord, kMalformedV1},
      {"version 1 extra block of 20 entries", words({1, 0, 0}) + kCrvTag + words({4, 0, 20}),
       kMalformedV1},
      {"version 1 duplicate channel index",
       words({1, 0, 0}) + kCrvTag + words({4, 0, 2, 1}) + kIdentityRecord + words({1}) +
           kIdentityRecord,
       kMalformedV1},
      {"version 1 channel index 19",
       words({1, 0, 0}) + kCrvTag + words({4, 0, 1, 19}) + kIdentityRecord, kMalformedV1},
      {"version 1 wrong tag", words({1, 0, 0}) + Bytes{'C', 'r', 'v', 'x'} + words({4, 0, 0}),
       kMalformedV1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An input accepted by mistake gives an empty string, which matches none of the messages.
    EXPECT_EQ(read_error(c.bytes), c.message);
  }
}

TEST(CurvesPreset, WriteRejectsCurvesItCannotStore) {
  struct Case {
    const char* name;
    Points points;
    const char* message;
  };
  // One point over the limit but otherwise valid, with rising inputs within range, so only the
  // count can be the reason for refusal.
  Points twenty;
  for (int i = 0; i < 20; ++i) {
    twenty.push_back({i, i});
  }
  const Case cases[] = {
      {"one point", {{0, 0}}, "Curves preset has an invalid point count"},
      {"twenty points", twenty, "Curves preset has an invalid point count"},
      {"input -1", {{-1, 0}, {255, 255}}, "Curves preset point values must be between 0 and 255"},
      {"output 256", {{0, 0}, {255, 256}},
       "Curves preset point values must be between 0 and 255"},
      {"falling inputs", {{0, 0}, {128, 1}, {128, 2}},
       "Curves preset inputs must be strictly increasing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CurvesAdjustment curves;
    // The other curves stay valid, so the error shows that the check reaches the blue curve and
    // does not stop at the composite.
    curves.blue = c.points;
    try {
      write(curves);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// Random and mutated inputs: nothing but the reader's own errors may come out, and
// whatever it accepts must write and read back unchanged.
TEST(CurvesPreset, SurvivesRandomInput) {
  // The fixed seed lets a failure be repeated with the same build.
  std::mt19937 random(20240611);
  const Bytes valid_v4 = write(CurvesAdjustment{});
  // Bitmap 0x0003 announces composite and red, and the extra block adds green as index 2, so
  // changed bytes can hit both parts of the version 1 form.
  const Bytes valid_v1 = words({1, 0, 0x0003}) + kIdentityRecord + kIdentityRecord + kCrvTag +
                         words({4, 0, 1, 2}) + kIdentityRecord;
  int accepted = 0;
  for (int iteration = 0; iteration < 20000; ++iteration) {
    Bytes bytes;
    switch (iteration % 3) {
      case 0: {
        // At most 4096 bytes, so the size limit never turns these inputs away.
        bytes.resize(random() % 4097);
        for (auto& b : bytes) {
          // About three bytes in four are 0, 1 or 2, which keeps counts and indexes small enough
          // to be plausible.
          b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : random() % 3);
        }
        if (bytes.size() >= 2) {
          // Sets the version to 4 or 1, so the reader gets past its version check.
          bytes[0] = 0;
          bytes[1] = (random() & 1) ? 4 : 1;
        }
        break;
      }
      default: {
        bytes = iteration % 3 == 1 ? valid_v4 : valid_v1;
        // Overwrites one to three bytes, two times in three with a value from 0 to 3, so that many
        // inputs stay close to valid.
        const int flips = 1 + static_cast<int>(random() % 3);
        for (int f = 0; f < flips; ++f) {
          bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random() % 3 ? random() % 4
                                                                                  : random());
        }
        // Changes the length by up to two bytes either way. Growth adds zeros, which also tries
        // the padding rules.
        bytes.resize(bytes.size() - random() % 3 + random() % 3);
      }
    }
    try {
      const CurvesAdjustment curves = read(bytes);
      ++accepted;
      EXPECT_EQ(read(write(curves)), curves);
    } catch (const std::runtime_error&) {
    }
  }
  // If every input were refused, the round trip above would never have been checked.
  EXPECT_GT(accepted, 0);
}

// Gives each test an empty directory. The process id in its name keeps test programs running at
// the same time apart, and clearing it first removes what an interrupted run left behind.
class CurvesPresetFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kestro-acv-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the action and returns the message of its runtime_error, or an empty string if it
  // finished without one.
  static std::string error_of(const auto& action) {
    try {
      action();
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "";
  }

  void put(const fs::path& path, const Bytes& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before a test reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path dir_;
};

TEST_F(CurvesPresetFile, WritesAndReadsBackReplacingOnlyOnSuccess) {
  const fs::path path = dir_ / "preset.acv";
  CurvesAdjustment curves;
  curves.composite = {{0, 0}, {64, 100}, {255, 255}};
  write_file(path, curves);
  EXPECT_EQ(read_file(path), curves);

  CurvesAdjustment invalid;
  invalid.red = {{0, 0}};
  // The curve is invalid, so the write must fail and leave the earlier preset readable with its
  // old content.
  EXPECT_EQ(error_of([&] { write_file(path, invalid); }),
            "Curves preset has an invalid point count");
  EXPECT_EQ(read_file(path), curves);
  // The writer does not create missing directories; the system's reason is appended to its
  // message.
  EXPECT_EQ(error_of([&] { write_file(dir_ / "missing" / "x.acv", curves); }),
            "Could not open Curves preset for writing: No such file or directory");
  // Only preset.acv may remain: neither the successful write nor the failed ones leave a temporary
  // file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(CurvesPresetFile, ReadFileReportsUnusableFiles) {
  put(dir_ / "empty.acv", {});
  put(dir_ / "large.acv", Bytes(4097, 0));
  // The header and one record take 14 bytes, and zeros fill the file to exactly 4096.
  put(dir_ / "limit.acv", words({4, 1}) + kIdentityRecord + Bytes(4096 - 14, 0));
  EXPECT_EQ(error_of([&] { read_file(dir_ / "none.acv"); }), "Could not open Curves preset");
  EXPECT_EQ(error_of([&] { read_file(dir_ / "empty.acv"); }), "Unexpected end of PSD data");
  EXPECT_EQ(error_of([&] { read_file(dir_ / "large.acv"); }), "Curves preset is too large");
  // 4096 bytes pass the size check and fail only on their content.
  EXPECT_EQ(error_of([&] { read_file(dir_ / "limit.acv"); }), "Curves preset has trailing data");
}

}  // namespace
}  // namespace kestro::acv
