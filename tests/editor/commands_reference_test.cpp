// Keeps docs/editor-commands.md honest: its ops are the ones the snapshot advertises, and
// every example it shows does what the document says when sent to a fresh editor.
//
// The document's form: each op has a heading "### `name`" followed by a line
// "Built: yes|no · Listed: yes|no · Preview: yes|no · Route: dispatch|put_pixels|elsewhere"
// and its examples in fenced blocks: ```command (each line a JSON command for
// dazo_editor_dispatch) or ```pixels (each line a JSON command for dazo_editor_put_pixels).
// Every line but the last prepares the editor; the last is the example itself.
#include "editor/dazo_editor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "psd/corpus_failures.h"
#include "psd/psd_builder.h"

namespace {

constexpr int kCanvasWidth = 64;
constexpr int kCanvasHeight = 48;
// The image every pixels example hands over: 8 x 6 opaque mid grey.
constexpr int kImageWidth = 8;
constexpr int kImageHeight = 6;

struct Example {
  bool pixels = false;
  std::vector<std::string> lines;
  int line_number = 0;
};

struct DocumentedOp {
  std::string name;
  bool built = false;
  bool listed = false;
  bool preview = false;
  std::string route;
  std::vector<Example> examples;
};

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string read_document() {
  return read_text_file(std::string(DAZO_SOURCE_DIR) + "/docs/editor-commands.md");
}

// The string literals of a source file that hold anything but ASCII: the editor's texts for
// its users. A text that ends in "：" and an ASCII name (a member the code names itself) is
// cut after the "：".
std::vector<std::string> user_texts(const std::string& source) {
  std::vector<std::string> texts;
  for (std::size_t at = source.find('"'); at != std::string::npos;) {
    std::size_t end = at + 1;
    while (end < source.size() && source[end] != '"' && source[end] != '\n') {
      end += source[end] == '\\' ? 2 : 1;
    }
    if (end >= source.size()) break;
    std::string text = source.substr(at + 1, end - at - 1);
    if (source[end] == '"' &&
        std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c >= 0x80; })) {
      static const std::string kColon = "：";
      const std::size_t colon = text.rfind(kColon);
      if (colon != std::string::npos &&
          std::all_of(text.begin() + std::ptrdiff_t(colon + kColon.size()), text.end(),
                      [](char c) { return (unsigned char)c < 0x80; })) {
        text.resize(colon + kColon.size());
      }
      texts.push_back(text);
    }
    at = source.find('"', end + 1);
  }
  return texts;
}

// The string literals of a C++ source (comments, preprocessor lines and character literals
// skipped), escapes undone and literals that follow one another with only white space between
// joined, as the compiler joins them.
std::vector<std::string> string_literals(const std::string& source) {
  std::vector<std::string> literals;
  bool joinable = false;  // only white space since the last literal ended
  for (std::size_t at = 0; at < source.size();) {
    const char c = source[at];
    if (source.compare(at, 2, "//") == 0 || c == '#') {
      // Comments and preprocessor lines (the file names of includes).
      at = source.find('\n', at);
      joinable = false;
    } else if (source.compare(at, 2, "/*") == 0) {
      at = source.find("*/", at);
      at = at == std::string::npos ? at : at + 2;
      joinable = false;
    } else if (c == '\'' && at > 0 && std::isalnum((unsigned char)source[at - 1])) {
      ++at;  // a digit separator
    } else if (c == '\'') {
      const std::size_t close = source.find('\'', at + (source.compare(at, 2, "'\\") == 0 ? 3 : 1));
      at = close == std::string::npos ? close : close + 1;
      joinable = false;
    } else if (c == '"') {
      std::string text;
      for (++at; at < source.size() && source[at] != '"'; ++at) {
        if (source[at] == '\\') ++at;
        text += source[at];
      }
      ++at;
      if (joinable) {
        literals.back() += text;
      } else {
        literals.push_back(text);
      }
      joinable = true;
    } else {
      if (!std::isspace((unsigned char)c)) joinable = false;
      ++at;
    }
    if (at == std::string::npos) break;
  }
  return literals;
}

// The part of the Messages section that lists warnings: the editor's and the PSD reader's.
std::string warnings_tables(const std::string& document) {
  const std::size_t start = document.find("\nWarnings (the snapshot's");
  const std::size_t end = document.find("\nNames the editor gives");
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  return document.substr(start, end - start);
}

