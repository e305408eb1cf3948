// The text-engine template: the EngineData of an empty document in the numeric-key dialect
// of "Txt2" blocks (fonts, line-breaking and composition sets, list styles, the default
// character and paragraph sheets, quote sets), built once from the tables below.
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "psd/codec/big_endian_reader.h"
#include "psd/text/text_engine_block.h"

namespace kestro::psd {

namespace {

using Entries = std::initializer_list<std::pair<std::string_view, EngineNode>>;

// Builds a constant tree of engine nodes and serialises it to bytes once, on first request. These
// short wrappers keep the tables readable as nested keys and values. document_resources gathers
// the named sets and default sheets, document_objects gathers the document-wide settings, and
// build_template joins them under one root. Several tables depend on each other by position or
// count, such as the font list and the index lists, so an entry added or moved in one place may
// need a change in another.
EngineNode dict(Entries entries) { return engine_dict_of(entries); }
EngineNode integer(long long value) { return engine_integer(value); }
EngineNode number(double value) { return engine_number(value); }
EngineNode boolean(bool value) { return engine_bool(value); }
EngineNode text(std::string_view utf8) { return engine_string(utf8); }

// Takes a vector so that items gathered in a loop can be moved in as a whole.
EngineNode list(std::vector<EngineNode> items) {
  EngineNode node = engine_list();
  node.items = std::move(items);
  return node;
}

// A string of code points.
EngineNode code_points(const std::vector<std::uint32_t>& points) {
  // All the points are encoded as UTF-8 into a single string, not one string each: 0x3001 and
  // 0x3002 together make one string of six bytes.
  std::string utf8;
  for (const std::uint32_t point : points) append_utf8(utf8, point);
  return engine_string(utf8);
}

// A token written as it stands (the plain ASCII bit strings).
EngineNode raw(std::string token) {
  // Nothing is escaped or wrapped here, so the caller must pass a complete token, including its
  // parentheses.
  EngineNode node;
  node.whitespace = " ";
  node.text = std::move(token);
  return node;
}

// << /0 0 >> << /0 1 >> ... for 0..count-1.
EngineNode index_list(int count) {
  // The count is given by hand and must equal the number of entries in the list it accompanies;
  // index_list(3) yields the indices 0, 1 and 2.
  std::vector<EngineNode> items;
  for (int i = 0; i < count; ++i) items.push_back(dict({{"0", integer(i)}}));
  return list(std::move(items));
}

// Channels are already in 0..1, unlike paint_node in the object code, which divides by 255.
// paint(1, 1, 0) writes the list 1 1 1 0, the leading 1.0 being fixed.
EngineNode paint(double r, double g, double b) {
  return dict({{"99", engine_name("SimplePaint")},
               {"0", dict({{"0", integer(1)},
                           {"1", engine_list_of({number(1.0), number(r), number(g), number(b)})}})}});
}

EngineNode font_entry(std::string_view name, std::string_view version) {
  EngineNode inner = dict({{"0", text(name)}, {"2", integer(0)}});
  // Key 5 is left out altogether when there is no version, rather than written with an empty
  // string.
  if (!version.empty()) inner.set("5", text(version));
  return dict({{"0", dict({{"99", engine_name("CoolTypeFont")}, {"0", std::move(inner)}})}});
}

// The tree is built afresh on each call because it is moved into its parent; the resources and the
// document objects each hold one. Key 0 is a font index, as in character_properties, so 1 means
// the second font in document_resources. Reordering that list changes the default font.
EngineNode character_defaults() {
  EngineNode d = engine_dict();
  // Lets keys be written as integers, so stretches of keys with one value can be filled by a loop.
  const auto put = [&d](int key, EngineNode value) { d.set(std::to_string(key), std::move(value)); };
  put(0, integer(1));
  put(1, number(12.0));
  put(2, boolean(false));
  put(3, boolean(false));
  // Key 4 is the auto-leading flag, the one character_properties writes as the opposite of an
  // explicit leading.
  put(4, boolean(true));
  put(5, number(0.0));
  put(6, number(1.0));
  put(7, number(1.0));
  put(8, integer(0));
  put(9, number(0.0));
  put(10, number(0.0));
  put(11, integer(1));
  for (int k = 12; k <= 16; ++k) put(k, integer(0));
  put(17, number(0.0));
  put(18, boolean(true));
  // Includes keys 21 and 22, which character_properties doesn't write for a run.
  for (int k = 19; k <= 29; ++k) put(k, boolean(false));
  put(30, integer(0));
  for (int k = 31; k <= 34; ++k) put(k, boolean(false));
  put(35, integer(2));
  put(36, number(0.0));
  put(37, integer(2));
  put(38, integer(0));
  put(39, integer(0));
  put(40, boolean(false));
  put(41, integer(2));
  put(42, integer(0));
  put(43, dict({{"0", number(0.5)}}));
  put(44, integer(2));
  put(45, integer(2));
  put(46, integer(7));
  put(47, integer(0));
  put(48, integer(0));
  put(49, number(-1.0));
  put(50, number(-1.0));
  put(51, integer(0));
  put(52, boolean(false));
  put(53, paint(0, 0, 0));
  put(54, paint(0, 0, 0));
  put(55, dict({{"99", engine_name("SimpleBlender")}}));
  put(56, boolean(true));
  put(57, boolean(false));
  put(58, boolean(true));
  put(59, boolean(false));
  put(60, boolean(false));
  put(61, integer(0));
  put(62, integer(0));
  put(63, number(1.0));
  put(64, number(4.0));
  put(65, number(0.0));
  put(66, engine_list());
  put(67, engine_list());
  put(68, integer(0));
  put(69, integer(0));
  put(70, integer(0));
  put(71, integer(4));
  put(72, number(0.0));
  put(73, number(0.0));
  put(74, boolean(false));
  put(75, boolean(false));
  put(76, boolean(false));
  put(77, boolean(true));
  put(78, boolean(true));
  put(79, paint(1, 1, 0));
  put(80, boolean(false));
  put(81, integer(0));
  put(82, number(3.0));
  put(83, number(3.0));
  put(84, boolean(false));
  put(85, integer(0));
  put(86, dict({{"99", engine_name("SimpleCustomFeature")}}));
  put(87, number(100.0));
  put(88, boolean(true));
  // The numbering has gaps: 89, 90, 93 and 94 are not set, so this stretch can't be folded into a
  // loop.
  put(91, integer(3));
  put(92, number(0.0));
  put(95, dict({{"0", number(0.0)}, {"1", integer(0)}}));
  put(96, boolean(true));
  return d;
}

// Holds a fuller set of keys than paragraph_properties writes for a single run. Like the character
// sheet, it is built once for the resources and once for the document objects.
EngineNode paragraph_defaults() {
  EngineNode d = engine_dict();
  const auto put = [&d](int key, EngineNode value) { d.set(std::to_string(key), std::move(value)); };
  put(0, integer(0));
  // These are the three indents and the space before and after, which paragraph_properties takes
  // from the run.
  for (int k = 1; k <= 5; ++k) put(k, number(0.0));
  put(6, integer(1));
  // The same 1.2 that usable_factor falls back to, so a run with an unusable factor gets the
  // document default.
  put(7, number(1.2));
  put(8, integer(0));
  put(9, boolean(true));
  put(10, integer(6));
  put(11, integer(2));
  put(12, integer(2));
  put(13, integer(0));
  put(14, number(36.0));
  put(15, boolean(true));
  put(16, number(0.5));
  put(17, engine_list_of({number(0.8), number(1.0), number(1.33)}));
  put(18, engine_list_of({number(0.0), number(0.0), number(0.0)}));
  put(19, engine_list_of({number(1.0), number(1.0), number(1.0)}));
  put(20, integer(6));
  put(21, boolean(false));
  put(22, integer(0));
  put(23, boolean(true));
  put(24, integer(0));
  put(25, integer(0));
  // The stored order puts 27 before 26.
  put(27, engine_nil());
  put(26, boolean(false));
  put(28, engine_nil());
  put(29, boolean(false));
  put(30, engine_dict());
  put(31, number(36.0));
  put(32, engine_dict());
  put(33, integer(0));
  put(34, integer(7));
  put(35, integer(1));
  put(36, engine_nil());
  put(37, integer(0));
  put(38, boolean(false));
  put(39, integer(0));
  put(40, integer(2));
  put(41, integer(0));
  // Keys 42 to 46 are not set.
  put(47, boolean(false));
  put(48, engine_nil());
  return d;
}

// Line-breaking character lists: prohibited at line start, at line end, not to be split,
// allowed to hang.
struct KinsokuLists {
  EngineNode start, end, unsplit, hanging;
};

// The four lists fill the members of KinsokuLists by position. They all have the same type, so
// swapping two would still compile. The line-start list contains all of the soft one and adds
// ASCII punctuation, small kana and the long vowel mark 0x30FC, among others.
KinsokuLists hard_lists() {
  return {code_points({0x21, 0x29, 0x2C, 0x2E, 0x3A, 0x3B, 0x3F, 0x5D, 0x7D, 0xA2, 0x2014, 0x2019,
                       0x201D, 0x2030, 0x2103, 0x2109, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B,
                       0x300D, 0x300F, 0x3011, 0x3015, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049,
                       0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x309B, 0x309C, 0x309D, 0x309E,
                       0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7,
                       0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF05,
                       0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D}),
          code_points({0x28, 0x5B, 0x7B, 0xA3, 0xA7, 0x2018, 0x201C, 0x3008, 0x300A, 0x300C,
                       0x300E, 0x3010, 0x3012, 0x3014, 0xFF03, 0xFF04, 0xFF08, 0xFF20, 0xFF3B,
                       0xFF5B, 0xFFE5}),
          code_points({0x2014, 0x2025, 0x2026}), code_points({0x3001, 0x3002, 0xFF0C, 0xFF0E})};
}

// Prohibited at line start in both soft sets.
const std::vector<std::uint32_t>& soft_start() {
  // Built on the first call and then shared by both soft sets, so a change here affects
  // "PhotoshopKinsokuSoft", "Soft" and "Soft_v2".
  static const std::vector<std::uint32_t> points{
      0x2019, 0x201D, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x309D,
      0x309E, 0x30FB, 0x30FD, 0x30FE, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D,
      0xFF5D};
  return points;
}

// Only the line-start and line-end lists differ from the hard set; the unsplit and hanging lists
// are the same.
KinsokuLists soft_lists() {
  return {code_points(soft_start()),
          code_points({0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0xFF08,
                       0xFF3B, 0xFF5B}),
          code_points({0x2014, 0x2025, 0x2026}), code_points({0x3001, 0x3002, 0xFF0C, 0xFF0E})};
}

KinsokuLists soft_v2_lists() {
  // A copy, since the shared list is const and the plain soft set must not gain the extra
  // characters.
  std::vector<std::uint32_t> start = soft_start();
  start.insert(start.end(), {0x3035, 0x301F, 0x3019, 0x3017, 0x0029, 0x005D, 0x007D, 0x2986, 0x00BB,
                             0x002E, 0x002C});
  // Compared with the soft set, this adds 0x2015 to the characters not to be split and the
  // ideographic space 0x3000 to those allowed to hang.
  return {code_points(start),
          code_points({0x2018, 0x201C, 0x0028, 0x3014, 0x005B, 0x007B, 0x3008, 0x300A, 0x300C,
                       0x300E, 0x3010, 0x2985, 0x3018, 0x3016, 0x00AB, 0x301D, 0xFF08, 0xFF3B,
                       0xFF5B, 0x3033, 0x3034}),
          code_points({0x2014, 0x2025, 0x2026, 0x2015}),
          code_points({0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x3000})};
}

// The lists are taken by value and moved into the node. The value under key 4 goes with the kind
// of set, not its name or position: both hard sets carry 1 and both soft sets 2, while "None" has
// 0 and "Soft_v2" has 3.
EngineNode kinsoku_set(std::string_view name, KinsokuLists lists, int value) {
  return dict({{"0", dict({{"0", text(name)},
                           {"5", dict({{"0", std::move(lists.start)},
                                       {"1", std::move(lists.end)},
                                       {"2", std::move(lists.unsplit)},
                                       {"3", std::move(lists.hanging)},
                                       {"4", integer(value)}})}})}});
}

EngineNode quote_sets() {
  using Quotes = std::vector<std::uint32_t>;
  // Each table lists the double opening and closing marks, then the single pair. The tables i and
  // j have just one pair.
  const Quotes a{0x201C, 0x201D, 0x2018, 0x2019}, b{0x201D, 0x201D, 0x2019, 0x2019},
      c{0xAB, 0xBB, 0x2018, 0x2019}, d{0x201E, 0x201C, 0x201A, 0x2018}, e{0xAB, 0xBB, 0x2039, 0x203A},
      f{0x201E, 0x201D, 0x2018, 0x2019}, g{0x201E, 0x201D, 0x201A, 0x2019},
      h{0x201E, 0x201D, 0x2019, 0x2019}, i{0x301D, 0x301E}, j{0x300C, 0x300D},
      k{0x201E, 0x201C, 0x2018, 0x2019}, l{0xAB, 0xBB, 0x3C, 0x3E};
  // The position in this array becomes the set's number, so entries can't be reordered or removed
  // without renumbering the sets after them. Position 4 points to d, for example, so set 4 gets
  // 0x201E, 0x201C, 0x201A and 0x2018. Pointers let the 46 sets share twelve tables.
  const std::array<const Quotes*, 46> order{&a, &b, &c, &c, &d, &d, &e, &a, &c, &c, &a, &a,
                                            &a, &b, &a, &a, &b, &a, &c, &c, &d, &d, &d, &f,
                                            &g, &e, &a, &a, &h, &i, &j, &k, &a, &d, &c, &a,
                                            &d, &c, &d, &l, &d, &l, &d, &a, &e, &a};
  std::vector<EngineNode> sets;
  for (std::size_t n = 0; n < order.size(); ++n) {
    EngineNode set = dict({{"0", integer(static_cast<long long>(n))}});
    for (std::size_t q = 0; q < order[n]->size(); ++q) {
      // Key 0 already holds the set's number, so the marks start at key 1. Four marks fill keys 1
      // to 4; sets 29 and 30, with two marks, stop at key 2.
      set.set(std::to_string(q + 1), code_points({(*order[n])[q]}));
    }
    sets.push_back(std::move(set));
  }
  return list(std::move(sets));
}

// Written twice in document_objects, and repeated by hand in author_object for the view of each
// text object. A change here must be made there too.
EngineNode photoshop_version() {
  return dict({{"0", integer(7)}, {"1", integer(11)}, {"2", integer(0)}, {"3", text("Photoshop")}});
}

EngineNode document_resources() {
  std::vector<EngineNode> moji_kumi;
  // The number goes under key 3 and is not the entry's position; 1, 2, 3 and 4 each occur twice.
  // Adding an entry also means raising the index_list(9) below.
  for (const auto& [name, value] : std::initializer_list<std::pair<std::string_view, int>>{
           {"Photoshop6MojiKumiSet4", 2}, {"Photoshop6MojiKumiSet3", 4},
           {"Photoshop6MojiKumiSet2", 3}, {"Photoshop6MojiKumiSet1", 1},
           {"YakumonoHankaku", 1}, {"GyomatsuYakumonoHankaku", 3},
           {"GyomatsuYakumonoZenkaku", 4}, {"YakumonoZenkaku", 2},
           {"GyomatsuYakumonoZenkakuOrHankaku", 5}}) {
    moji_kumi.push_back(
        dict({{"0", dict({{"0", text(name)}, {"5", dict({{"0", integer(0)}, {"3", integer(value)}})}})}}));
  }
  std::vector<EngineNode> list_styles;
  // The four bullet styles share the value 6, so their names are what tells them apart here. The
  // eleven entries must match index_list(11) below.
  for (const auto& [name, value] : std::initializer_list<std::pair<std::string_view, int>>{
           {"kPredefinedNumericListStyleTag", 1}, {"kPredefinedUppercaseAlphaListStyleTag", 2},
           {"kPredefinedLowercaseAlphaListStyleTag", 3},
           {"kPredefinedUppercaseRomanNumListStyleTag", 4},
           {"kPredefinedLowercaseRomanNumListStyleTag", 5}, {"kPredefinedBulletListStyleTag", 6},
           {"kPredefinedDashBulletListStyleTag", 6},
           {"kPredefinedEmptyCircleBulletListStyleTag", 6},
           {"kPredefinedFilledSquareBulletListStyleTag", 6},
           {"kPredefinedSingleZeroPrefixNumericListStyleTag", 7},
           {"kPredefinedDoubleZeroPrefixNumericListStyleTag", 8}}) {
    list_styles.push_back(dict({{"0", dict({{"0", text(name)}, {"6", integer(value)}})}}));
  }
  const KinsokuLists none{text(""), text(""), text(""), text("")};
  // Sets with a second list pair their entries under key 0 with an index list under key 1, whose
  // count must follow the number of entries. The fonts and the set under key 8 have no such list.
  // Key 9 stands before key 6, so the keys are not in numeric order.
  return dict({
      {"1", dict({{"0", list({font_entry("AdobeInvisFont", ""),
                              font_entry("MyriadPro-Regular",
                                         "Version 2.115;PS 2.000;hotconv 1.0.81;makeotf.lib2.5.63406")})}})},
      {"2", dict({{"0", list({dict({{"0", dict({{"0", text("")}})}})})}, {"1", index_list(1)}})},
      {"3", dict({{"0", list(std::move(moji_kumi))}, {"1", index_list(9)}})},
      {"4", dict({{"0", list({kinsoku_set("None", none, 0), kinsoku_set("PhotoshopKinsokuHard", hard_lists(), 1),
                              kinsoku_set("PhotoshopKinsokuSoft", soft_lists(), 2),
                              kinsoku_set("Hard", hard_lists(), 1), kinsoku_set("Soft", soft_lists(), 2),
                              kinsoku_set("Soft_v2", soft_v2_lists(), 3)})},
                  {"1", index_list(6)}})},
      {"5", dict({{"0", list({dict({{"0", dict({{"0", text("Normal RGB")}, {"6", character_defaults()}})}})})},
                  {"1", index_list(1)}})},
      {"9", dict({{"0", list(std::move(list_styles))}, {"1", index_list(11)}})},
      {"6", dict({{"0", list({dict({{"0", dict({{"0", text("Normal RGB")}, {"5", paragraph_defaults()}})}})})},
                  {"1", index_list(1)}})},
      {"8", dict({{"0", engine_list()}})},
  });
}

EngineNode document_objects() {
  std::vector<EngineNode> separators;
  // The kind is a digit character, not a number, and is written as a string of one character.
  // Different separators may share a kind, as the space and 0x3000 do with '1'. The carriage
  // return, which ends lines in the engine text, is the one entry with '6'.
  for (const auto& [character, kind] : std::initializer_list<std::pair<std::uint32_t, char>>{
           {0x20, '1'}, {0x0D, '6'}, {0x09, '0'}, {0x2029, '5'}, {0x03, '5'}, {0x3000, '1'}, {0xAD, '3'}}) {
    // The one-character string is a temporary that lives until the end of the statement, long
    // enough for text to read it through its view.
    separators.push_back(dict({{"0", code_points({character})}, {"1", text(std::string(1, kind))}}));
  }
  // The sheets under keys 2 and 3 come from the same functions as the "Normal RGB" resources, so
  // an edit to those defaults reaches both places.
  return dict({
      {"4", photoshop_version()},
      {"0", dict({{"0", dict({{"0", integer(0)}, {"1", list(std::move(separators))}})},
                  {"1", integer(0)},
                  {"2", integer(0)},
                  {"3", number(0.583)},
                  {"4", number(0.333)},
                  {"5", number(0.583)},
                  {"6", number(0.333)},
                  {"7", number(0.7)},
                  {"8", boolean(true)},
                  {"9", quote_sets()},
                  {"15", dict({{"0", text("")}})},
                  {"16", boolean(true)},
                  {"17", integer(0)}})},
      {"5", list({dict({{"0", integer(0)},
                        {"1", photoshop_version()},
                        {"2", raw("(0010000001001001111011100011100011101100000010000110000000)")},
                        {"3", raw("(01110)")},
                        {"4", engine_list()}})})},
      {"1", engine_list()},
      {"2", character_defaults()},
      {"3", paragraph_defaults()},
  });
}

std::vector<std::uint8_t> build_template() {
  EngineNode root = dict({{"98", dict({{"0", integer(14)}})},
                          {"0", document_resources()},
                          {"1", document_objects()}});
  // Has to happen before serialising, as it changes the whitespace held by the root node itself;
  // nested dictionaries keep theirs.
  root.closing_whitespace.clear();
  return serialize_engine_data_bytes(root, true);
}

}  // namespace

std::span<const std::uint8_t> text_engine_template_bytes() {
  // Built on the first call and kept until the program ends. The language guarantees a single
  // initialisation even when threads call this at once, and as the vector is const, the returned
  // span goes on pointing at the same bytes.
  static const std::vector<std::uint8_t> kTextEngineTemplate = build_template();
  return kTextEngineTemplate;
}

}  // namespace kestro::psd
