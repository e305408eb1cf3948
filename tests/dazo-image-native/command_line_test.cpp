// Tests of dazo-image-native-cli, run as a process over a table of argument lists.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "damaged_sources.h"
#include "image_fixture.h"

extern char** environ;

namespace dazo::image {
namespace {

const std::filesystem::path kProgramFolder = std::filesystem::path(DAZO_BINARY_DIR) / "dazo-image-native";

constexpr char kUsage[] =
    "Usage:\n"
    "  dazo-image-native-cli crop <input> <output> <left> <top> <width> <height> [shape] [clip] [format] [quality] "
    "[dpi] [backgroundHex]\n"
    "  dazo-image-native-cli resize <input> <output> <targetWidth> <targetHeight> [format] [quality] [dpi] "
    "[backgroundHex]\n"
    "  dazo-image-native-cli crop-resize <input> <output> <left> <top> <width> <height> <targetWidth> <targetHeight> "
    "[shape] [clip] [format] [quality] [dpi] [backgroundHex]\n"
    "  dazo-image-native-cli convert <input> <output> [format] [quality] [dpi] [backgroundHex]\n"
    "  dazo-image-native-cli render-crop <input> <output> <width> <height> <a> <b> <c> <d> <dx> <dy> [shape] [clip] "
    "[format] [quality] [dpi] [backgroundHex]\n";

struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs program with args, standard output and error captured in files of dir; extra_env
// ("NAME=value") is added to this process's environment.
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const test::TempDir& dir, const std::vector<std::string>& extra_env = {}) {
  const std::string out_file = dir.file("stdout.txt");
  const std::string err_file = dir.file("stderr.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  ProgramRun run;
  pid_t pid = 0;
  std::vector<std::string> variables = extra_env;
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  for (char** variable = environ; *variable != nullptr; ++variable) envp.push_back(*variable);
  envp.push_back(nullptr);
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0) << program;
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_file(out_file);
  run.err = read_file(err_file);
  return run;
}

class CliProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    test::start_library();
    source_ = dir_.file("in.png");
    test::write_image(source_, 200, 100, 4, [](int x, int y, int band) {
      return band == 3 ? std::uint8_t{255} : test::gradient(x, y, band);
    });
  }

  test::TempDir dir_;
  std::string source_;
};

