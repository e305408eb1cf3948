// Tests of the readers of command members.
#include "editor/command_readers.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "editor/editor.h"

namespace kestro {
namespace {

// Returns the message of the exception that `work` throws, or an empty string if it throws none,
// so a table can hold successes and refusals in one column.
std::string error_of(const std::function<void()>& work) {
  try {
    work();
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(CommandReaders, NumberTakesTheMemberOrTheDefaultWithinItsRange) {
  const json command = json::parse(R"({"a":0.5,"b":1.5,"c":-3,"d":"1","e":true,"f":null})");
  EXPECT_EQ(number(command, "a", 0, 0, 1), 0.5);
  EXPECT_EQ(number(command, "missing", 0.25, 0, 1), 0.25);
  // The value equals the lower limit, which shows that the range includes its ends.
  EXPECT_EQ(number(command, "c", 0, -3, 3), -3.0);
  EXPECT_EQ(error_of([&] { number(command, "b", 0, 0, 1); }), "参数超出范围：b");
  // The default is checked against the range as well: 2 lies outside 0 to 1 even though the member
  // is missing.
  EXPECT_EQ(error_of([&] { number(command, "missing", 2, 0, 1); }), "参数超出范围：missing");
  // A digit string, a boolean and a null are all present but not numbers. None is converted, and
  // null does not count as missing, so the default is not used.
  for (const char* key : {"d", "e", "f"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(error_of([&] { number(command, key, 0, 0, 1); }), std::string("参数必须为数字：") + key);
  }
}

TEST(CommandReaders, FlagsAndTextsNameTheMemberOfTheWrongTypeOrMissing) {
  const json command = json::parse(R"({"yes":true,"word":"hi","n":1,"s":"true","nul":null})");
  EXPECT_TRUE(flag(command, "yes", false));
  EXPECT_FALSE(flag(command, "missing", false));
  EXPECT_TRUE(required_flag(command, "yes"));
  EXPECT_EQ(text(command, "word", "x"), "hi");
  EXPECT_EQ(text(command, "missing", "x"), "x");
  EXPECT_EQ(required_text(command, "word"), "hi");
  // Comparing addresses shows that the reader returns a reference into the command itself rather
  // than a copy.
  EXPECT_EQ(&required_member(command, "n"), &command.at("n"));
  struct Case {
    const char* name;
    std::function<void()> read;
    std::string error;
  };
  // A member of the wrong type and a missing one have different messages. The null flag has a
  // default of true and is still refused, since a default only stands in for a member that is
  // absent.
  const Case cases[] = {
      {"number as flag", [&] { flag(command, "n", false); }, "参数必须为布尔值：n"},
      {"text as flag", [&] { required_flag(command, "s"); }, "参数必须为布尔值：s"},
      {"null as flag", [&] { flag(command, "nul", true); }, "参数必须为布尔值：nul"},
      {"flag as text", [&] { text(command, "yes", ""); }, "参数必须为文本：yes"},
      {"number as text", [&] { required_text(command, "n"); }, "参数必须为文本：n"},
      {"missing flag", [&] { required_flag(command, "visible"); }, "缺少参数：visible"},
      {"missing text", [&] { required_text(command, "name"); }, "缺少参数：name"},
      {"missing member", [&] { required_member(command, "commands"); }, "缺少参数：commands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.read), c.error);
  }
}

TEST(CommandReaders, IdValueAcceptsNonNegativeIntegersAndDigitStrings) {
  struct Case {
    const char* value;
    std::uint64_t id;
    std::string error;
  };
  // The values are JSON source, so the inner quotes separate text from numbers.
  // 18446744073709551615 is 2^64 - 1, the largest id, and one more is refused in both forms. As a
  // bare number that larger value no longer fits an integer and is parsed as floating point, so it
  // is refused just as 1.0 is. Leading zeros in text are read as decimal: "0012" is 12.
  const Case cases[] = {
      {"12", 12, ""},
      {"\"0012\"", 12, ""},
      {"18446744073709551615", 18446744073709551615u, ""},
      {"\"18446744073709551615\"", 18446744073709551615u, ""},
      {"\"18446744073709551616\"", 0, "图层 ID 无效。"},
      {"\"99999999999999999999999\"", 0, "图层 ID 无效。"},
      {"18446744073709551616", 0, "图层 ID 无效。"},
      {"\"\"", 0, "图层 ID 无效。"},
      {"\"12a\"", 0, "图层 ID 无效。"},
      {"\" 12\"", 0, "图层 ID 无效。"},
      {"-1", 0, "图层 ID 无效。"},
      {"1.0", 0, "图层 ID 无效。"},
      {"true", 0, "图层 ID 无效。"},
      {"null", 0, "图层 ID 无效。"},
      {"[1]", 0, "图层 ID 无效。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // When id_value throws, the assignment never happens and id keeps this 0, which is why the
    // refused cases list 0.
    std::uint64_t id = 0;
    EXPECT_EQ(error_of([&] { id = id_value(json::parse(c.value)); }), c.error);
    EXPECT_EQ(id, c.id);
  }
}

TEST(CommandReaders, ColorReadsSixOrEightHexDigits) {
  struct Case {
    const char* text;
    EditColor color;
    bool valid;
  };
  // The "#" is optional and the digits may be of either case. Each pair is one byte: 0a, 0B and 0c
  // give 10, 11 and 12, and 80 gives alpha 128. Six digits leave alpha at 255, and the three-digit
  // short form is refused.
  const Case cases[] = {
      {"#ff000080", {255, 0, 0, 128}, true}, {"FF0000", {255, 0, 0, 255}, true},
      {"#0a0B0c", {10, 11, 12, 255}, true},  {"#fff", {}, false},
      {"#ff00zz", {}, false},                {"##ff0000", {}, false},
      {"", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EditColor result;
    EXPECT_EQ(error_of([&] { result = color(c.text); }), c.valid ? "" : "颜色必须为 #RRGGBB 或 #RRGGBBAA。");
    if (c.valid) {
      EXPECT_EQ(result, c.color);
    }
  }
}

TEST(CommandReaders, TargetLayerComesFromLayerIdOrTheActiveLayer) {
  auto editor = new_canvas_editor(2, 2);
  State& state = editor->current;
  // For layerId, unlike for the flags above, null means the same as missing: the active layer,
  // which has id 1, is used.
  EXPECT_EQ(layer_for(state, json::parse(R"({"layerId":null})")).id(), 1u);
  EXPECT_EQ(layer_for(state, json::parse(R"({"layerId":"1"})")).id(), 1u);
  EXPECT_EQ(error_of([&] { layer_for(state, json::parse(R"({"layerId":2})")); }), "图层不存在。");
  // selected_id only reads the id and does not look the layer up, so it returns 2 where layer_for
  // has just refused it.
  EXPECT_EQ(selected_id(state, json::parse(R"({"layerId":2})")), 2u);
  state.document.clear_active_layer();
  EXPECT_EQ(error_of([&] { selected_id(state, json::object()); }), "请先选择图层。");
}

}  // namespace
}  // namespace kestro