// A pattern for each row of the tables in `section`: its first cell's quoted pieces in their
// order, anything else in the cell (a count, a name) standing for one or more characters.
std::vector<std::regex> row_patterns(const std::string& section) {
  std::vector<std::regex> patterns;
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("| ") || line.starts_with("| text") || line.starts_with("|---")) continue;
    const std::string cell = line.substr(2, line.find(" | ", 2) - 2);
    std::string pattern;
    bool wildcard = false;
    for (std::size_t at = 0; at < cell.size(); ++at) {
      if (cell[at] != '"') {
        if (!std::isspace((unsigned char)cell[at]) && cell[at] != '+') wildcard = true;
        continue;
      }
      if (wildcard) pattern += ".+";
      wildcard = false;
      const std::size_t close = cell.find('"', at + 1);
      for (const char piece : cell.substr(at + 1, close - at - 1)) {
        if (std::string_view("^$\\.*+?()[]{}|").find(piece) != std::string_view::npos) pattern += '\\';
        pattern += piece;
      }
      at = close;
    }
    if (wildcard) pattern += ".+";
    patterns.emplace_back(pattern);
  }
  return patterns;
}

// "yes" or "no" after `label` in the summary line, else nothing.
std::optional<bool> yes_no(const std::string& line, const std::string& label) {
  const std::size_t at = line.find(label + ": ");
  if (at == std::string::npos) return std::nullopt;
  const std::string value = line.substr(at + label.size() + 2, 3);
  if (value == "yes") return true;
  if (value.starts_with("no")) return false;
  return std::nullopt;
}

// The ops of the document in their order; a malformed entry is reported as a failure.
std::vector<DocumentedOp> documented_ops() {
  static const std::string kHeading = "### `";
  static const std::string kRoute = " · Route: ";
  std::istringstream lines(read_document());
  std::vector<DocumentedOp> ops;
  Example* open_block = nullptr;
  bool expect_summary = false;
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (open_block != nullptr) {
      if (line.starts_with("```")) {
        open_block = nullptr;
      } else if (!line.empty()) {
        open_block->lines.push_back(line);
      }
    } else if (line.starts_with(kHeading) && line.ends_with("`") && line.size() > kHeading.size() + 1) {
      DocumentedOp op;
      op.name = line.substr(kHeading.size(), line.size() - kHeading.size() - 1);
      ops.push_back(op);
      expect_summary = true;
    } else if (expect_summary && !line.empty()) {
      expect_summary = false;
      const std::optional<bool> built = yes_no(line, "Built");
      const std::optional<bool> listed = yes_no(line, "Listed");
      const std::optional<bool> preview = yes_no(line, "Preview");
      const std::size_t route = line.find(kRoute);
      DocumentedOp& op = ops.back();
      if (route != std::string::npos) op.route = line.substr(route + kRoute.size());
      if (!line.starts_with("Built: ") || !built || !listed || !preview ||
          (op.route != "dispatch" && op.route != "put_pixels" && op.route != "elsewhere")) {
        ADD_FAILURE() << "line " << number << ": no summary line after the heading of " << op.name;
        continue;
      }
      op.built = *built;
      op.listed = *listed;
      op.preview = *preview;
    } else if ((line == "```command" || line == "```pixels") && !ops.empty()) {
      Example example;
      example.pixels = line == "```pixels";
      example.line_number = number;
      ops.back().examples.push_back(example);
      open_block = &ops.back().examples.back();
    }
  }
  return ops;
}

std::vector<std::string> capabilities_of_a_fresh_editor() {
  DazoEditor* editor = dazo_editor_create(kCanvasWidth, kCanvasHeight);
  char* text = dazo_editor_snapshot(editor);
  const nlohmann::json snapshot = nlohmann::json::parse(text);
  dazo_editor_free(text);
  dazo_editor_close(editor);
  return snapshot.at("capabilities").get<std::vector<std::string>>();
}

// Sends one line; 1 on success.
int send(DazoEditor* editor, const std::string& line, bool pixels) {
  if (!pixels) return dazo_editor_dispatch(editor, line.c_str());
  std::vector<std::uint8_t> image(std::size_t(kImageWidth) * kImageHeight * 4, 128);
  for (std::size_t i = 3; i < image.size(); i += 4) image[i] = 255;
  return dazo_editor_put_pixels(editor, line.c_str(), image.data(), kImageWidth, kImageHeight, kImageWidth * 4);
}

