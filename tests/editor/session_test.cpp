// Seeded editing sessions through the C interface, as a host runs them: random commands of
// every kind that changes pixels, geometry or layers (images placed and replaced, text,
// crops and rotations, filters, adjustments and adjustment layers of every kind, masks,
// brushes, layer operations, shapes made pixels and emptied, interactive edits, batches,
// undo and redo) on corpus files at their own size and on generated canvases. After each
// command the render and the written file are recorded by revision; undo and redo must
// bring back the recorded states, the written file opened again must render as its state
// did and, written again, give the same bytes, the file saved last, opened again, must take
// the same next commands alike, and a second run of the same seed must give the same bytes
// (session_recorder.h lists every check).
//
// CI runs one session per document below that is not marked extended, each a test of its
// own, and replays some of them. Longer runs are opt-in, through the environment:
//   DAZO_SESSION_SEEDS     seeds to run on every document: "n" (1..n) or "first-last"; the
//                          extended documents join the others, and every document is
//                          replayed (with the first seed)
//   DAZO_SESSION_STEPS     steps per session (default each document's CI steps, or 300
//                          with DAZO_SESSION_SEEDS)
//   DAZO_SESSION_DOCUMENT  only the documents whose label contains this text
//   DAZO_SESSION_LOG       when set, every command is printed with its outcome
// An opt-in run prints, for each document, the sessions run, the commands sent, the states
// recorded and the faults found (each, repeats included).
// for example
//   DAZO_SESSION_SEEDS=1-50 build-dev/tests/editor/editor_session_tests
// A fault names its document, seed and step, and the commands before it; to see the whole
// session, run that seed alone with the log on:
//   DAZO_SESSION_SEEDS=7-7 DAZO_SESSION_DOCUMENT=groups DAZO_SESSION_LOG=1
//   build-dev/tests/editor/editor_session_tests --gtest_filter='RecordedSessions.*'
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host_editor.h"
#include "session_recorder.h"
#include "support/corpus_bytes.h"
#include "support/psd_layer_records.h"

