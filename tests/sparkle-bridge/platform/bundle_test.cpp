// Tests of bundles: identifier and values from a folder's Info.plist, and what an unusable one gives.
#include "platform/bundle.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with the object.
class TemporaryFolder {
 public:
  // The process id keeps apart test programs running at the same time, and the counter keeps apart
  // folders within one process: process 812 would get names ending in 812-0, then 812-1.
  TemporaryFolder() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("dazo-bundle-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(path_);
  }
  ~TemporaryFolder() {
    // The overload taking an error code reports a failed removal instead of throwing, since an
    // exception leaving a destructor would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

  void write(const std::string& name, const std::string& content) const {
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before a bundle is loaded. Binary mode keeps the byte count exact, which the size limit case
    // relies on.
    std::ofstream(path_ / name, std::ios::binary) << content;
  }

 private:
  fs::path path_;
};

// The body is inserted as it stands, so callers pass finished markup and can also pass a root of
// the wrong kind.
std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

TEST(Bundle, ReadsIdentifierAndValuesFromTheFolder) {
  TemporaryFolder folder;
  folder.write("Info.plist", plist("<dict><key>CFBundleIdentifier</key><string>com.dazo.editor</string>"
                                   "<key>SUFeedURL</key><string>https://example.invalid/appcast.xml</string>"
                                   "<key>SUEnableAutomaticChecks</key><false/></dict>"));
  const platform::Bundle bundle = platform::load_bundle(folder.path());
  EXPECT_EQ(bundle.folder(), folder.path());
  EXPECT_EQ(bundle.identifier(), "com.dazo.editor");
  ASSERT_NE(bundle.object_for_info_dictionary_key("SUFeedURL"), nullptr);
  EXPECT_EQ(bundle.object_for_info_dictionary_key("SUFeedURL")->text, "https://example.invalid/appcast.xml");
  // A non-null result means that the key is present, not that its value is true: this one is false
  // and is still found.
  EXPECT_NE(bundle.object_for_info_dictionary_key("SUEnableAutomaticChecks"), nullptr);
  EXPECT_EQ(bundle.object_for_info_dictionary_key("SUPublicEDKey"), nullptr);
}

TEST(Bundle, UnusableInfoPlistGivesNoIdentifier) {
  const std::string valid_dictionary = plist("<dict><key>CFBundleIdentifier</key><string>com.dazo.editor</string>"
                                             "<key>SUFeedURL</key><string>x</string></dict>");
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no Info.plist at all
    // Separates two outcomes: a file that cannot be used as a whole loses all its values, while an
    // identifier of the wrong type costs only the identifier and leaves the feed readable.
    bool has_feed;
  };
  // The oversized case is an intact document followed by as many spaces as the limit allows bytes,
  // so it exceeds the limit by exactly the length of the document.
  const Case cases[] = {
      {"no Info.plist", std::nullopt, false},
      {"not a property list", "CFBundleIdentifier=com.dazo.editor", false},
      {"truncated", valid_dictionary.substr(0, valid_dictionary.size() / 2), false},
      {"root is not a dictionary", plist("<array><string>com.dazo.editor</string></array>"), false},
      {"identifier is not a string",
       plist("<dict><key>CFBundleIdentifier</key><integer>7</integer><key>SUFeedURL</key><string>x</string></dict>"),
       true},
      {"larger than the limit", valid_dictionary + std::string(platform::kMaxInfoPlistBytes, ' '), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new folder, so no Info.plist from another case can be found in it.
    TemporaryFolder folder;
    if (c.content) {
      folder.write("Info.plist", *c.content);
    }
    const platform::Bundle bundle = platform::load_bundle(folder.path());
    EXPECT_EQ(bundle.identifier(), std::nullopt);
    EXPECT_EQ(bundle.object_for_info_dictionary_key("SUFeedURL") != nullptr, c.has_feed);
  }
}

TEST(Bundle, MainBundleIsTheRunningProgramsFolder) {
  const platform::Bundle& bundle = platform::main_bundle();
  // Both sides are made canonical, because the same folder may be reached through symbolic links
  // or written differently.
  EXPECT_EQ(fs::weakly_canonical(bundle.folder()),
            fs::weakly_canonical(fs::path(DAZO_BINARY_DIR) / "tests" / "sparkle-bridge" / "platform"));
  EXPECT_EQ(bundle.identifier(), std::nullopt);
  // Comparing addresses shows that repeated calls return the same object and not an equal copy.
  EXPECT_EQ(&platform::main_bundle(), &bundle);
}

}  // namespace
