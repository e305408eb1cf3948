// Text-engine object authoring: the text object and frame of a text layer in the document
// text-engine block, with full paragraph and character property dictionaries.
#include <algorithm>
#include <cmath>
#include <vector>

#include "psd/text/text_engine_block.h"
#include "psd/text/text_fields.h"

namespace kestro::psd {

namespace {

// Turns the text inputs of one layer into engine nodes and stores them in the block's object and
// frame lists. set_object and append_object author the frame first, because the object records
// that frame's index, and then author the object from the text and its runs. pieces_of fits the
// paragraph and style runs to the UTF-16 length of the text, so the lengths written for both add
// up to the same total. The property builders then turn one run into a dictionary with numeric
// keys, putting fallbacks in place of several kinds of unusable number.
template <typename Run>
struct Piece {
  // Points into the caller's run vector, so a piece is valid only while that vector is alive and
  // unchanged. author_object also relies on this to recover the run's index.
  const Run* run;  // null: the default run
  std::int64_t length;
};

// Runs taken in order as consecutive pieces of the text's `units`: zero-length runs are
// dropped, the last piece grows to reach the end, pieces past it are cut from the end.
template <typename Run>
std::vector<Piece<Run>> pieces_of(const std::vector<Run>& runs, std::int64_t units) {
  std::vector<Piece<Run>> pieces;
  std::int64_t sum = 0;
  for (const Run& run : runs) {
    if (run.length > 0) {
      pieces.push_back({&run, run.length});
      sum += run.length;
    }
  }
  // With no run of positive length, one default piece covers the whole text.
  if (pieces.empty()) return {{nullptr, units}};
  if (sum < units) {
    // Runs of 3 and 4 over 10 units become pieces of 3 and 7.
    pieces.back().length += units - sum;
  } else {
    std::int64_t excess = sum - units;
    // Runs of 4, 3 and 5 over 6 units have an excess of 6: the 5 is dropped whole, the 3 shrinks
    // to 2, and pieces of 4 and 2 remain.
    while (excess > 0 && !pieces.empty()) {
      const std::int64_t taken = std::min(pieces.back().length, excess);
      pieces.back().length -= taken;
      excess -= taken;
      if (pieces.back().length <= 0) pieces.pop_back();
    }
    // Everything is cut away only when there are no units to cover. A single default piece of that
    // length keeps the result from being empty.
    if (pieces.empty()) return {{nullptr, units}};
  }
  return pieces;
}

// Items added to a node that is not a list would never be written.
bool holds_items(const EngineNode* node) { return node != nullptr && node->kind == EngineNodeKind::list; }

// Both limits are exclusive, so 0.01 and 10 themselves also give 1.2, as do NaN and infinity.
double usable_factor(double factor) {
  return std::isfinite(factor) && factor > 0.01 && factor < 10 ? factor : 1.2;
}

EngineNode triple(double a, double b, double c) {
  return engine_list_of({engine_number(a), engine_number(b), engine_number(c)});
}

// The colour list starts with a fixed 1.0, followed by the channels scaled from 0..255 to 0..1; a
// channel of 51 is written as 0.2.
EngineNode paint_node(RgbColor color) {
  return engine_dict_of(
      {{"99", engine_name("SimplePaint")},
       {"0", engine_dict_of({{"0", engine_integer(1)},
                             {"1", engine_list_of({engine_number(1.0), engine_number(color.r / 255.0),
                                                   engine_number(color.g / 255.0),
                                                   engine_number(color.b / 255.0)})}})}});
}

// Keys 0 to 5, 7 and 33 come from the run and the rest are constants. Justification is clamped
// into its range, and a direction other than "rtl" writes 0. Key 13 is 8 here but 0 in the
// template's paragraph_defaults, so the two tables can't simply be merged.
EngineNode paragraph_properties(const PsdTextParagraphRun& r) {
  return engine_dict_of({
      {"0", engine_integer(std::clamp(r.justification, 0, kMaxParagraphJustification))},
      {"1", engine_number(r.first_line_indent)},
      {"2", engine_number(r.start_indent)},
      {"3", engine_number(r.end_indent)},
      {"4", engine_number(r.space_before)},
      {"5", engine_number(r.space_after)},
      {"7", engine_number(usable_factor(r.auto_leading))},
      {"8", engine_integer(0)},
      {"9", engine_bool(true)},
      {"10", engine_integer(6)},
      {"11", engine_integer(2)},
      {"12", engine_integer(2)},
      {"13", engine_integer(8)},
      {"14", engine_number(36.0)},
      {"15", engine_bool(true)},
      {"17", triple(0.8, 1.0, 1.33)},
      {"18", triple(0.0, 0.0, 0.0)},
      {"19", triple(1.0, 1.0, 1.0)},
      {"21", engine_bool(false)},
      {"23", engine_bool(true)},
      {"24", engine_integer(0)},
      {"25", engine_integer(0)},
      {"27", engine_nil()},
      {"28", engine_nil()},
      {"29", engine_bool(false)},
      {"33", engine_integer(r.direction == "rtl" ? 1 : 0)},
      {"35", engine_integer(1)},
      {"36", engine_nil()},
      {"37", engine_integer(0)},
      {"40", engine_integer(2)},
  });
}

// The caller supplies the font index and the auto-leading factor, since both depend on data
// outside the style run. Among the constants, keys 35, 38 and 88 differ from the template's
// character_defaults; the others written here agree with it.
EngineNode character_properties(const PsdTextStyleRun& s, int font_index, double factor) {
  const double size = std::isfinite(s.font_size) ? std::max(s.font_size, 1.0) : 1.0;
  // A leading counts as explicit only if auto leading is off and the value is present, finite and
  // positive. Otherwise key 4 is written as true and the leading is computed.
  const bool explicit_leading = !s.auto_leading && s.leading && std::isfinite(*s.leading) && *s.leading > 0;
  // Uses the clamped size, so a size of 20 with a factor of 1.2 gives 24, and a size of 0 gives
  // 1.2 rather than 0.
  const double leading = explicit_leading ? *s.leading : factor * size;
  // A zero, negative or non-finite scale falls back to 1.0, the unscaled glyph.
  const auto scale = [](double v) { return std::isfinite(v) && v > 0 ? v : 1.0; };
  EngineNode d = engine_dict_of({
      {"0", engine_integer(std::max(font_index, 0))},
      {"1", engine_number(size)},
      {"2", engine_bool(s.faux_bold)},
      {"3", engine_bool(s.faux_italic)},
      {"4", engine_bool(!explicit_leading)},
      {"5", engine_number(leading)},
      {"6", engine_number(scale(s.horizontal_scale))},
      {"7", engine_number(scale(s.vertical_scale))},
      {"8", engine_integer(std::isfinite(s.tracking) ? round_to_integer(s.tracking) : 0)},
      {"9", engine_number(0.0)},
      {"11", engine_integer(1)},
  });
  for (const char* key : {"12", "13", "14", "15", "16"}) d.set(key, engine_integer(0));
  d.set("18", engine_bool(true));
  for (const char* key : {"19", "20", "23", "24", "25", "26", "27", "28", "29"}) d.set(key, engine_bool(false));
  d.set("30", engine_integer(0));
  for (const char* key : {"31", "32", "33"}) d.set(key, engine_bool(false));
  d.set("35", engine_integer(1));
  d.set("36", engine_number(0.0));
  d.set("37", engine_integer(2));
  d.set("38", engine_integer(14));
  d.set("39", engine_integer(0));
  d.set("52", engine_bool(false));
  d.set("53", paint_node(s.color));
  d.set("54", paint_node(RgbColor{0, 0, 0}));
  d.set("68", engine_integer(0));
  d.set("70", engine_integer(0));
  d.set("72", engine_number(0.0));
  d.set("73", engine_number(0.0));
  d.set("75", engine_bool(false));
  d.set("85", engine_integer(0));
  d.set("87", engine_number(100.0));
  d.set("88", engine_bool(false));
  d.set("92", engine_number(0.0));
  return d;
}

// Paragraph and style lists share this shape: the sheet sits two levels down under key 0, and the
// number of units it covers is under key 1.
EngineNode sheet_entry(EngineNode sheet, std::int64_t length) {
  return engine_dict_of({{"0", engine_dict_of({{"0", std::move(sheet)}})}, {"1", engine_integer(length)}});
}

}  // namespace

// Replaces the object at the index and returns that index; an index past the end appends instead
// and returns the new position.
std::size_t TextEngineBlock::set_object(std::size_t index, const TextEngineInputs& inputs) {
  EngineNode* object_list = objects();
  EngineNode* frame_list = frames();
  // Both lists are checked before either is changed, so a frame is not added when there is nowhere
  // to put its object.
  if (!holds_items(object_list) || !holds_items(frame_list)) return 0;
  if (index >= object_list->items.size()) return append_object(inputs);
  std::size_t frame = 0;
  const std::optional<std::size_t> named = object_frame_index(index);
  // Overwriting the named frame in place keeps the positions of all other frames, which other
  // objects refer to by index. A missing or out-of-range index gets a new frame at the end for the
  // same reason.
  if (named && *named < frame_list->items.size()) {
    frame = *named;
    frame_list->items[frame] = author_frame(inputs);
  } else {
    frame_list->items.push_back(author_frame(inputs));
    frame = frame_list->items.size() - 1;
  }
  // Authoring may append fonts, which never moves the object list.
  EngineNode object = author_object(inputs, frame);
  objects()->items[index] = std::move(object);
  return index;
}

std::size_t TextEngineBlock::append_object(const TextEngineInputs& inputs) {
  EngineNode* frame_list = frames();
  if (!holds_items(objects()) || !holds_items(frame_list)) return 0;
  frame_list->items.push_back(author_frame(inputs));
  // The frame's index has to be known before the object is authored, because the object stores it.
  const std::size_t frame = frame_list->items.size() - 1;
  EngineNode object = author_object(inputs, frame);
  // Looked up after author_object, which can change the block by adding fonts.
  EngineNode* object_list = objects();
  object_list->items.push_back(std::move(object));
  return object_list->items.size() - 1;
}

EngineNode TextEngineBlock::author_frame(const TextEngineInputs& inputs) const {
  // Written three times below: twice in the pair under key 6 and, as an integer and a number,
  // under key 11. All of them must change together.
  const double x = inputs.box_text ? -2.0 : -1.0;
  EngineNode properties = engine_dict();
  if (inputs.box_text) properties.set("0", engine_integer(1));
  if (inputs.vertical) properties.set("1", engine_integer(2));
  properties.set("6", engine_list_of({engine_number(x), engine_number(x)}));
  if (inputs.box_text) {
    properties.set("10", engine_dict_of({{"0", engine_integer(2)}, {"1", engine_number(0.0)}}));
  }
  properties.set("11", engine_dict_of({{"4", engine_integer(static_cast<long long>(x))},
                                       {"18", engine_number(x)},
                                       {"22", engine_number(0.025)}}));
  EngineNode frame = engine_dict();
  if (inputs.box_text) {
    // Sides that are not finite or are below 1 become 1, so the box keeps a positive area.
    const auto side = [](double v) { return std::isfinite(v) ? std::max(v, 1.0) : 1.0; };
    const double w = side(inputs.box_width);
    const double h = side(inputs.box_height);
    EngineNode corners = engine_list();
    // Goes round the box from the origin, writing each corner four times, 32 numbers in all. A 200
    // by 50 box gives 0 0, then 200 0, 200 50 and 0 50, four times each.
    for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
      for (int repeat = 0; repeat < 4; ++repeat) {
        corners.items.push_back(engine_number(cx));
        corners.items.push_back(engine_number(cy));
      }
    }
    frame.set("1", engine_dict_of({{"0", std::move(corners)}}));
  }
  frame.set("2", std::move(properties));
  return engine_dict_of({{"0", std::move(frame)}});
}