namespace kestro::test {
namespace {

constexpr int kCiSteps = 40;
constexpr int kOptInSteps = 300;

struct SessionDocument {
  const char* label;
  // In the corpus; empty: a canvas of width x height, generated with content and opened
  // from the file it was saved to when `generated`, else new and blank.
  const char* file;
  int width = 0;
  int height = 0;
  bool generated = false;
  std::uint64_t seed = 1;  // of the CI session
  int steps = kCiSteps;    // of the CI session
  bool replayed = false;   // replayed in CI too
  bool extended = false;   // only in the opt-in runs
  // The corpus file with this layer record's pixels taken away as `emptying` says, as another
  // program leaves a layer it emptied; -1 for the file as it is.
  int emptied_record = -1;
  LayerEmptying emptying = LayerEmptying::transparent;
};

// Every document runs at its own size. The large generated canvases hold layers of many
// bands of rows each, and the file they open from keeps its composite in several pieces. The
// CMYK, grayscale, 16- and 32-bit files are converted as they open, and their sessions go on
// from files saved as 8-bit RGB.
const SessionDocument kSessionDocuments[] = {
    {"new canvas", "", 120, 90, false, 2, kCiSteps, true},
    {"large generated canvas", "", 4000, 3000, true, 3, 8},
    {"placed layers", "psd-tools/placedLayer.psd", 0, 0, false, 12, kCiSteps, true},
    {"clipped adjustment and text", "psd-tools/clip-adjustment.psd", 0, 0, false, 13},
    {"groups", "ag-psd/read/groups/src.psd", 0, 0, false, 14},
    {"vector layer with masks", "ag-psd/read/vector-layer/src.psd", 0, 0, false, 15},
    {"adjustment layers", "ag-psd/read-write/adjustments/src.psd", 0, 0, false, 17},
    {"clipped adjustments and shapes", "psd-tools/clipping-mask2.psd", 0, 0, false, 22, 12},
    {"masked adjustment", "psd-tools/adjustment-mask.psd", 0, 0, false, 23, 24},
    {"shapes and notes", "psd-tools/note.psd", 0, 0, false, 24},
    {"another program's text made transparent", "psd-tools/text.psd", 0, 0, false, 33, kCiSteps, false, false, 1},
    {"another program's text emptied", "psd-tools/text.psd", 0, 0, false, 32, kCiSteps, false, true, 1,
     LayerEmptying::emptied},
    {"blending and clipping", "psd-tools/blend-and-clipping.psd", 0, 0, false, 18, kCiSteps, false, true},
    {"text with effects", "psd-tools/effect-stroke-gradient.psd", 0, 0, false, 16, kCiSteps, false, true},
    {"groups, text and shapes", "psd.rb/example.psd", 0, 0, false, 19, kCiSteps, false, true},
    {"smart filter", "ag-psd/read/smart-filter/src.psd", 0, 0, false, 20, kCiSteps, false, true},
    {"layer effects", "psd-tools/layer_effects.psd", 0, 0, false, 21, kCiSteps, false, true},
    {"masks and shapes", "psd-tools/masks.psd", 0, 0, false, 25, kCiSteps, false, true},
    {"fills shown beyond their outlines", "psd-tools/layer_mask_data.psd", 0, 0, false, 28, kCiSteps, false, true},
    {"fills and shapes drawn on opening", "psd-tools/adjustment-fillers.psd", 0, 0, false, 29, kCiSteps, false, true},
    {"CMYK shapes and blend modes", "psd-tools/blend-modes/cmyk-blend-modes.psd", 0, 0, false, 30, 24},
    {"grayscale shapes and blend modes", "psd-tools/blend-modes/gray-blend-modes.psd", 0, 0, false, 31, kCiSteps, false, true},
    {"32-bit vector masks", "psd-tools/vector-mask.psd", 0, 0, false, 34},
    {"32-bit gradient fill", "psd-tools/gradient-fill.psd", 0, 0, false, 35, kCiSteps, false, true},
    {"16-bit adjustments", "psd-tools/adjustments/posterize_16bits_rgb.psd", 0, 0, false, 36, kCiSteps, false, true},
    {"CMYK adjustments", "psd-tools/adjustments/curves_cmyk.psd", 0, 0, false, 37},
    {"grayscale text", "psd-tools/descriptors/stroke-color-descriptors-gray.psd", 0, 0, false, 38},
    {"6000 x 4000 generated canvas", "", 6000, 4000, true, 26, kCiSteps, false, true},
    {"8000 x 8000 generated canvas", "", 8000, 8000, true, 27, kCiSteps, false, true},
};

const char* environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool opted_in() { return environment("DAZO_SESSION_SEEDS") != nullptr; }

std::vector<const SessionDocument*> session_documents(bool replay) {
  std::vector<const SessionDocument*> out;
  const char* only = environment("DAZO_SESSION_DOCUMENT");
  for (const SessionDocument& document : kSessionDocuments) {
    if (only != nullptr && std::string(document.label).find(only) == std::string::npos) continue;
    if (opted_in() || (!document.extended && (!replay || document.replayed))) out.push_back(&document);
  }
  return out;
}

std::vector<std::uint64_t> session_seeds(const SessionDocument& document) {
  const char* text = environment("DAZO_SESSION_SEEDS");
  if (text == nullptr) return {document.seed};
  const std::string range = text;
  const std::size_t dash = range.find('-');
  std::uint64_t first = 1;
  std::uint64_t last = std::strtoull(range.c_str(), nullptr, 10);
  if (dash != std::string::npos) {
    first = last;
    last = std::strtoull(range.c_str() + dash + 1, nullptr, 10);
  }
  std::vector<std::uint64_t> seeds;
  for (std::uint64_t seed = first; seed <= last; ++seed) seeds.push_back(seed);
  return seeds;
}

int session_steps(const SessionDocument& document) {
  if (const char* text = environment("DAZO_SESSION_STEPS")) return std::atoi(text);
  return opted_in() ? kOptInSteps : document.steps;
}

// Sends the command (with the image when there is one); the test stops at a refusal.
void build(HostEditor& editor, const json& command, const HostImage* image = nullptr) {
  const std::string text = command.dump();
  const std::string error = image ? editor.put(text, image->rgba, image->width, image->height) : editor.send(text);
  ASSERT_EQ(error, "") << text;
}

// A canvas a host has worked on and saved: a painted background of many bands, bands of
// brush strokes, an image, a placed image, a text, a blank layer to paint on and a group;
// written as PSD and opened again. At 8000 x 8000 its layers come to the edge of the re-open
// budget.
std::unique_ptr<HostEditor> generated_document(int width, int height) {
  HostEditor editor(width, height);
  SessionRng rng(std::uint64_t(width) * 31 + std::uint64_t(height));
  build(editor, {{"op", "fill"}, {"color", "#d8e4f0"}});
  for (int i = 0; i < 6; ++i) {
    const int y = height * (2 * i + 1) / 12;
    build(editor, {{"op", "stroke"},
                   {"points", {{{"x", 0}, {"y", y}}, {{"x", width}, {"y", y + height / 20}}}},
                   {"color", i % 2 == 0 ? "#40608080" : "#a0502060"},
                   {"size", std::max(2, height / 30)},
                   {"softness", 60}});
  }
  const HostImage photo = session_image(rng, width / 6, height / 6, true);
  build(editor, {{"op", "add_image"}, {"name", "Photo"}, {"x", width / 5}, {"y", height / 4}}, &photo);
  const HostImage logo = session_image(rng, width / 12, height / 12, false);
  build(editor, {{"op", "place_image"}, {"name", "Logo"}}, &logo);
  build(editor, {{"op", "transform_layer"}, {"x", width / 2}, {"y", height / 2}});
  const HostImage glyphs = session_image(rng, std::max(8, width / 8), std::max(8, height / 40), false);
  build(editor, {{"op", "set_text"}, {"text", "Generated"}, {"fontSize", std::max(8, height / 40)},
                 {"x", width / 10}, {"y", height / 12}}, &glyphs);
  build(editor, {{"op", "add_layer"}, {"name", "Paint"}});
  build(editor, {{"op", "add_group"}, {"name", "Looks"}});
  const std::vector<std::uint8_t> file = editor.write_psd();
  if (file.empty()) ADD_FAILURE() << "writing the generated document failed: " << dazo_editor_last_error();
  return std::make_unique<HostEditor>(std::span<const std::uint8_t>(file));
}

std::unique_ptr<HostEditor> open_session_document(const SessionDocument& document) {
  if (*document.file != '\0') {
    std::vector<std::uint8_t> bytes = corpus_bytes(document.file);
    if (document.emptied_record >= 0) {
      bytes = psd_file_with_layer_emptied(bytes, std::size_t(document.emptied_record), document.emptying);
    }
    return std::make_unique<HostEditor>(std::span<const std::uint8_t>(bytes));
  }
  if (document.generated) return generated_document(document.width, document.height);
  return std::make_unique<HostEditor>(document.width, document.height);
}

// The document's label as a test name: letters and digits, the rest underscores.
std::string test_name(const SessionDocument& document) {
  std::string name;
  for (const char* c = document.label; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name.push_back(*c);
    else if (!name.empty() && name.back() != '_') name.push_back('_');
  }
  return name;
}

// Undo, redo, reopening and saved files agree with every state of the document's sessions.
class RecordedSession : public testing::Test {
 public:
  explicit RecordedSession(const SessionDocument& document) : document_(document) {}