TEST_F(CliProgram, ArgumentListsGiveTheirExitCodeAndText) {
  const std::string in = source_;
  const std::string missing = dir_.file("missing.png");
  const std::string copy = dir_.file("copy.png");
  std::filesystem::copy_file(in, copy);
  const auto out = [&](const char* name) { return dir_.file(name); };
  // A progressive JPEG whose end marker follows its first scan: well formed, it converts.
  test::write_image(dir_.file("progressive.jpg[interlace]"), 200, 100, 3, test::noise);
  const std::string progressive = test::file_bytes(dir_.file("progressive.jpg"));
  const std::string coarse = dir_.file("coarse.jpg");
  std::ofstream(coarse, std::ios::binary)
      << progressive.substr(0, progressive.find("\xff\xda", progressive.find("\xff\xda") + 2)) + "\xff\xd9";
  // A TIFF directory without the image's size, which libvips' loaders refuse in several lines.
  const std::string sizeless = dir_.file("sizeless.tif");
  std::ofstream(sizeless, std::ios::binary) << std::string("II*\0\x08\0\0\0\x01\0\x03\x01\x03\0\x01\0\0\0\x01\0\0\0\0\0\0\0", 26);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;        // exact, or a prefix when it ends with "in "
    std::string err;        // exact, or (when usage is false) a prefix
    bool usage;             // the usage text follows err
    int width;              // of the written file, 0 when none is checked
    int height;
    int bands;
  };
  const std::string invalid = "invalid arguments: ";
  const Case cases[] = {
      {"no arguments", {}, 2, "", "", true, 0, 0, 0},
      {"too few", {"convert", in}, 2, "", "", true, 0, 0, 0},
      {"unknown command", {"Convert", in, out("a.png")}, 2, "", "", true, 0, 0, 0},
      {"crop with three numbers", {"crop", in, out("a.png"), "1", "2", "3"}, 2, "", "", true, 0, 0, 0},
      {"convert to webp", {"convert", in, out("a.webp")}, 0, "ok 200x100 in ", "", false, 200, 100, 3},
      {"crop to an oval png", {"crop", in, out("oval.png"), "10", "10", "100", "50", "oval", "1", "png", "0.9", "300",
                               "#00FF00"}, 0, "ok 100x50 in ", "", false, 100, 50, 4},
      {"shape without clip", {"crop", in, out("noclip.png"), "10", "10", "100", "50", "oval"}, 0, "ok 100x50 in ", "",
       false, 100, 50, 4},
      {"shape after resize", {"resize", in, out("star.png"), "100", "0", "star", "1"}, 0, "ok 100x50 in ", "", false,
       100, 50, 4},
      {"crop-resize", {"crop-resize", in, out("cr.jpg"), "0", "0", "100", "100", "50", "0"}, 0, "ok 50x50 in ", "",
       false, 50, 50, 3},
      {"render-crop", {"render-crop", in, out("rc.webp"), "50", "40", "1", "0", "0", "1", "-5", "-5.5"}, 0,
       "ok 50x40 in ", "", false, 50, 40, 3},
      {"upper-case suffix is auto", {"convert", in, out("upper.JPG")}, 0, "ok 200x100 in ", "", false, 200, 100, 3},
      {"colour without hash", {"convert", in, out("nohash.jpg"), "jpg", "80", "0", "00ff00"}, 0, "ok 200x100 in ", "",
       false, 200, 100, 3},
      {"word after shape read as clip", {"convert", in, out("b.png"), "oval", "png"}, 2, "",
       invalid + "invalid integer: png\n", true, 0, 0, 0},
      {"upper-case format word", {"convert", in, out("b.png"), "JPEG"}, 2, "",
       invalid + "invalid output format: JPEG\n", true, 0, 0, 0},
      {"integer with letters", {"crop", in, out("b.png"), "12abc", "0", "1", "1"}, 2, "",
       invalid + "invalid integer: 12abc\n", true, 0, 0, 0},
      {"integer too large", {"crop", in, out("b.png"), "3000000000", "0", "1", "1"}, 2, "",
       invalid + "invalid integer: 3000000000\n", true, 0, 0, 0},
      {"empty integer", {"resize", in, out("b.png"), "", "1"}, 2, "", invalid + "invalid integer: \n", true, 0, 0, 0},
      {"nan quality", {"convert", in, out("b.jpg"), "jpg", "nan"}, 2, "", invalid + "invalid number: nan\n", true, 0,
       0, 0},
      {"overflowing quality", {"convert", in, out("b.jpg"), "jpg", "1e999"}, 2, "",
       invalid + "invalid number: 1e999\n", true, 0, 0, 0},
      {"bad transform", {"render-crop", in, out("b.png"), "5", "5", "1", "0", "0", "1", "0", "inf"}, 2, "",
       invalid + "invalid number: inf\n", true, 0, 0, 0},
      {"bad colour", {"convert", in, out("b.jpg"), "jpg", "80", "0", "#12345G"}, 2, "",
       invalid + "invalid background color: 12345G\n", true, 0, 0, 0},
      {"short colour", {"convert", in, out("b.jpg"), "jpg", "80", "0", "##00ff0"}, 2, "",
       invalid + "invalid background color: #00ff0\n", true, 0, 0, 0},
      {"output is the input", {"resize", copy, copy, "100", "0"}, 0, "ok 100x50 in ", "", false, 100, 50, 4},
      {"progressive JPEG closed after a scan", {"convert", coarse, out("coarse.png")}, 0, "ok 200x100 in ", "", false,
       200, 100, 3},
      {"missing input", {"convert", missing, out("c.png")}, 3, "", "process failed: cannot read " + missing + ": ",
       false, 0, 0, 0},
      {"TIFF without its size", {"convert", sizeless, out("c.png")}, 3, "",
       "process failed: cannot read " + sizeless + ": ", false, 0, 0, 0},
      {"unknown suffix", {"convert", in, out("c.xyz")}, 3, "",
       "process failed: " + out("c.xyz") + ": the name's suffix names no image type\n", false, 0, 0, 0},
      {"empty input", {"convert", "", out("c.png")}, 1, "",
       "process failed: source_path and output_path cannot be empty\n", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramRun run = run_program(kProgramFolder / "dazo-image-native-cli", c.args, dir_);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (c.out.ends_with(" in ")) {
      EXPECT_TRUE(run.out.starts_with(c.out) && run.out.ends_with("ms\n")) << run.out;
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    if (c.usage) {
      EXPECT_EQ(run.err, c.err + kUsage);
    } else if (c.exit_code == 0) {
      EXPECT_EQ(run.err, "");
    } else {
      // One line, whatever libvips said.
      EXPECT_TRUE(run.err.starts_with(c.err) && run.err.find('\n') == run.err.size() - 1) << run.err;
    }
    if (c.width > 0) {
      const test::DecodedImage image = test::read_image(c.args[2]);
      EXPECT_EQ(image.width, c.width);
      EXPECT_EQ(image.height, c.height);
      EXPECT_EQ(image.bands, c.bands);
    }
  }
}

// The README's avatar crop on an image narrower than its rectangle, JPEG, PNG and WebP files
// whose image data falls short (cut, ending too soon before a well-formed end, declaring twice
// their rows), files cut inside their signatures or headers, files of every type with a length
// or offset pointing past their end, and sources of 0 and 1 bytes: each fails with code 3, one
// line on standard error and nothing else from libvips, and leaves the existing output as it
// was. A crop ending in the missing rows of a cut JPEG, which gave libvips' text or the
// program's on different runs, gives one text on each run.
TEST_F(CliProgram, FailuresLeaveTheOutputAsItWas) {
  const std::string output = dir_.file("avatar.png");
  test::write_image(output, 5, 5, 3);
  const std::string before = test::file_bytes(output);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string error;  // all of standard error
    int runs;
  };
  std::vector<Case> cases = {
      {"crop beside the image", {"crop", source_, output, "800", "300", "1200", "1200", "oval", "1"},
       "process failed: cannot crop " + source_ +
           ": the crop rectangle (left 800, top 300, 1200 x 1200) lies outside the 200 x 100 image\n",
       1},
  };
  // One file of each type and kind of damage (the library's tests cover every pair).
  using test::Damage;
  const std::tuple<const char*, Damage, std::vector<std::string>, int> damaged_files[] = {
      {"cut.jpg", Damage::kCut, {"crop", "0", "0", "400", "250"}, 4},
      {"ends-too-soon.jpg", Damage::kEndTooSoon, {"convert"}, 1},
      {"taller.png", Damage::kTaller, {"convert"}, 1},
      {"cut.webp", Damage::kCut, {"convert"}, 1},
  };
  for (const auto& [name, damage, command, runs] : damaged_files) {
    const std::string file = dir_.file(name);
    const std::string whole = dir_.file("whole" + std::filesystem::path(name).extension().string());
    test::write_image(whole, 400, 300, 3, test::noise);
    std::ofstream(file, std::ios::binary) << test::damaged(test::file_bytes(whole), damage);
    std::vector<std::string> args{command.front(), file, output};
    args.insert(args.end(), command.begin() + 1, command.end());
    cases.push_back({file, args,
                     "process failed: cannot read " + file + ": its image data is incomplete (truncated or damaged)\n",
                     runs});
  }
  // Files cut inside their signatures and headers, where libvips' loaders gave their own words.
  struct Cut {
    const char* name;
    const char* whole;  // written by libvips from a 400 x 300 picture
    std::size_t size;   // 0: where the JPEG's start-of-scan header is half written
  };
  const Cut cuts[] = {
      {"jpeg-start-of-image-only.jpg", "whole.jpg", 2},
      {"jpeg-in-its-tables.jpg", "whole.jpg", 300},
      {"jpeg-in-its-scan-header.jpg", "whole.jpg", 0},
      {"png-in-its-signature.png", "whole.png", 4},
      {"png-in-its-header-chunk.png", "whole.png", 20},
      {"png-after-its-header-chunk.png", "whole.png", 40},
      {"webp-in-its-riff-header.webp", "whole.webp", 8},
      {"gif-in-its-colour-table.gif", "whole.gif", 100},
      {"tiff-before-its-directory.tif", "whole.tif", 1000},
  };
  for (const Cut& cut : cuts) {
    const std::string whole = dir_.file(cut.whole);
    if (!std::filesystem::exists(whole)) test::write_image(whole, 400, 300, 3, test::noise);
    const std::string bytes = test::file_bytes(whole);
    const std::size_t size = cut.size > 0 ? cut.size : bytes.find("\xff\xda") + 6;
    const std::string file = dir_.file(cut.name);
    std::ofstream(file, std::ios::binary) << bytes.substr(0, size);
    cases.push_back({file, {"convert", file, output},
                     "process failed: cannot read " + file + ": its image data is incomplete (truncated or damaged)\n",
                     1});
  }
  // Lengths and offsets pointing past the end, before the pixels.
  const auto bytes_of = [](const char* bytes, std::size_t size) { return std::string(bytes, size); };
  const std::string png = test::file_bytes(dir_.file("whole.png"));
  const std::string webp = test::file_bytes(dir_.file("whole.webp"));
  const std::string tiff = test::file_bytes(dir_.file("whole.tif"));
  std::string webp_image_too_long = webp;
  const std::size_t image_chunk = webp.find("VP8 ");
  ASSERT_NE(image_chunk, std::string::npos);
  webp_image_too_long[image_chunk + 7] = '\x7f';
  std::string tiff_directory_past_end = tiff;
  tiff_directory_past_end.replace(4, 4, bytes_of("\0\0\0\x7f", 4));
  const std::pair<const char*, std::string> past_the_end[] = {
      {"jpeg-segment-past-end.jpg", bytes_of("\xff\xd8\xff\xe0\x40\0JFIF\0", 11)},
      {"png-chunk-past-end.png", png.substr(0, 33) + bytes_of("\0\x40\0\0tEXtComment\0", 16)},
      {"gif-block-past-end.gif", bytes_of("GIF89a\x01\0\x01\0\0\0\0\x2c\0\0\0\0\x01\0\x01\0\0\x02\xff\0", 26)},
      {"webp-image-chunk-past-end.webp", webp_image_too_long},
      {"tiff-directory-past-end.tif", tiff_directory_past_end},
  };
  for (const auto& [name, bytes] : past_the_end) {
    const std::string file = dir_.file(name);
    std::ofstream(file, std::ios::binary) << bytes;
    cases.push_back({file, {"convert", file, output},
                     "process failed: cannot read " + file + ": its image data is incomplete (truncated or damaged)\n",
                     1});
  }
  // Too short to be any image: libvips' words for the one byte, on one line.
  const std::string empty = dir_.file("empty.png");
  const std::string one_byte = dir_.file("one-byte.png");
  std::ofstream(empty, std::ios::binary) << "";
  std::ofstream(one_byte, std::ios::binary) << "\x89";
  cases.push_back({empty, {"convert", empty, output}, "process failed: cannot read " + empty + ": the file is empty\n", 1});
  cases.push_back({one_byte, {"convert", one_byte, output},
                   "process failed: cannot read " + one_byte + ": VipsForeignLoad: \"" + one_byte +
                       "\" is not a known file format\n",
                   1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int run_number = 0; run_number < c.runs; ++run_number) {
      const ProgramRun run = run_program(kProgramFolder / "dazo-image-native-cli", c.args, dir_);
      EXPECT_EQ(run.exit_code, 3);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, c.error);
      EXPECT_EQ(test::file_bytes(output), before);
    }
  }
}

