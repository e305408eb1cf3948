// Tests of a document's path list: ids, uniqueness and the one work path.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "model/document.h"

namespace kestro {
namespace {

// Makes the smallest usable path; the tests depend on just its id and kind.
DocumentPath path(std::uint64_t id, DocumentPathKind kind = DocumentPathKind::saved) {
  return DocumentPath(id, "p", kind, VectorPath{});
}

// Takes the candidate by value so that it can be moved into the document. FAIL returns from this
// helper alone, so the calling test goes on to its next case.
void expect_refused(Document& document, DocumentPath candidate, const char* message) {
  try {
    document.add_path(std::move(candidate));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

TEST(DocumentPaths, AddChecksIdsAndTheWorkPath) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_path(path(1, DocumentPathKind::work));
  document.add_path(path(2));
  document.add_path(path(3));
  // Each of the three candidates breaks one rule: the reserved id, an id in use, or a second work
  // path under the free id 4.
  expect_refused(document, path(0), "Document path id 0 is reserved");
  expect_refused(document, path(2), "Document path ids must be unique");
  expect_refused(document, path(4, DocumentPathKind::work), "A document holds at most one work path");
  // Refused paths are not kept, so the list still holds the three added before.
  EXPECT_EQ(document.paths().size(), 3u);
  EXPECT_EQ(document.work_path()->id(), 1u);
  EXPECT_TRUE(document.remove_path(1));
  EXPECT_FALSE(document.remove_path(1));
  // With the work path removed the lookup gives null, so callers must test the pointer first.
  EXPECT_EQ(document.work_path(), nullptr);
}

// The limit of one work path holds for changes of kind as well as for adding, and a refused change
// leaves the path's old kind in place.
TEST(DocumentPaths, ChangingAKindKeepsOneWorkPath) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_path(path(1, DocumentPathKind::work));
  document.add_path(path(2));
  try {
    document.set_path_kind(2, DocumentPathKind::work);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "A document holds at most one work path");
  }
  EXPECT_EQ(document.find_path(2)->kind(), DocumentPathKind::saved);
  // Setting the work path to its own kind must not count it as a second one.
  EXPECT_TRUE(document.set_path_kind(1, DocumentPathKind::work));  // already the work path
  // Order matters: path 1 has to give up the role before path 2 can take it, or the second call
  // would throw as above.
  EXPECT_TRUE(document.set_path_kind(1, DocumentPathKind::saved));
  EXPECT_TRUE(document.set_path_kind(2, DocumentPathKind::work));
  EXPECT_EQ(document.work_path()->id(), 2u);
  EXPECT_FALSE(document.set_path_kind(9, DocumentPathKind::saved));
}

// A path's kind changes only through the document, which keeps the one work path.
template <typename Path>
concept KindSettableFromOutside = requires(Path& p) { p.set_kind(DocumentPathKind::work); };
// The build stops here if set_kind becomes callable from outside. The concept is a template so
// that an inaccessible member makes it false; the same expression written for a plain type would
// be a compile error.
static_assert(!KindSettableFromOutside<DocumentPath>);

TEST(DocumentPaths, ChangingTheKindDropsTheResourceOnlyWhenItChanges) {
  Document document(4, 4, PixelFormat::rgba8());
  DocumentPath read = path(1);
  // Gives the path a resource id and raw bytes, which a real change of kind has to discard.
  read.set_resource_source(2000, std::make_shared<const std::vector<std::uint8_t>>(26, 0));
  document.add_path(std::move(read));

  EXPECT_TRUE(document.set_path_kind(1, DocumentPathKind::saved));  // unchanged
  // Refers to the path inside the document, so the later expectations see the effect of the second
  // change without another lookup.
  const DocumentPath& stored = *document.find_path(1);
  EXPECT_EQ(stored.resource_id(), 2000);
  EXPECT_FALSE(stored.dirty());
  // Neither the resource source nor an unchanged kind counts as an edit, so the revision is still
  // 0.
  EXPECT_EQ(stored.content_revision(), 0u);

  // A real change drops both the resource id and the raw payload, since they describe the path
  // under its old kind. It also marks the path dirty and counts one change.
  EXPECT_TRUE(document.set_path_kind(1, DocumentPathKind::work));
  EXPECT_EQ(stored.kind(), DocumentPathKind::work);
  EXPECT_FALSE(stored.resource_id());
  EXPECT_FALSE(stored.raw_payload());
  EXPECT_TRUE(stored.dirty());
  EXPECT_EQ(stored.content_revision(), 1u);
}

// Adding id 4 does not move the counter past the gap: 1 and 2 are skipped and 3 is handed out. The
// next call skips 4 and gives 5.
TEST(DocumentPaths, IdAllocationSkipsUsedIds) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_path(path(1));
  document.add_path(path(2));
  document.add_path(path(4));
  EXPECT_EQ(document.allocate_path_id(), 3u);
  EXPECT_EQ(document.allocate_path_id(), 5u);
}

}  // namespace
}  // namespace kestro
