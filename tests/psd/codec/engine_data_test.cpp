// Tests of EngineData parsing, lossless writing, lookups, scalar readings, builders and the
// corpus's text-engine data, also under a comma-decimal locale.
#include "psd/codec/engine_data.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "psd/codec/descriptor_reader.h"
#include "psd/corpus_files.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;

// Parses EngineData text into EngineNode trees and checks that writing them gives back the same
// characters, whitespace included. The bare flag must match on both sides: true for a text whose
// entries stand at the top level, false for one with a single bracketed root. Scalars stay as
// their source token in a node's text and are interpreted only when number, integer, name or
// string_utf8 is called, which is what lets spellings such as ".5" survive. The builders and
// editing calls feed the same serializer, and the corpus test repeats the round trip under two
// locales.
TEST(EngineData, BareAndBracketedTextsRoundTrip) {
  const std::string texts[] = {" /98 << /0 14 >> /1 [ 1 .5 ] ",
                               " /98 << /0 14 >> /1 [ 1 .5 ]\n\n",
                               "\n\t/A (x\\)y)\r\n/B /name /C true",
                               ""};
  for (const std::string& text : texts) {
    const auto node = parse_engine_data(text, true);
    ASSERT_TRUE(node.has_value()) << text;
    EXPECT_EQ(serialize_engine_data(*node, true), text);
  }
  const auto parsed = parse_engine_data(std::string(" /98 << /0 14 >> /1 [ 1 .5 ] "), true);
  EXPECT_EQ(parsed->entries.size(), 2U);
  // Path steps are written without the slash that keys have in the text.
  EXPECT_EQ(parsed->at_path({"98", "0"})->integer(), 14);

  const std::string bracketed = "\n\n<<\n\t/A 1\n>>";
  EXPECT_EQ(serialize_engine_data(*parse_engine_data(bracketed, false), false), bracketed);
  // Whitespace after the root moves before its closing ">>".
  EXPECT_EQ(serialize_engine_data(*parse_engine_data(std::string("<< /A 1 >>\n"), false), false),
            "<< /A 1 \n>>");
}

std::string nested_engine_lists(int depth) {
  // Depth counts the brackets: 2 gives "[[1]]".
  return std::string(std::size_t(depth), '[') + "1" + std::string(std::size_t(depth), ']');
}