EngineNode TextEngineBlock::author_object(const TextEngineInputs& inputs, std::size_t frame_index) {
  // Run lengths count UTF-16 units, not bytes: "é" is two bytes in UTF-8 but one unit, and a
  // character beyond U+FFFF is two units.
  const std::int64_t units = static_cast<std::int64_t>(utf16_unit_count(inputs.engine_text));
  const std::vector<Piece<PsdTextParagraphRun>> paragraphs = pieces_of(inputs.paragraph_runs, units);
  const std::vector<Piece<PsdTextStyleRun>> styles = pieces_of(inputs.style_runs, units);
  const PsdTextParagraphRun default_paragraph;
  const PsdTextStyleRun default_style;

  EngineNode paragraph_list = engine_list();
  EngineNode length_list = engine_list();
  for (const auto& piece : paragraphs) {
    const PsdTextParagraphRun& run = piece.run != nullptr ? *piece.run : default_paragraph;
    paragraph_list.items.push_back(sheet_entry(
        engine_dict_of({{"0", engine_string("")}, {"5", paragraph_properties(run)}, {"6", engine_integer(0)}}),
        piece.length));
    // Paragraph lengths are written a second time for the view part, from the same pieces, so both
    // lists agree.
    length_list.items.push_back(engine_dict_of(
        {{"0", engine_dict_of({{"1", engine_integer(1)}})}, {"1", engine_integer(piece.length)}}));
  }

  EngineNode style_list = engine_list();
  std::int64_t start = 0;
  for (const auto& piece : styles) {
    const PsdTextStyleRun& run = piece.run != nullptr ? *piece.run : default_style;
    std::string name = "Arial";
    if (piece.run != nullptr) {
      // The name is found by the run's place in the input, not the piece's, because zero-length
      // runs were dropped. If run 0 is empty, the first piece is run 1 and takes font_names[1].
      const auto position = static_cast<std::size_t>(piece.run - inputs.style_runs.data());
      if (position < inputs.font_names.size() && !inputs.font_names[position].empty()) {
        name = inputs.font_names[position];
      }
    }
    const int font = font_index(name);
    double factor = 1.2;
    std::int64_t end = 0;
    for (const auto& paragraph : paragraphs) {
      end += paragraph.length;
      // Picks the paragraph holding the first unit of the style piece. With paragraphs of 5 and 7
      // units, a style starting at 5 skips the first (5 > 5 fails) and uses the second (12 > 5). A
      // style that spans several paragraphs takes its factor from the first of them.
      if (end > start) {
        factor = usable_factor((paragraph.run != nullptr ? *paragraph.run : default_paragraph).auto_leading);
        break;
      }
    }
    style_list.items.push_back(sheet_entry(
        engine_dict_of({{"0", engine_string("")}, {"5", engine_integer(0)},
                        {"6", character_properties(run, font, factor)}}),
        piece.length));
    start += piece.length;
  }

  // Needs vertical text and at least one run with baseline direction 2. It scans the input runs
  // rather than the pieces, so a zero-length run counts too.
  const bool direction_mode = inputs.vertical &&
                              std::any_of(inputs.style_runs.begin(), inputs.style_runs.end(),
                                          [](const PsdTextStyleRun& r) { return r.baseline_direction == 2; });
  EngineNode text = engine_dict_of({
      {"0", engine_string(inputs.engine_text)},
      {"5", engine_dict_of({{"0", std::move(paragraph_list)}})},
      {"6", engine_dict_of({{"0", std::move(style_list)}})},
      {"10", engine_dict_of({{"0", engine_integer(direction_mode ? 4 : 1)}, {"2", engine_bool(true)}})},
  });
  // Ties the object to its frame through the index under key 0. The version values under key 4 are
  // the same as those of photoshop_version in the template.
  EngineNode view = engine_dict_of({
      {"4", engine_dict_of({{"0", engine_integer(7)}, {"1", engine_integer(11)}, {"2", engine_integer(0)},
                            {"3", engine_string("Photoshop")}})},
      {"5", engine_integer(0)},
      {"0", engine_list_of({engine_dict_of({{"0", engine_integer(static_cast<long long>(frame_index))}})})},
      {"1", engine_dict_of({{"0", std::move(length_list)}})},
  });
  return engine_dict_of({{"0", std::move(text)}, {"1", std::move(view)}});
}

}  // namespace kestro::psd