// A fresh editor with every line of the example but the last applied, or null.
DazoEditor* prepared_editor(const Example& example) {
  DazoEditor* editor = dazo_editor_create(kCanvasWidth, kCanvasHeight);
  for (std::size_t i = 0; i + 1 < example.lines.size(); ++i) {
    if (send(editor, example.lines[i], example.pixels) != 1) {
      ADD_FAILURE() << "preparing line " << example.lines[i] << " failed: " << dazo_editor_last_error();
      dazo_editor_close(editor);
      return nullptr;
    }
  }
  return editor;
}

std::string op_of(const std::string& line) {
  const nlohmann::json command = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  return command.is_object() && command.contains("op") && command["op"].is_string()
             ? command["op"].get<std::string>()
             : std::string();
}

TEST(CommandsReference, DocumentsExactlyTheAdvertisedOpsOnce) {
  const std::vector<DocumentedOp> ops = documented_ops();
  ASSERT_FALSE(ops.empty()) << "no ops found in docs/editor-commands.md";
  std::map<std::string, int> seen;
  std::set<std::string> listed;
  for (const DocumentedOp& op : ops) {
    EXPECT_EQ(++seen[op.name], 1) << op.name << " is documented twice";
    if (op.listed) listed.insert(op.name);
  }
  const std::vector<std::string> advertised = capabilities_of_a_fresh_editor();
  const std::set<std::string> capabilities(advertised.begin(), advertised.end());
  for (const std::string& name : capabilities) {
    EXPECT_TRUE(listed.contains(name)) << name << " is in \"capabilities\" but not documented as listed";
  }
  for (const std::string& name : listed) {
    EXPECT_TRUE(capabilities.contains(name)) << name << " is documented as listed but not in \"capabilities\"";
  }
  // An op the document calls unlisted is still one the editor answers (its examples show it).
  for (const DocumentedOp& op : ops) {
    if (!op.listed) {
      EXPECT_FALSE(op.examples.empty()) << op.name << " is unlisted and shows no example";
    }
  }
}

TEST(CommandsReference, EveryExampleDoesWhatTheDocumentSays) {
  for (const DocumentedOp& op : documented_ops()) {
    if (op.route != "elsewhere") {
      EXPECT_FALSE(op.examples.empty()) << op.name << " has no example";
    }
    for (const Example& example : op.examples) {
      SCOPED_TRACE(op.name + ", example at line " + std::to_string(example.line_number));
      ASSERT_FALSE(example.lines.empty());
      const std::string& last = example.lines.back();
      if (op.route != "elsewhere") {
        EXPECT_EQ(op_of(last), op.name) << "the example's last command is not a " << op.name;
        EXPECT_EQ(example.pixels, op.route == "put_pixels") << "the example goes by the wrong function";
      }
      DazoEditor* editor = prepared_editor(example);
      if (editor == nullptr) continue;
      const int result = send(editor, last, example.pixels);
      const std::string error = dazo_editor_last_error();
      dazo_editor_close(editor);
      if (op.route == "put_pixels") {
        // Sent without its image, a pixel command says which function takes it.
        DazoEditor* dispatched = prepared_editor(example);
        if (dispatched != nullptr) {
          EXPECT_EQ(dazo_editor_dispatch(dispatched, last.c_str()), 0);
          EXPECT_EQ(std::string(dazo_editor_last_error()),
                    "此命令需要随图像通过 dazo_editor_put_pixels 发送：" + op.name);
          dazo_editor_close(dispatched);
        }
      }
      if (op.built) {
        EXPECT_EQ(result, 1) << last << " failed: " << error;
      } else {
        // What an op without a handler answers, and only that.
        EXPECT_EQ(result, 0) << last << " succeeded, but the document says it is not built";
        EXPECT_EQ(error, (example.pixels ? "未实现的像素操作：" : "未实现的编辑命令：") + op.name);
      }
    }
  }
}