  void TestBody() override {
    int sessions = 0;
    long long commands = 0;
    long long states = 0;
    int faults = 0;
    for (const std::uint64_t seed : session_seeds(document_)) {
      const std::unique_ptr<HostEditor> editor = open_session_document(document_);
      ASSERT_TRUE(editor->is_open()) << document_.label << ": " << editor->open_error();
      SessionRecorder session(*editor, document_.label, SessionChecks::full);
      session.set_log(environment("DAZO_SESSION_LOG") != nullptr);
      session.run(seed, session_steps(document_));
      EXPECT_GE(session.commands_sent(), session_steps(document_)) << document_.label;
      ++sessions;
      commands += session.commands_sent();
      states += session.states_recorded();
      faults += session.faults_found();
    }
    if (opted_in()) {
      std::printf("%s: %d sessions, %lld commands, %lld states, %d faults\n", document_.label, sessions,
                  commands, states, faults);
    }
  }

 private:
  const SessionDocument& document_;
};

// Two runs of one seed send the same commands and reach the same states: the same renders,
// and the same files and snapshots but for the random smart-object ids.
class ReplayedSession : public testing::Test {
 public:
  explicit ReplayedSession(const SessionDocument& document) : document_(document) {}

  void TestBody() override {
    const std::uint64_t seed = session_seeds(document_).front();
    std::vector<std::uint64_t> runs[2];
    for (std::vector<std::uint64_t>& digests : runs) {
      const std::unique_ptr<HostEditor> editor = open_session_document(document_);
      ASSERT_TRUE(editor->is_open()) << document_.label << ": " << editor->open_error();
      SessionRecorder session(*editor, document_.label, SessionChecks::digests_only);
      session.run(seed, session_steps(document_));
      digests = session.digests();
    }
    ASSERT_GE(runs[0].size(), std::size_t(session_steps(document_))) << document_.label;
    ASSERT_EQ(runs[0].size(), runs[1].size()) << document_.label;
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
      ASSERT_EQ(runs[0][i], runs[1][i]) << document_.label << ", seed " << seed << ": command " << i + 1
                                        << " reached another state in the second run";
    }
  }

 private:
  const SessionDocument& document_;
};

// Each document's sessions are a test of their own (RecordedSessions.<label> and
// ReplayedSessions.<label>), so that ctest runs them side by side.
template <class Session>
void register_sessions(const char* suite, bool replay) {
  for (const SessionDocument* document : session_documents(replay)) {
    testing::RegisterTest(suite, test_name(*document).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [document]() -> testing::Test* { return new Session(*document); });
  }
}

const bool kSessionsRegistered = [] {
  register_sessions<RecordedSession>("RecordedSessions", false);
  register_sessions<ReplayedSession>("ReplayedSessions", true);
  return true;
}();

}  // namespace
}  // namespace kestro::test
