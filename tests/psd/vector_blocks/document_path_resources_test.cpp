// The document's path resources: which resources become paths, the clipping path, and the
// ids, bytes and names written back.
#include "psd/vector_blocks/document_path_resources.h"

#include <gtest/gtest.h>

#include "psd/test_bytes.h"
#include "psd/vector_blocks/path_records.h"

namespace kestro::psd::test {
namespace {

// Builds resource sections byte by byte, parses them into a Document and checks the paths that
// result, then merges such documents into resource lists and checks the ids, names and bytes left
// there. Paths are compared through their serialised records, so both sides go through the same
// fixed-point rounding. Those records store coordinates relative to the document size, so
// building, parsing and writing must all use the one side length below.
constexpr int kSide = 100;

// Three corner anchors with their handles on the point itself. Each value of at gives different
// record bytes, which is how the tests tell one path from another.
VectorPath square(double at) {
  VectorPath path;
  PathSubpath s;
  for (const auto& [x, y] : {std::pair{at, at}, {at + 10, at}, {at + 10, at + 10}}) {
    PathAnchor a;
    a.x = a.in_x = a.out_x = x;
    a.y = a.in_y = a.out_y = y;
    s.anchors.push_back(a);
  }
  path.subpaths.push_back(s);
  return path;
}

Bytes records_of(const VectorPath& path) {
  Bytes out;
  append_path_records(out, path, kSide, kSide);
  return out;
}

Bytes resource(std::uint16_t id, const std::string& name, const Bytes& data, const char* signature = "8BIM") {
  Bytes pascal{std::uint8_t(name.size())};
  pascal.insert(pascal.end(), name.begin(), name.end());
  // The length byte counts towards the even size: "" takes one pad byte, "B" takes none.
  if (pascal.size() % 2 != 0) pascal.push_back(0);
  Bytes out = concat({bytes_of(signature), u16be(id), pascal, u32be(std::uint32_t(data.size())), data});
  // The size field leaves this pad byte out: clipping("A") is announced as 7 bytes and takes up 8.
  if (data.size() % 2 != 0) out.push_back(0);
  return out;
}

Bytes clipping(const std::string& name) {
  Bytes data{std::uint8_t(name.size())};
  data.insert(data.end(), name.begin(), name.end());
  return concat({data, Bytes{0, 0, 0, 0, 1}});
}

Document read_resources(const Bytes& section) {
  Document document(kSide, kSide, PixelFormat::rgb8());
  parse_document_path_resources(document, section);
  return document;
}

ImageResource as_resource(std::uint16_t id, const std::string& name, Bytes data) {
  ImageResource r;
  r.id = id;
  r.name = name;
  r.data = std::move(data);
  return r;
}

TEST(DocumentPathResources, ReadsPathsAndTheClippingPath) {
  Bytes bad_knot = records_of(square(1));
  // Records are 26 bytes and two come before the first subpath, so this removes the third. The
  // knots then have no subpath to belong to, which makes the whole run unreadable.
  bad_knot.erase(bad_knot.begin() + 52, bad_knot.begin() + 78);  // drops the subpath record
  const Document document = read_resources(concat({
      resource(2999, "", clipping("A")),  // before the paths it names
      resource(2003, "B", records_of(square(1))),
      resource(2001, "A", records_of(square(2))),
      resource(1025, "", records_of(square(3))),
      resource(1025, "", records_of(square(4))),  // a second work path is passed over
      resource(2004, "short", Bytes(25, 0)),
      resource(2005, "knot first", bad_knot),
      resource(2006, "after", records_of(square(5)), "8BPS"),
      resource(2007, "unseen", records_of(square(6))),
  }));
  // Paths keep section order, not id order: B, A, then the first work path. 25 bytes are less than
  // one record, and the wrong signature on 2006 ends the reading, so 2007 is not reached either.
  ASSERT_EQ(document.paths().size(), 3u);
  const DocumentPath& b = document.paths()[0];
  EXPECT_EQ(b.name(), "B");
  EXPECT_EQ(b.resource_id(), 2003);
  EXPECT_FALSE(b.is_clipping_path());
  EXPECT_FALSE(b.dirty());
  EXPECT_EQ(records_of(b.path()), records_of(square(1)));
  // The clipping resource came first in the section, so its name can only be matched once the
  // paths are read.
  EXPECT_TRUE(document.paths()[1].is_clipping_path());
  EXPECT_EQ(document.paths()[2].name(), "Work Path");
  EXPECT_EQ(document.paths()[2].kind(), DocumentPathKind::work);
  EXPECT_EQ(records_of(document.paths()[2].path()), records_of(square(3)));

  // A length byte of 40 over 10 data bytes names 9 bytes.
  Bytes long_claim = bytes_of("xABCDEFGHI");
  // The x only holds the place of the length byte. The name is cut to the data present and still
  // matches, even with no bytes after it.
  long_claim[0] = 40;
  const Document cut = read_resources(concat({resource(2000, "ABCDEFGHI", records_of(square(1))),
                                    resource(2999, "", long_claim)}));
  ASSERT_EQ(cut.paths().size(), 1u);
  EXPECT_TRUE(cut.paths()[0].is_clipping_path());
  // A work path named like the clipping path is not marked.
  const Document work = read_resources(concat({resource(1025, "", records_of(square(1))),
                                     resource(2999, "", clipping("Work Path"))}));
  EXPECT_FALSE(work.paths().at(0).is_clipping_path());
}

TEST(DocumentPathResources, IdsAndBytesWrittenBack) {
  const Bytes b_bytes = records_of(square(1));
  const Bytes a_bytes = records_of(square(2));
  Document document = read_resources(concat({resource(2003, "B", b_bytes), resource(2001, "A", a_bytes)}));
  std::vector<ImageResource> list = {as_resource(1005, "", {1}), as_resource(2003, "B", b_bytes),
                                     as_resource(2001, "A", a_bytes)};
  upsert_document_path_resources(list, document);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, 1005);
  // The ids in use are handed out in ascending order along the document's path order: B comes
  // first and takes 2001, A takes 2003. The bytes move with their path.
  EXPECT_TRUE(list[1] == as_resource(2001, "B", b_bytes));
  EXPECT_TRUE(list[2] == as_resource(2003, "A", a_bytes));