// A PNG cut in a text chunk after its image data and a WebP cut in its EXIF chunk hold every
// pixel: both convert, quietly.
TEST_F(CliProgram, ASourceCutAfterItsLastPixelConverts) {
  test::write_image(dir_.file("whole.png"), 120, 80, 3, test::noise);
  test::write_image(dir_.file("whole.webp"), 120, 80, 3, test::noise);
  const std::string png = test::file_bytes(dir_.file("whole.png"));
  std::string png_text = png.substr(0, test::image_data_end(png));
  test::append_png_chunk(png_text, "tEXt", std::string("Comment\0", 8) + std::string(100, 'x'));
  const std::string webp = test::file_bytes(dir_.file("whole.webp"));
  const std::pair<std::string, std::string> sources[] = {
      {dir_.file("cut-in-text.png"), png_text.substr(0, png_text.size() - 50)},
      {dir_.file("cut-in-exif.webp"), webp.substr(0, webp.size() - 50)},
  };
  for (const auto& [source, bytes] : sources) {
    SCOPED_TRACE(source);
    ASSERT_GT(bytes.size(), test::image_data_end(bytes));
    std::ofstream(source, std::ios::binary) << bytes;
    const ProgramRun run =
        run_program(kProgramFolder / "dazo-image-native-cli", {"convert", source, dir_.file("out.jpg")}, dir_);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.starts_with("ok 120x80 in ") && run.out.ends_with("ms\n")) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

// Files libvips warns about although their image data is all there convert quietly; the
// warnings are GLib debug messages of the domain VIPS, shown when asked for.
TEST_F(CliProgram, LibvipsWarningsAreDebugMessages) {
  const std::string jpeg = dir_.file("stray-bytes.jpg");
  const std::string png = dir_.file("damaged-text.png");
  test::write_image(dir_.file("whole.jpg"), 100, 80, 3, test::noise);
  test::write_image(dir_.file("whole.png"), 100, 80, 3, test::noise);
  std::ofstream(jpeg, std::ios::binary) << test::with_harmless_damage(test::file_bytes(dir_.file("whole.jpg")));
  std::ofstream(png, std::ios::binary) << test::with_harmless_damage(test::file_bytes(dir_.file("whole.png")));
  for (const std::string& source : {jpeg, png}) {
    SCOPED_TRACE(source);
    const ProgramRun run =
        run_program(kProgramFolder / "dazo-image-native-cli", {"resize", source, dir_.file("out.webp"), "50", "0"}, dir_);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(run.out.starts_with("ok 50x40 in ")) << run.out;
    EXPECT_EQ(run.err, "");
  }
  const ProgramRun run = run_program(kProgramFolder / "dazo-image-native-cli",
                                     {"convert", jpeg, dir_.file("out.webp")}, dir_, {"G_MESSAGES_DEBUG=VIPS"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE((run.out + run.err).find("VIPS-DEBUG"), std::string::npos) << run.out << run.err;
  EXPECT_NE((run.out + run.err).find("extraneous bytes before marker"), std::string::npos) << run.out << run.err;
}

// As a host would run it: a render-crop or a turn of a small PNG declaring 30000 x 30000 pixels,
// and sources that are not files, fail at once with code 3 and leave the output as it was.
TEST_F(CliProgram, SourcesItCannotHoldOrReadAreRefused) {
  const std::string large = dir_.file("large.png");
  const std::string turned = dir_.file("turned.png");
  test::write_black_png(large, 30000, 30000);
  test::write_black_png(turned, 30000, 30000, false, 8);
  const std::string pipe = dir_.file("pipe.png");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string output = dir_.file("kept.webp");
  test::write_image(output, 5, 5, 3);
  const std::string before = test::file_bytes(output);
  const std::string too_large = "30000 x 30000 pixels is more than the 268435456 a conversion may hold in memory (";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"render-crop", large, output, "64", "48", "0.01", "0", "0", "0.01", "0", "0"},
       "cannot read " + large + ": " + too_large + "render-crop decodes its source whole)"},
      {{"resize", turned, output, "300", "0"},
       "cannot read " + turned + ": " + too_large + "a source turned by its orientation tag is decoded whole)"},
      {{"convert", "/dev/zero", output}, "cannot read /dev/zero: it is a device, not a regular file"},
      {{"resize", pipe, output, "30", "0"}, "cannot read " + pipe + ": it is a pipe, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const ProgramRun run = run_program(kProgramFolder / "dazo-image-native-cli", c.args, dir_);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "process failed: " + c.error + "\n");
    EXPECT_TRUE(test::file_bytes(output) == before) << "the output changed";
  }
  // Streamed, the large file still converts.
  const ProgramRun run =
      run_program(kProgramFolder / "dazo-image-native-cli", {"crop", large, output, "0", "0", "40", "30"}, dir_);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("ok 40x30 in ")) << run.out;
}