TEST(CommandsReference, PreviewsAnswerAsDocumented) {
  for (const DocumentedOp& op : documented_ops()) {
    if (op.route != "dispatch") {
      EXPECT_FALSE(op.preview) << op.name << ": only dispatched commands can be previewed";
      continue;
    }
    for (const Example& example : op.examples) {
      SCOPED_TRACE(op.name + ", example at line " + std::to_string(example.line_number));
      DazoEditor* editor = prepared_editor(example);
      if (editor == nullptr) continue;
      int width = 0, height = 0;
      std::size_t length = 0;
      std::uint8_t* pixels = dazo_editor_preview(editor, example.lines.back().c_str(), 32, &width, &height, &length);
      const std::string error = dazo_editor_last_error();
      dazo_editor_free(pixels);
      dazo_editor_close(editor);
      if (!op.preview) {
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(error, "此命令不支持临时预览：" + op.name);
      } else if (op.built) {
        EXPECT_NE(pixels, nullptr) << error;
      } else {
        EXPECT_EQ(error, "未实现的编辑命令：" + op.name);
      }
    }
  }
}

TEST(CommandsReference, MessagesAreGlossed) {
  const std::string document = read_document();
  const std::size_t start = document.find("\n## Messages\n");
  ASSERT_NE(start, std::string::npos) << "no Messages section";
  const std::string messages = document.substr(start);
  // Every row of its tables has a text and a gloss.
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("| \"") && !line.starts_with("| name")) continue;
    const std::size_t gloss = line.find(" | ", 2);
    ASSERT_NE(gloss, std::string::npos) << line;
    EXPECT_TRUE(line.size() > gloss + 5 && line.ends_with(" |")) << "no gloss: " << line;
  }
  // Every text of the editor's sources is in them.
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(DAZO_SOURCE_DIR) + "/engine/editor")) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".cpp") && !name.ends_with(".h")) continue;
    for (const std::string& text : user_texts(read_text_file(entry.path()))) {
      ++count;
      // A text begins a quoted cell, or follows the sentence it is joined to in the source.
      const bool glossed = messages.find("\"" + text) != std::string::npos ||
                           messages.find("。" + text) != std::string::npos;
      EXPECT_TRUE(glossed) << name << ": \"" << text << "\" has no gloss";
    }
  }
  EXPECT_GT(count, 100u);
}

// The PSD reader makes every warning text in one file; each string literal of it is a quoted
// piece of a row of the reader's table, whole, and no other file of engine/psd adds to a list
// of warnings.
TEST(CommandsReference, ReaderWarningsAreListed) {
  const std::string tables = warnings_tables(read_document());
  const std::size_t reader = tables.find("\nWarnings of the PSD reader");
  ASSERT_NE(reader, std::string::npos) << "no table of the PSD reader's warnings";
  const std::string listed = tables.substr(reader);
  const std::filesystem::path psd = std::filesystem::path(DAZO_SOURCE_DIR) / "engine/psd";
  const std::vector<std::string> literals = string_literals(read_text_file(psd / "document/read_warnings.cpp"));
  for (const std::string& text : literals) {
    EXPECT_NE(listed.find("\"" + text + "\""), std::string::npos) << "\"" << text << "\" is not in the table";
  }
  EXPECT_GT(literals.size(), 25u);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(psd)) {
    if (!entry.is_regular_file() || entry.path().filename() == "read_warnings.cpp") continue;
    const std::string source = read_text_file(entry.path());
    for (const char* access : {"warnings->", "warnings."}) {
      for (const char* append : {"push_back", "emplace_back", "insert", "assign", "append"}) {
        EXPECT_EQ(source.find(std::string(access) + append), std::string::npos)
            << entry.path() << " adds a warning of its own: make it in engine/psd/document/read_warnings.cpp";
      }
    }
  }
}