TEST(EngineData, InvalidTextsGiveNothing) {
  struct Case {
    const char* name;
    std::string text;
    bool bare;
  };
  // The depth limit is 512 levels. In the bare form the implied root dictionary takes one of them,
  // so 512 lists fail there and 511 pass, as the checks after the loop show. Empty text is refused
  // only in the bracketed form, which needs a root value; as bare text it round trips above.
  const Case cases[] = {
      {"name as list item", "<< /A [ /B ] >>", false},
      {"unterminated string", "<< /A (abc >>", false},
      {"unclosed dictionary", "<< /A 1", false},
      {"key too short", "<< / 1 >>", false},
      {"top-level >> in bare form", " /A 1 >>", true},
      {"missing value", " /A", true},
      {"stray ]", "]", false},
      {"trailing tokens", "<< >> 1", false},
      {"513 nested lists", nested_engine_lists(513), false},
      {"512 lists in a bare value", " /A " + nested_engine_lists(512), true},
      {"empty bracketed text", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(parse_engine_data(c.text, c.bare).has_value()) << c.name;
  }
  EXPECT_TRUE(parse_engine_data(nested_engine_lists(512), false).has_value());
  EXPECT_TRUE(parse_engine_data(" /A " + nested_engine_lists(511), true).has_value());
  // A name is accepted as a dictionary value although it is refused as a list item: here /A is the
  // key and /B its value.
  EXPECT_EQ(parse_engine_data(std::string("<< /A /B >>"), false)->find("A")->name(), "B");
}

TEST(EngineData, NodeBudgetBoundsWork) {
  std::string many = "[";
  // The list itself is one node on top of these, so the text goes one past the limit.
  for (std::size_t i = 0; i < kMaxEngineDataNodes; ++i) {
    many += " 1";
  }
  many += " ]";
  EXPECT_FALSE(parse_engine_data(many, false).has_value());
}

TEST(EngineData, ScalarReadings) {
  struct Case {
    std::string token;
    std::optional<double> number;
    std::optional<long long> integer;
  };
  // integer() takes plain digits only, so "007" is 7 but "+7" and "7.0" are numbers without an
  // integer reading. Overflow (1e999) gives nothing, while underflow (1e-400) gives 0.0. The comma
  // in "1,5" ends the number early, and a partly read token is refused.
  const Case cases[] = {{"007", 7.0, 7},       {"+7", 7.0, std::nullopt},  {"7.0", 7.0, std::nullopt},
                        {"1e3", 1000.0, std::nullopt}, {"1e999", std::nullopt, std::nullopt},
                        {"-.25", -0.25, std::nullopt}, {"(12)", std::nullopt, std::nullopt},
                        {"/12", std::nullopt, std::nullopt}, {"true", std::nullopt, std::nullopt},
                        {"0x10", 16.0, std::nullopt},   {"1e-400", 0.0, std::nullopt},
                        {"inf", std::nullopt, std::nullopt}, {"1,5", std::nullopt, std::nullopt}};
  for (const Case& c : cases) {
    EngineNode node;
    node.text = c.token;
    EXPECT_EQ(node.number(), c.number) << c.token;
    EXPECT_EQ(node.integer(), c.integer) << c.token;
  }
  const auto text = [](std::string token) {
    EngineNode node;
    node.text = std::move(token);
    return node;
  };
  EXPECT_EQ(text("false").boolean(), false);
  EXPECT_TRUE(text("/nil").is_nil());
  EXPECT_EQ(text("/nil").name(), "nil");
  EXPECT_EQ(text("(x\\)y)").string_utf8(), "x)y");
  // The token is (ab\): the outer parentheses come off first, and the backslash left at the end
  // has nothing to escape, so it is kept.
  EXPECT_EQ(text("(ab\\)").string_utf8(), "ab\\");
  EXPECT_EQ(text("(\xFE\xFF)").string_utf8(), "");
  EXPECT_EQ(text("(abc)").string_utf8(), "abc");
  // The explicit length is needed because the literal contains a zero byte. After the FE FF mark
  // the text is UTF-16: 0041 is A, and the lone surrogate D83D becomes U+FFFD, unlike in
  // descriptor strings.
  EXPECT_EQ(text(std::string("(\xFE\xFF\x00\x41\xD8\x3D)", 8)).string_utf8(), "A\xEF\xBF\xBD");
}

TEST(EngineData, BuildersAndEditing) {
  EXPECT_EQ(serialize_engine_data(engine_dict_of({{"A", engine_integer(1)}}), false), " << /A 1 >>");
  EXPECT_EQ(serialize_engine_data(engine_list_of({engine_number(0.5), engine_number(0.5)}), false),
            " [ .5 .5 ]");
  struct Case {
    double value;
    const char* text;
  };
  // There is no zero before the point, and whole numbers keep ".0". The value 0.00001 still has a
  // digit to print, 0.000004 rounds away to "0.0", and infinity, which has no spelling here, is
  // also written as "0.0".
  const Case numbers[] = {{0.5, ".5"},       {-0.25, "-.25"}, {100.0, "100.0"}, {0.00001, ".00001"},
                          {0.000004, "0.0"}, {2.0, "2.0"},    {1.5, "1.5"},     {1.0 / 0.0, "0.0"}};
  for (const Case& c : numbers) {
    EXPECT_EQ(engine_number_text(c.value), c.text) << c.value;
  }
  EXPECT_EQ(engine_string("A").text, std::string("(\xFE\xFF\x00\x41)", 6));
  // Escaping works on bytes, not on UTF-16 units: the backslash goes between 00 and 28, the two
  // halves of the one character.
  EXPECT_EQ(engine_string("(").text, std::string("(\xFE\xFF\x00\\()", 7));
  EXPECT_EQ(engine_string("\xF0\x9F\x98\x80").string_utf8(), "\xF0\x9F\x98\x80");

  auto node = *parse_engine_data(std::string(" /A 1\n /B 2\n"), true);
  // Replacing a value keeps the entry's place and the whitespace around it. A new key is added
  // after the last entry but before the root's trailing newline.
  node.set("A", engine_integer(5));
  node.set("C", engine_name("x"));
  EXPECT_EQ(serialize_engine_data(node, true), " /A 5\n /B 2 /C /x\n");
  EXPECT_TRUE(node.erase("B"));
  EXPECT_FALSE(node.erase("B"));
  const auto list = *parse_engine_data(std::string(" /1 [ 7 8 ]"), true);
  // A step into a list is a decimal index. Past the end or negative gives null, and an empty path
  // gives the node itself.
  EXPECT_EQ(list.at_path({"1", "0"})->text, "7");
  EXPECT_EQ(list.at_path({"1", "2"}), nullptr);
  EXPECT_EQ(list.at_path({"1", "-1"}), nullptr);
  EXPECT_EQ(list.at_path({}), &list);
}

// The EngineData texts of the corpus: each text layer's (bracketed) and each document's
// text-engine block (bare).
std::vector<std::pair<std::string, bool>> corpus_engine_data() {
  std::vector<std::pair<std::string, bool>> texts;
  for (const auto& path : test::corpus_files()) {
    for (const test::CorpusBlock& block : test::tagged_blocks(test::load_file(path))) {
      if (block.key == "Txt2") {
        texts.emplace_back(std::string(block.payload.begin(), block.payload.end()), true);
      } else if (block.key == "TySh" && block.payload.size() > 56) {
        // The descriptor starts 56 bytes into the payload, hence the size check above. Layers
        // whose descriptor has no EngineData entry add nothing.
        BigEndianReader reader(std::span<const std::uint8_t>(block.payload).subspan(56));
        const DescriptorObject text = read_descriptor(reader);
        if (const DescriptorValue* data = descriptor_value(text, "EngineData")) {
          texts.emplace_back(std::string(data->raw.begin(), data->raw.end()), false);
        }
      }
    }
  }
  return texts;
}

TEST(EngineData, CorpusTextEngineDataRoundTripsInEveryLocale) {
  const auto texts = corpus_engine_data();
  ASSERT_GT(texts.size(), 20U);
  // Copied into a string because later setlocale calls may overwrite the buffer behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    // setlocale returns null and leaves the locale as it was if the name is not installed. The
    // check then fails, so a run that never used a decimal comma cannot pass unnoticed.
    const bool switched = std::setlocale(LC_ALL, locale) != nullptr;
    EXPECT_TRUE(switched) << locale;
    std::size_t numbers = 0;
    for (const auto& [text, bare] : texts) {
      const auto node = parse_engine_data(text, bare);
      ASSERT_TRUE(node.has_value());
      EXPECT_EQ(serialize_engine_data(*node, bare), text);
      // Texts without this path, or without a number there, are skipped, and the count after the
      // loop makes sure that enough sizes were really read under each locale.
      const EngineNode* size = node->at_path({"EngineDict", "StyleRun", "RunArray", "0",
                                              "StyleSheet", "StyleSheetData", "FontSize"});
      if (size != nullptr && size->number()) {
        EXPECT_GT(*size->number(), 0.0);
        EXPECT_EQ(engine_number_text(*size->number()).find(','), std::string::npos);
        ++numbers;
      }
    }
    EXPECT_GT(numbers, 5U) << locale;
  }
  // The locale belongs to the whole process, so tests that run later would otherwise inherit the
  // decimal comma.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace kestro::psd
