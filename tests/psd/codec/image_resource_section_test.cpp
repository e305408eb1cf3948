// Tests of the image-resources section: lookup, malformed sections, list editing and the
// corpus's sections.
#include "psd/codec/image_resource_section.h"

#include <gtest/gtest.h>

#include "psd/corpus_files.h"
#include "psd/resource_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::concat;
using test::resource_block;
using test::u16be;
using test::u32be;

TEST(ImageResources, FindsPayloadsInWellFormedSections) {
  // The three-byte payload is followed by a pad byte that the lookup must skip to reach the next
  // resource, and must leave out of the result. Id 1005 appears twice, first under the signature
  // 8B64.
  const Bytes section = concat({resource_block(1036, Bytes{1, 2, 3}, "thumb"),
                                resource_block(1005, Bytes(16, 7), "", "8B64"),
                                resource_block(1005, Bytes{9})});
  EXPECT_EQ(find_image_resource_payload(section, 1036), (Bytes{1, 2, 3}));
  // The first match in file order wins, whichever signature it carries: sixteen sevens, not the
  // later single 9.
  EXPECT_EQ(find_image_resource_payload(section, 1005), Bytes(16, 7));
  EXPECT_FALSE(find_image_resource_payload(section, 1039).has_value());
  EXPECT_FALSE(find_image_resource_payload(Bytes{}, 1005).has_value());
}

TEST(ImageResources, MalformedSectionsGiveNothing) {
  const Bytes good = resource_block(1005, Bytes(4, 1));
  Bytes size_too_large = good;
  // With an empty name the size field takes bytes 8 to 11, so this changes the low byte from 4 to
  // 5, one more than the payload bytes that follow.
  size_too_large[11] = 5;
  Bytes odd_without_pad = resource_block(1005, Bytes{1, 2, 3});
  // Removes only the pad byte; the three payload bytes are still complete.
  odd_without_pad.pop_back();
  // The name claims 200 bytes where nine follow.
  Bytes name_past_end = concat({test::bytes_of("8BIM"), u16be(1005), Bytes{200}, Bytes(9, 0)});
  struct Case {
    const char* name;
    Bytes section;
  };
  // In the first case a valid 1005 stands before the trailing bytes and is still not returned, so
  // the whole section has to parse before a match counts. Eleven bytes are one short of the
  // smallest resource: 4 signature, 2 id, 2 empty name and 4 size.
  const Case cases[] = {{"11 trailing bytes", concat({good, Bytes(11, 0)})},
                        {"signature", resource_block(1005, Bytes(4, 1), "", "8BPS")},
                        {"size too large", size_too_large},
                        {"odd size without pad", odd_without_pad},
                        {"name past the end", name_past_end}};
  for (const Case& c : cases) {
    EXPECT_FALSE(find_image_resource_payload(c.section, 1005).has_value()) << c.name;
  }
}

TEST(ImageResources, UpsertAndRemoveKeepOrder) {
  std::vector<ImageResource> list = {{{'8', 'B', '6', '4'}, 1005, "a", {1}},
                                     {{'8', 'B', 'I', 'M'}, 1039, "", {2}},
                                     {{'8', 'B', 'I', 'M'}, 1005, "", {3}}};
  // Both entries with id 1005 collapse into one. The first keeps its place but takes the 8BIM
  // signature and an empty name, and the later duplicate goes, which leaves two entries.
  upsert_image_resource(list, 1005, {9});
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[0], (ImageResource{{'8', 'B', 'I', 'M'}, 1005, "", {9}}));
  EXPECT_EQ(list[1].id, 1039);
  // An id not yet in the list is appended at the end.
  upsert_image_resource(list, 1032, {4});
  EXPECT_EQ(list.back().id, 1032);
  remove_image_resource(list, 1039);
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[1].id, 1032);
}

TEST(ImageResources, CorpusSectionsRead) {
  std::size_t sections = 0;
  for (const auto& path : test::corpus_files()) {
    const Bytes section = test::image_resources_section(test::load_file(path));
    // An empty section has no bytes 4 and 5 to take an id from, so it must be skipped before they
    // are indexed.
    if (section.empty() || path.string().find("/errors/") != std::string::npos) {
      continue;
    }
    // The section reads when its first resource can be found.
    const std::uint16_t first = static_cast<std::uint16_t>(section[4] << 8 | section[5]);
    // Since a malformed section yields nothing even for a resource that precedes the damage,
    // finding the first one vouches for the framing of the rest.
    EXPECT_TRUE(find_image_resource_payload(section, first).has_value()) << path;
    ++sections;
  }
  // Keeps the test from passing when the loop found few or no files to check.
  EXPECT_GT(sections, 200U);
}

}  // namespace
}  // namespace kestro::psd
