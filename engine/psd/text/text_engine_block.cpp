// TextEngineBlock: parsing, serializing and the accessors of the document text-engine block.
#include "psd/text/text_engine_block.h"

namespace kestro::psd {

// Holds the block as one node tree and reads or edits it by following paths of numeric keys from
// root. parse accepts a tree only when the object, frame and font paths resolve, but it does not
// check that they are lists, so object_count and font_index test the kind themselves. objects and
// frames give pointers into root, null when the path is missing, and edits made through them are
// part of what serialize writes.
std::optional<TextEngineBlock> TextEngineBlock::parse(std::span<const std::uint8_t> payload) {
  std::optional<EngineNode> tree = parse_engine_data(payload, true);
  if (!tree) return std::nullopt;
  TextEngineBlock block;
  block.root = std::move(*tree);
  if (block.root.at_path({"1", "1"}) == nullptr || block.root.at_path({"0", "8", "0"}) == nullptr ||
      block.root.at_path({"0", "1", "0"}) == nullptr) {
    return std::nullopt;
  }
  return block;
}

TextEngineBlock TextEngineBlock::from_template() {
  if (std::optional<TextEngineBlock> block = parse(text_engine_template_bytes())) return std::move(*block);
  // With an empty dictionary as root the lists are missing: objects() is null, object_count() is 0
  // and font_index() returns 1.
  TextEngineBlock empty;
  empty.root = engine_dict();
  return empty;
}

std::vector<std::uint8_t> TextEngineBlock::serialize() const {
  return serialize_engine_data_bytes(root, true);
}

EngineNode* TextEngineBlock::objects() { return root.at_path({"1", "1"}); }
const EngineNode* TextEngineBlock::objects() const { return root.at_path({"1", "1"}); }
EngineNode* TextEngineBlock::frames() { return root.at_path({"0", "8", "0"}); }

std::size_t TextEngineBlock::object_count() const {
  const EngineNode* list = objects();
  return list != nullptr && list->kind == EngineNodeKind::list ? list->items.size() : 0;
}

std::optional<std::string> TextEngineBlock::object_text(std::size_t index) const {
  const EngineNode* list = objects();
  if (list == nullptr || index >= list->items.size()) return std::nullopt;
  const EngineNode* text = list->items[index].at_path({"0", "0"});
  if (text == nullptr) return std::nullopt;
  return text->string_utf8();
}

// The number is not compared with the frame list, so a caller must check its range before
// indexing.
std::optional<std::size_t> TextEngineBlock::object_frame_index(std::size_t index) const {
  const EngineNode* list = objects();
  if (list == nullptr || index >= list->items.size()) return std::nullopt;
  const EngineNode* frame = list->items[index].at_path({"1", "0", "0", "0"});
  if (frame == nullptr) return std::nullopt;
  const std::optional<long long> value = frame->integer();
  // A negative value would become a huge index in the cast.
  if (!value || *value < 0) return std::nullopt;
  return static_cast<std::size_t>(*value);
}

int TextEngineBlock::font_index(const std::string& name) {
  EngineNode* fonts = root.at_path({"0", "1", "0"});
  if (fonts == nullptr || fonts->kind != EngineNodeKind::list) return 1;
  for (std::size_t i = 0; i < fonts->items.size(); ++i) {
    const EngineNode* entry_name = fonts->items[i].at_path({"0", "0", "0"});
    // Entries without a name are skipped but keep their position, since the index counts list
    // places.
    if (entry_name == nullptr) continue;
    if (const std::optional<std::string> text = entry_name->string_utf8(); text && *text == name) {
      return static_cast<int>(i);
    }
  }
  // The name goes at 0/0/0, the path searched above, so a second call finds it. Appending leaves
  // earlier indices unchanged: a new name in a list of two gets 2.
  fonts->items.push_back(engine_dict_of(
      {{"0", engine_dict_of({{"99", engine_name("CoolTypeFont")},
                             {"0", engine_dict_of({{"0", engine_string(name)}, {"2", engine_integer(1)}})}})}}));
  return static_cast<int>(fonts->items.size() - 1);
}

void TextEngineBlock::strip_layout_caches() {
  EngineNode* list = objects();
  if (list == nullptr) return;
  for (EngineNode& object : list->items) {
    // Only the 2 entry goes; its parent must stay, because object_frame_index reads the frame
    // number beneath it.
    if (EngineNode* view = object.find("1")) view->erase("2");
  }
}

}  // namespace kestro::psd