// Files that give one warning of each kind the corpus shows, opened as a host opens them:
// each warning of the snapshot matches a row of the warnings tables.
TEST(CommandsReference, SnapshotWarningsOfRealFilesAreListed) {
  const std::vector<std::regex> patterns = row_patterns(warnings_tables(read_document()));
  ASSERT_GT(patterns.size(), 30u);
  std::size_t count = 0;
  for (const char* file : {"psd-tools/layers/color-balance.psd", "ag-psd/read/smart-filter/src.psd",
                           "psd-tools/placedLayer.psd", "webtoon-psd/errors/layer-channel-compression-invalid.psd",
                           "psd-tools/colormodes/4x4_16bit_grayscale.psd", "psd-tools/32bit5x5.psd",
                           "psd-tools/colormodes/4x4_16bit_cmyk.psd", "psd-tools/colormodes/4x4_8bit_grayscale.psd",
                           "psd-tools/layers-minimal/smartobject-layer.psd",
                           "webtoon-psd/errors/layer-section-divider-invalid.psd", "psd-tools/layers/type-layer.psd"}) {
    SCOPED_TRACE(file);
    std::ifstream in(std::filesystem::path(DAZO_CORPUS_DIR) / file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
    char* text = dazo_editor_snapshot(editor);
    const nlohmann::json snapshot = nlohmann::json::parse(text);
    dazo_editor_free(text);
    dazo_editor_close(editor);
    for (const std::string& warning : snapshot.at("warnings").get<std::vector<std::string>>()) {
      ++count;
      EXPECT_TRUE(std::any_of(patterns.begin(), patterns.end(),
                              [&](const std::regex& row) { return std::regex_match(warning, row); }))
          << "\"" << warning << "\" matches no row of the warnings tables";
    }
  }
  EXPECT_GT(count, 15u);
}

// The table of the texts the PSD reader refuses a file with.
std::string refusals_table(const std::string& document) {
  const std::size_t start = document.find("\n### Files that do not open");
  const std::size_t end = document.find("\n## ", start == std::string::npos ? 0 : start);
  if (start == std::string::npos || end == std::string::npos) return "";
  return document.substr(start, end - start);
}

using kestro::psd::test::Bytes;

void put_be(Bytes& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(std::uint8_t(value >> (8 * i)));
}

// A "vmsk" block whose one shape zigzags across the canvas in `knots` corners, stored as
// subpaths of at most 65535 knots (the most a length record counts) that fill together.
Bytes zigzag_vector_mask(std::size_t knots) {
  constexpr std::size_t kRecord = 26;
  Bytes out;
  out.reserve(8 + (knots + knots / 65535 + 2) * kRecord);
  put_be(out, 3, 4);  // version
  put_be(out, 0, 4);  // flags
  const auto at = [&out](std::size_t offset, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[offset + std::size_t(i)] = std::uint8_t(value >> (8 * (bytes - 1 - i)));
  };
  // A zeroed record with its selector; its offset.
  const auto record = [&out, &at](std::uint16_t selector) {
    out.resize(out.size() + kRecord, 0);
    at(out.size() - kRecord, selector, 2);
    return out.size() - kRecord;
  };
  record(6);  // fill rule
  for (std::size_t done = 0; done < knots;) {
    const std::size_t count = std::min<std::size_t>(65535, knots - done);
    const std::size_t length = record(0);
    at(length + 2, count, 2);
    at(length + 4, done == 0 ? 1 : 0xFFFF, 2);  // combine; later subpaths: as the one before
    at(length + 6, done == 0 ? 1 : 0, 2);       // the first subpath of the shape
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t knot = record(2);
      // y then x, as fractions of the canvas in 8.24 fixed point: 0.1 and 0.9 in turn down,
      // 0.05 to 0.95 across. The three points of a corner coincide.
      const std::uint32_t y = i % 2 == 0 ? 0x0019999A : 0x00E66666;
      const auto x = std::uint32_t(0x000CCCCD + 0x00E66666ull * i / count);
      for (std::size_t point = 0; point < 3; ++point) {
        at(knot + 2 + 8 * point, y, 4);
        at(knot + 6 + 8 * point, x, 4);
      }
    }
    done += count;
  }
  return out;
}

