// Seeded editing sessions through the C interface, as a host runs them: random commands of
// every kind that changes pixels, geometry or layers (images placed and replaced, text,
// crops and rotations, filters, adjustments, masks, brushes, layer operations, interactive
// edits, batches, undo and redo) on corpus files and on a new canvas. After each command
// the render and the written file are recorded by revision; undo and redo must bring back
// the recorded states, the written file opened again must render as its state did, and a
// second run of the same seed must give the same bytes (session_recorder.h lists every
// check).
//
// CI runs one short session per small document, and replays two of them. Longer runs are
// opt-in, through the environment:
//   DAZO_SESSION_SEEDS     seeds to run on every document: "n" (1..n) or "first-last"; the
//                          larger corpus documents join the small ones, and every document
//                          is replayed (with the first seed)
//   DAZO_SESSION_STEPS     steps per session (default 40, or 300 with DAZO_SESSION_SEEDS)
//   DAZO_SESSION_DOCUMENT  only the documents whose label contains this text
//   DAZO_SESSION_LOG       when set, every command is printed with its outcome
// for example
//   DAZO_SESSION_SEEDS=1-50 build-dev/tests/editor/editor_session_tests
// A fault names its document, seed and step, and the commands before it; to see the whole
// session, run that seed alone with the log on:
//   DAZO_SESSION_SEEDS=7-7 DAZO_SESSION_DOCUMENT=groups DAZO_SESSION_LOG=1
//   build-dev/tests/editor/editor_session_tests --gtest_filter='*Recorded*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host_editor.h"
#include "session_recorder.h"
#include "support/corpus_bytes.h"

namespace kestro::test {
namespace {

struct SessionDocument {
  const char* label;
  const char* file;  // in the corpus; empty: a new canvas of width x height
  int width = 0;
  int height = 0;
  std::uint64_t seed = 1;  // of the CI session
  bool replayed = false;   // replayed in CI too
  bool extended = false;   // only in the opt-in runs
};

const SessionDocument kSessionDocuments[] = {
    {"new canvas", "", 120, 90, 2, true},
    {"placed layers", "psd-tools/placedLayer.psd", 0, 0, 12, true},
    {"clipped adjustment and text", "psd-tools/clip-adjustment.psd", 0, 0, 13},
    {"groups", "ag-psd/read/groups/src.psd", 0, 0, 14},
    {"vector layer with masks", "ag-psd/read/vector-layer/src.psd", 0, 0, 15},
    {"text with effects", "psd-tools/effect-stroke-gradient.psd", 0, 0, 16, false, true},
    {"adjustment layers", "ag-psd/read-write/adjustments/src.psd", 0, 0, 17, false, true},
    {"blending and clipping", "psd-tools/blend-and-clipping.psd", 0, 0, 18, false, true},
    {"groups, text and shapes", "psd.rb/example.psd", 0, 0, 19, false, true},
    {"smart filter", "ag-psd/read/smart-filter/src.psd", 0, 0, 20, false, true},
    {"layer effects", "psd-tools/layer_effects.psd", 0, 0, 21, false, true},
};

constexpr int kCiSteps = 40;
constexpr int kOptInSteps = 300;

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

int session_steps() {
  if (const char* text = environment("DAZO_SESSION_STEPS")) return std::atoi(text);
  return opted_in() ? kOptInSteps : kCiSteps;
}

std::unique_ptr<HostEditor> open_session_document(const SessionDocument& document) {
  if (*document.file == '\0') return std::make_unique<HostEditor>(document.width, document.height);
  const std::vector<std::uint8_t> bytes = corpus_bytes(document.file);
  return std::make_unique<HostEditor>(std::span<const std::uint8_t>(bytes));
}

TEST(EditingSessions, UndoRedoAndReopeningAgreeWithEveryRecordedState) {
  for (const SessionDocument* document : session_documents(false)) {
    for (const std::uint64_t seed : session_seeds(*document)) {
      const std::unique_ptr<HostEditor> editor = open_session_document(*document);
      ASSERT_TRUE(editor->is_open()) << document->file << ": " << editor->open_error();
      SessionRecorder session(*editor, document->label, SessionChecks::full);
      session.set_log(environment("DAZO_SESSION_LOG") != nullptr);
      session.run(seed, session_steps());
      EXPECT_GE(session.commands_sent(), session_steps()) << document->label;
    }
  }
}

// Two runs of one seed send the same commands and reach the same states: the same renders,
// and the same files and snapshots but for the random smart-object ids.
TEST(EditingSessions, TheSameSeedGivesTheSameBytes) {
  for (const SessionDocument* document : session_documents(true)) {
    const std::uint64_t seed = session_seeds(*document).front();
    std::vector<std::uint64_t> runs[2];
    for (std::vector<std::uint64_t>& digests : runs) {
      const std::unique_ptr<HostEditor> editor = open_session_document(*document);
      ASSERT_TRUE(editor->is_open()) << document->file << ": " << editor->open_error();
      SessionRecorder session(*editor, document->label, SessionChecks::digests_only);
      session.run(seed, session_steps());
      digests = session.digests();
    }
    ASSERT_GE(runs[0].size(), std::size_t(session_steps())) << document->label;
    ASSERT_EQ(runs[0].size(), runs[1].size()) << document->label;
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
      ASSERT_EQ(runs[0][i], runs[1][i]) << document->label << ", seed " << seed << ": command " << i + 1
                                        << " reached another state in the second run";
    }
  }
}

}  // namespace
}  // namespace kestro::test