  // Deleting a path removes its resource; a clean path that keeps its id keeps its
  // resource as it stands, name included.
  std::vector<ImageResource> kept = {as_resource(2000, "old name", a_bytes), as_resource(2001, "B", b_bytes)};
  Document two = read_resources(concat({resource(2000, "A", a_bytes), resource(2001, "B", b_bytes)}));
  // Removal goes by the document's own path id, not by the resource id.
  two.remove_path(two.paths()[1].id());
  upsert_document_path_resources(kept, two);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].id, 2000);
  // The entry went in as "old name"; the name expected back is the document's.
  EXPECT_EQ(kept[0].name, "A");

  struct Case {
    const char* name;
    std::vector<std::uint16_t> read_ids;
    std::vector<std::uint16_t> written;
  };
  // In the second case no id after 2997 is taken, so 2000 joins the set. Handing the set out in
  // order then moves the path read as 2996 to 2000, the one read as 2997 to 2996, and gives the
  // new path 2997.
  const Case cases[] = {
      {"after 2000 and 2001", {2000, 2001}, {2000, 2001, 2002}},
      {"at the end of the range", {2996, 2997}, {2000, 2996, 2997}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes section;
    std::vector<ImageResource> resources;
    for (const std::uint16_t id : c.read_ids) {
      // The remainder keeps the points inside the 100-pixel side: 2996 gives 46, so they run from
      // 46 to 56.
      section = concat({section, resource(id, std::to_string(id), records_of(square(id % 50)))});
      resources.push_back(as_resource(id, std::to_string(id), records_of(square(id % 50))));
    }
    Document doc = read_resources(section);
    doc.add_path(DocumentPath(doc.allocate_path_id(), "new", DocumentPathKind::saved, square(7)));
    upsert_document_path_resources(resources, doc);
    std::vector<std::uint16_t> ids;
    for (const ImageResource& r : resources) ids.push_back(r.id);
    EXPECT_EQ(ids, c.written);
    // The paths in document order under ascending ids; the new one last with fresh records.
    EXPECT_EQ(resources.back().name, "new");
    EXPECT_EQ(resources.back().data, records_of(square(7)));
    EXPECT_EQ(resources.front().data, records_of(square(c.read_ids[0] % 50)));
  }
}

TEST(DocumentPathResources, ClippingPathResource) {
  struct Case {
    std::string name;
    std::size_t size;
  };
  // The name is cut to 255 bytes, and length byte plus name are padded to an even size before the
  // five closing bytes: 1 + 255 + 5 = 261, and 1 + 4 + 1 + 5 = 11.
  for (const Case& c : {Case{std::string(300, 'n'), 261}, Case{"four", 11}}) {
    Document document(kSide, kSide, PixelFormat::rgb8());
    DocumentPath& path = document.add_path(
        DocumentPath(document.allocate_path_id(), c.name, DocumentPathKind::saved, square(1)));
    path.set_clipping_path(true);
    std::vector<ImageResource> list;
    upsert_document_path_resources(list, document);
    const auto clip = std::find_if(list.begin(), list.end(), [](const ImageResource& r) { return r.id == 2999; });
    ASSERT_NE(clip, list.end());
    EXPECT_EQ(clip->data.size(), c.size);
    EXPECT_EQ(clip->data[0], std::min<std::size_t>(c.name.size(), 255));
    EXPECT_EQ(Bytes(clip->data.end() - 5, clip->data.end()), (Bytes{0, 0, 0, 0, 1}));
    path.set_clipping_path(false);
    // The same list is used again, so the entry written above has to be taken out, not merely left
    // unwritten.
    upsert_document_path_resources(list, document);
    EXPECT_TRUE(std::none_of(list.begin(), list.end(), [](const ImageResource& r) { return r.id == 2999; }));
  }
  const DocumentPath empty(1, "e", DocumentPathKind::saved, VectorPath{});
  // Without subpaths the two leading records are still written, 2 x 26 bytes.
  EXPECT_EQ(document_path_resource_payload(empty, kSide, kSide).size(), 52u);
}

}  // namespace
}  // namespace kestro::psd::test