TEST_F(CliProgram, OptionsReachTheLibrary) {
  // Oval cut, flattened onto the background colour given as the last argument.
  const std::string flattened = dir_.file("green.jpg");
  ProgramRun run = run_program(kProgramFolder / "dazo-image-native-cli",
                        {"crop", source_, flattened, "0", "0", "100", "80", "oval", "1", "jpg", "95", "72", "#00FF00"},
                        dir_);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  test::DecodedImage image = test::read_image(flattened);
  EXPECT_NEAR(image.at(1, 1, 0), 0, 4);
  EXPECT_NEAR(image.at(1, 1, 1), 255, 4);
  EXPECT_NEAR(image.xres, 72 / 25.4, 1e-3);

  // A PNG keeps the cut as transparency; without clip there is no cut.
  const std::string cut = dir_.file("cut.png");
  run = run_program(kProgramFolder / "dazo-image-native-cli", {"crop", source_, cut, "0", "0", "100", "80", "oval", "1"},
                    dir_);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(test::read_image(cut).at(1, 1, 3), 0);
  run = run_program(kProgramFolder / "dazo-image-native-cli", {"crop", source_, cut, "0", "0", "100", "80", "oval"},
                    dir_);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(test::read_image(cut).at(1, 1, 3), 255);
}

// Every operation, and a source turned on its side by its orientation tag (decoded into memory
// rather than streamed), with libvips' disc threshold at 1 KiB: no file appears in TMPDIR while
// the program runs, though libvips would put any larger decoded image there.
TEST_F(CliProgram, NoTemporaryFileIsWritten) {
  const std::string rotated = dir_.file("rotated.jpg");
  test::write_image(rotated, 200, 100, 3, test::gradient, [](VipsImage* image) {
    vips_image_set_int(image, "orientation", 6);
  });
  const std::filesystem::path tmp = dir_.path() / "tmp";
  std::filesystem::create_directory(tmp);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, tmp.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  const auto out = [&](const char* name) { return dir_.file(name); };
  const std::vector<std::vector<std::string>> commands = {
      {"resize", source_, out("r.webp"), "50", "0"},
      {"crop", source_, out("c.jpg"), "10", "10", "100", "50"},
      {"convert", source_, out("v.tif")},
      {"crop-resize", source_, out("cr.png"), "0", "0", "100", "100", "50", "0", "oval", "1"},
      {"render-crop", source_, out("rc.png"), "80", "60", "0.5", "0.1", "-0.1", "0.5", "5", "5"},
      {"resize", rotated, out("upright.jpg"), "40", "0"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    const ProgramRun run = run_program(kProgramFolder / "dazo-image-native-cli", command, dir_,
                                       {"TMPDIR=" + tmp.string(), "VIPS_DISC_THRESHOLD=1k"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    char events[4096];
    EXPECT_LE(read(watch, events, sizeof events), 0) << "a file was created in TMPDIR";
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
  EXPECT_EQ(test::read_image(out("upright.jpg")).height, 80);
  close(watch);
}

TEST_F(CliProgram, StartsWhenCopiedBesideItsLibrary) {
  const std::filesystem::path copy = dir_.path() / "copied";
  std::filesystem::create_directory(copy);
  std::filesystem::copy_file(kProgramFolder / "dazo-image-native-cli", copy / "dazo-image-native-cli");
  // The library file and its versioned names, as links stay links.
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(kProgramFolder)) {
    if (entry.path().filename().string().starts_with("libdazo-image-native.so")) {
      std::filesystem::copy(entry.path(), copy / entry.path().filename(),
                            std::filesystem::copy_options::copy_symlinks);
    }
  }
  const ProgramRun run = run_program(copy / "dazo-image-native-cli", {"resize", source_, dir_.file("small.webp"), "20", "0"},
                              dir_);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("ok 20x10 in ")) << run.out;
}

}  // namespace
}  // namespace dazo::image
