// The commands of a seeded editing session: what a host would send next, chosen at random
// from what the snapshot shows (layer kinds, masks, locks, selection, history).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_json.h"
#include "host_editor.h"

namespace kestro::test {

// splitmix64: the same numbers from a seed on every machine and standard library.
class SessionRng {
 public:
  explicit SessionRng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // A whole number in lo..hi (both included); lo when hi < lo.
  int between(int lo, int hi) {
    if (hi <= lo) return lo;
    return lo + int(next() % std::uint64_t(std::int64_t(hi) - lo + 1));
  }
  double unit() { return double(next() >> 11) * 0x1.0p-53; }
  bool chance(double p) { return unit() < p; }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[std::size_t(between(0, int(items.size()) - 1))];
  }

 private:
  std::uint64_t state_;
};

// One layer as the snapshot shows it.
struct SessionLayer {
  std::string id;
  std::string name;
  std::string parent;  // empty at the root
  std::string type;    // "pixel", "group", "text", "smartObject", "adjustment", "vector"
  std::string blend;
  bool visible = true;
  bool locked = false;
  bool clipping = false;
  bool mask = false;
  bool adjustment_drawn = false;
  bool transformable = false;  // smart objects: rendered again from their source when scaled
  bool replaceable = false;
  std::string source;  // smart objects: the id of the source they show
  json text;           // text layers: the snapshot's text model; null otherwise
  int x = 0, y = 0, width = 0, height = 0;
};

// How large the session's pieces may grow: the documents run at their own size, so what a
// command adds or makes (images, layers, canvases) is scaled to the document it started on.
struct SessionScale {
  // The canvas or layer area a resize, rotation or layer scaling may reach.
  std::int64_t max_area = 240 * 240;
  // The longest side of a host image (placed, added or replacing a layer's pixels).
  int image_side = 72;
  // The largest brush.
  int brush_size = 24;

  // For a session that starts on a document of width x height.
  static SessionScale of(int width, int height);
};

// What the host knows of the editor from its snapshot.
struct SessionView {
  int width = 0;
  int height = 0;
  std::uint64_t revision = 0;
  std::string active;
  bool can_undo = false;
  bool can_redo = false;
  bool selection_active = false;
  bool selection_empty = false;
  std::vector<SessionLayer> layers;  // the snapshot's order: a group before its contents
  SessionScale scale;

  static SessionView from(const json& snapshot, const SessionScale& scale);
  const SessionLayer* find(const std::string& id) const;
  // The layers of the list that holds `layer`, bottom first.
  std::vector<const SessionLayer*> siblings(const SessionLayer& layer) const;
  // `id` names `group` or a layer inside it.
  bool within(const std::string& id, const std::string& group) const;
};

// One command as the host sends it.
struct SessionCommand {
  json command;
  std::optional<HostImage> image;       // sent with dazo_editor_put_pixels
  std::vector<std::string> may_refuse;  // refusals the snapshot cannot foresee
  bool needs_token = false;             // takes the open interactive edit's token when sent
  bool closes_edit = false;             // ends an interactive edit: sent even when a step before it failed
  // A text edit that sends back the snapshot's model: the members the layer's text model
  // must show once it succeeds; null otherwise.
  json expect_text;
};

// The members of "set_text" that make the text model a host draws, and so the members of the
// snapshot's text object a host sends back when it edits a text.
const std::vector<std::string>& text_model_members();

// The next commands of a session: one command, or an interactive edit (its opening, live
// steps, and commit or cancel).
std::vector<SessionCommand> plan_commands(const SessionView& view, SessionRng& rng);

// An image the host hands over: smooth colours with stripes, opaque or with transparent
// parts, at most max_width x max_height.
HostImage session_image(SessionRng& rng, int max_width, int max_height, bool opaque);

}  // namespace kestro::test