// The payload of the first tagged block `key` of a corpus file.
Bytes corpus_block(const char* file, const std::string& key) {
  std::ifstream in(std::filesystem::path(DAZO_CORPUS_DIR) / file, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t at = bytes.find("8BIM" + key);
  if (at == std::string::npos || at + 12 > bytes.size()) return {};
  std::size_t length = 0;
  for (int i = 0; i < 4; ++i) length = length << 8 | std::uint8_t(bytes[at + 8 + std::size_t(i)]);
  return Bytes(bytes.begin() + std::ptrdiff_t(at + 12),
               bytes.begin() + std::ptrdiff_t(std::min(bytes.size(), at + 12 + length)));
}

// A file for each text of the table, as small as refuses it, opened as a host opens it: the
// text is the reader's, it matches a row of the table, and every row is met. The files the
// corpus cannot open get rows of the table too (or one of the editor's own texts).
TEST(CommandsReference, ReaderRefusalsAreListed) {
  namespace t = kestro::psd::test;
  const std::string table = refusals_table(read_document());
  const std::vector<std::regex> rows = row_patterns(table);
  ASSERT_GT(rows.size(), 20u) << "no table of the PSD reader's refusals";
  const auto psd = [](auto&& change) {
    t::TestPsd file;
    change(file);
    return t::build_psd(file);
  };
  const auto patched = [](Bytes file, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[offset + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    return file;
  };
  const auto one_layer = [psd](auto&& change) {
    return psd([&](t::TestPsd& file) {
      t::TestLayer layer = t::solid_layer(0, 0, 2, 2, {1, 2, 3});
      change(layer);
      file.layers.push_back(layer);
    });
  };
  const auto layer_info = [psd](const Bytes& extra) {
    return psd([&](t::TestPsd& file) {
      file.layer_info = t::concat({t::u16be(1), Bytes(16, 0), t::u16be(0), t::bytes_of("8BIMnorm"),
                                   Bytes{255, 0, 8, 0}, extra});
    });
  };
  const Bytes plain = psd([](t::TestPsd&) {});
  struct Case {
    const char* what;
    Bytes file;
    std::string text;  // the message, or its start where it carries numbers
  };
  const Case cases[] = {
      {"1-bit", psd([](t::TestPsd& f) { f.depth = 1; }),
       "The starter PSD reader currently supports 8, 16, and 32-bit files only"},
      {"Lab", psd([](t::TestPsd& f) { f.color_mode = 9; }),
       "The starter PSD reader currently supports RGB, CMYK, and Grayscale files only"},
      {"57 channels", psd([](t::TestPsd& f) { f.channels = 57; }), "PSD files cannot contain more than 56 channels"},
      {"RGB, 2 channels", psd([](t::TestPsd& f) { f.channels = 2; }), "RGB PSD file must contain at least 3 channels"},
      {"CMYK, 3 channels", psd([](t::TestPsd& f) { f.color_mode = 4; }), "CMYK PSD file must contain at least 4 channels"},
      {"Grayscale, no channel", psd([](t::TestPsd& f) { f.color_mode = 1, f.channels = 0; }),
       "Grayscale PSD file must contain at least 1 channel"},
      {"2000 x 2000 canvas in a few bytes",
       psd([](t::TestPsd& f) { f.width = f.height = 2000, f.layer_section = false, f.image_data = t::u16be(0); }),
       "PSD image data cannot fill the canvas: 2000 x 2000 pixels in 3 channels need at least "},
      {"10000 x 10000 layer in a few bytes", one_layer([](t::TestLayer& l) { l.right = l.bottom = 10000; }),
       "PSD layer channel data cannot fill the layers: their sizes need at least "},
      {"20000 x 20000 layer", one_layer([](t::TestLayer& l) { l.right = l.bottom = 20000; }),
       "PSD image data exceeds the memory budget of the read"},
      {"header alone", Bytes(plain.begin(), plain.begin() + 26), "Unexpected end of PSD data"},
      {"colour-mode data length", patched(plain, 26, 1000), "Invalid PSD color mode data length"},
      {"image resources length", patched(plain, 30, 1000), "Invalid PSD image resources length"},
      {"layer section length", patched(plain, 34, 1000), "Invalid PSD layer and mask information length"},
      {"layer info length", patched(plain, 38, 1000), "Invalid PSD layer info length"},
      {"layer extra data length", layer_info(t::u32be(1000)), "Invalid PSD layer extra data length"},
      {"layer mask data length", layer_info(t::concat({t::u32be(8), t::u32be(1000), t::u32be(0)})),
       "Invalid PSD layer mask data length"},
      {"layer blending ranges length", layer_info(t::concat({t::u32be(8), t::u32be(0), t::u32be(1000)})),
       "Invalid PSD layer blending ranges length"},
      {"layer 400000 wide", one_layer([](t::TestLayer& l) { l.right = 400000, l.channels.clear(); }),
       "Invalid PSD layer rectangle"},
      {"mask 400000 wide",
       one_layer([](t::TestLayer& l) {
         l.mask_data = t::concat({t::u32be(0), t::u32be(0), t::u32be(2), t::u32be(400000), Bytes{255, 0, 0, 0}});
       }),
       "Invalid PSD layer mask rectangle"},
      {"blend mode signature", one_layer([](t::TestLayer& l) { l.signature = "XXXX"; }),
       "Invalid PSD layer blend mode signature"},
      {"1-byte channel", one_layer([](t::TestLayer& l) { l.channels[0].length = 1; }),
       "Invalid PSD layer channel length"},
      {"channel past the section", one_layer([](t::TestLayer& l) { l.channels[2].length = 1000; }),
       "PSD layer channel data is truncated"},
      {"saved channel, no image data",
       psd([](t::TestPsd& f) {
         f.channels = 4, f.image_data = Bytes{0};
         f.layers.push_back(t::solid_layer(0, 0, 2, 2, {1, 2, 3}));
       }),
       "PSD composite image data is missing"},
      {"ZIP composite", psd([](t::TestPsd& f) { f.layer_section = false, f.image_data = t::concat({t::u16be(2), Bytes(12, 0)}); }),
       "Unsupported PSD composite compression"},
      {"saved channel past the end",
       psd([](t::TestPsd& f) {
         f.channels = 4;
         f.layers.push_back(t::solid_layer(0, 0, 2, 2, {1, 2, 3}));
         f.image_data = t::u16be(1);
         for (int row = 0; row < 8; ++row) f.image_data = t::concat({f.image_data, t::u16be(1000)});
       }),
       "PSD composite channel data is truncated"},
      {"merged transparency, no layer, no alpha",
       psd([](t::TestPsd& f) {
         t::TestLayer end_of_group;
         end_of_group.blocks = {{"lsct", t::u32be(3)}};
         f.layers = {end_of_group};
         f.negative_count = true;
       }),
       "PSD merged transparency flag has no matching composite channel"},
      {"vector mask of 1,100,000 corners",
       psd([](t::TestPsd& f) {
         f.width = f.height = 64;
         t::TestLayer masked;
         masked.blocks = {{"vmsk", zigzag_vector_mask(1'100'000)}};
         f.layers = {masked};
       }),
       "Vector path has too many edges to rasterise"},
      {"stroked shape of 400,000 corners",
       psd([](t::TestPsd& f) {
         f.width = f.height = 64;
         t::TestLayer shape;
         shape.blocks = {{"SoCo", corpus_block("psd-tools/layers-minimal/shape-layer.psd", "SoCo")},
                         {"vmsk", zigzag_vector_mask(400'000)},
                         {"vstk", corpus_block("psd-tools/layers-minimal/shape-layer.psd", "vstk")}};
         f.layers = {shape};
       }),
       "Vector stroke has too many edges to rasterise"},
  };
  std::vector<int> met(rows.size(), 0);
  const auto matching_row = [&rows](const std::string& text) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (std::regex_match(text, rows[i])) return int(i);
    }
    return -1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DazoEditor* editor = dazo_editor_open_psd(c.file.data(), c.file.size());
    const std::string error = dazo_editor_last_error();
    dazo_editor_close(editor);
    ASSERT_EQ(editor, nullptr);
    EXPECT_TRUE(error.starts_with(c.text)) << error;
    const int row = matching_row(error);
    EXPECT_GE(row, 0) << "\"" << error << "\" matches no row of the table";
    if (row >= 0) ++met[std::size_t(row)];
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(met[i], 1) << "row " << i + 1 << " of the table is met by " << met[i] << " files";
  }
  // The corpus's refused files, opened as a host opens them.
  const std::string document = read_document();
  for (const auto& [file, reason] : kestro::psd::test::corpus_read_failures()) {
    SCOPED_TRACE(file);
    std::ifstream in(std::filesystem::path(DAZO_CORPUS_DIR) / file, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    const std::string error = dazo_editor_last_error();
    dazo_editor_close(editor);
    ASSERT_EQ(editor, nullptr);
    const bool editors_own = std::any_of(error.begin(), error.end(), [](char c) { return (unsigned char)c >= 0x80; });
    if (editors_own) {
      EXPECT_NE(document.find("\"" + error + "\""), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, reason);
      EXPECT_GE(matching_row(error), 0) << "\"" << error << "\" matches no row of the table";
    }
  }
}

}  // namespace
