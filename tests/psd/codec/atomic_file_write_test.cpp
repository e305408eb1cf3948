// Tests of writing whole files through a temporary file and a rename.
#include "psd/codec/atomic_file_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Runs write_file_bytes_atomically against a real directory and checks the target, the error text
// and what else is left beside it. Each test gets its own directory, built before it and deleted
// after it. Most checks go through error_of, which turns the outcome into a string, and then
// compare contents and entries with what should be there. Tests that change process-wide or
// directory state, such as the umask, a resource limit or permissions, put it back before they
// assert on the result.
class AtomicFileWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart. Process ids get reused, so a
    // directory left by an earlier run is removed first.
    dir_ = fs::temp_directory_path() /
           ("kestro-atomic-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The order of directory iteration is unspecified, so callers that expect several names sort
  // them first.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // A file that cannot be opened reads as empty, so an empty result alone does not prove that the
  // file exists.
  static std::vector<std::uint8_t> contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // An empty string means that nothing was thrown. The two prefixes differ so that the text shows
  // which stage failed, with the system's reason after it.
  static std::string error_of(const fs::path& target, std::span<const std::uint8_t> bytes) {
    try {
      write_file_bytes_atomically(target, bytes, "open failed", "write failed");
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return "";
  }

  fs::path dir_;
};

TEST_F(AtomicFileWrite, CreatesAndReplacesTargetLeavingNoTemporaryFile) {
  const fs::path target = dir_ / "art.psd";
  const std::vector<std::uint8_t> first{1, 2, 3};
  const std::vector<std::uint8_t> second{9};
  EXPECT_EQ(error_of(target, first), "");
  EXPECT_EQ(contents(target), first);
  EXPECT_EQ(error_of(target, second), "");
  EXPECT_EQ(contents(target), second);
  // Empty input is a valid write: it leaves an existing file of zero bytes.
  EXPECT_EQ(error_of(target, {}), "");
  EXPECT_TRUE(contents(target).empty());
  EXPECT_EQ(entries(), std::vector<std::string>{"art.psd"});
}

TEST_F(AtomicFileWrite, MissingDirectoryRaisesOpenErrorAndCreatesNothing) {
  EXPECT_EQ(error_of(dir_ / "missing" / "art.psd", std::vector<std::uint8_t>{1}),
            "open failed: No such file or directory");
  EXPECT_TRUE(entries().empty());
}

TEST_F(AtomicFileWrite, FailedRenameRaisesWriteErrorAndRemovesTemporaryFile) {
  // A non-empty directory under the target's name cannot be replaced by a file.
  const fs::path target = dir_ / "occupied";
  fs::create_directories(target / "child");
  // The system refuses to rename a file over a directory. By then the temporary file exists, so
  // the entries check below proves that it was removed.
  EXPECT_EQ(error_of(target, std::vector<std::uint8_t>{1}), "write failed: Is a directory");
  EXPECT_EQ(entries(), std::vector<std::string>{"occupied"});
  EXPECT_TRUE(fs::is_directory(target / "child"));
}

TEST_F(AtomicFileWrite, PlantedLinksAtTemporaryNamesAreSkippedNotFollowed) {
  // Links to a victim file at the first temporary names this process would pick.
  const fs::path victim = dir_ / "victim";
  { std::ofstream(victim) << "keep"; }
  // This has to match the writer's own naming scheme; if that changes, the links no longer stand
  // in its way and the test proves nothing.
  const std::string prefix = "art.psd." + std::to_string(::getpid()) + "-";
  for (int i = 0; i < 10; ++i) {
    fs::create_symlink(victim, dir_ / (prefix + std::to_string(i) + ".kestro-tmp"));
  }
  const fs::path target = dir_ / "art.psd";
  const std::vector<std::uint8_t> bytes{4, 5, 6};
  EXPECT_EQ(error_of(target, bytes), "");
  EXPECT_EQ(contents(target), bytes);
  // Had a link been followed, the victim would now hold the bytes 4, 5, 6.
  std::string kept;
  std::ifstream(victim) >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST_F(AtomicFileWrite, FailureLeavesTheOldFileIntact) {
  const fs::path target = dir_ / "art.psd";
  const std::vector<std::uint8_t> old_bytes{1, 2, 3};
  ASSERT_EQ(error_of(target, old_bytes), "");
  // A folder that cannot take new entries makes the temporary file impossible.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  const bool enforced = ::access(dir_.c_str(), W_OK) != 0;  // root ignores permissions
  const std::string error = error_of(target, std::vector<std::uint8_t>{9, 9});
  // Restored before any check, since the clean-up could not delete the file from a read-only
  // directory.
  fs::permissions(dir_, fs::perms::owner_all);
  if (enforced) {
    EXPECT_EQ(error, "open failed: Permission denied");
  }
  // When permissions are not enforced the write succeeds and replaces the file, so the old
  // contents are expected only after an error.
  if (!error.empty()) {
    EXPECT_EQ(contents(target), old_bytes);
    EXPECT_EQ(entries(), std::vector<std::string>{"art.psd"});
  }
}

// Uses lstat, so a link would report its own mode and not that of its target. The mask keeps the
// set-id and sticky bits and drops the file type.
mode_t permission_bits(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

TEST_F(AtomicFileWrite, ReplacedFileKeepsItsPermissionsAndNewFilesTakeTheUmask) {
  // The umask can only be read by setting it, so it is zero for a moment and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const fs::path fresh = dir_ / "fresh.psd";
  ASSERT_EQ(error_of(fresh, std::vector<std::uint8_t>{1}), "");
  // With a umask of 022, for example, this is 0644.
  EXPECT_EQ(permission_bits(fresh), mode_t(0666 & ~mask));

  // 0754 has execute bits, which a file created with 0666 never gets, so the mode must have been
  // carried over from the old file.
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0754}}) {
    SCOPED_TRACE(mode);
    const fs::path target = dir_ / "kept.psd";
    ASSERT_EQ(error_of(target, std::vector<std::uint8_t>{1}), "");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    const std::vector<std::uint8_t> bytes{7, 8};
    EXPECT_EQ(error_of(target, bytes), "");
    EXPECT_EQ(contents(target), bytes);
    EXPECT_EQ(permission_bits(target), mode);
  }
}

TEST_F(AtomicFileWrite, SymbolicLinksStayAndTheFileTheyNameIsReplaced) {
  // link.psd -> chain.psd -> real/art.psd, both links relative.
  fs::create_directories(dir_ / "real");
  const fs::path real = dir_ / "real" / "art.psd";
  ASSERT_EQ(error_of(real, std::vector<std::uint8_t>{1, 2, 3}), "");
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  // A relative link is resolved from the directory that holds it, not from the working directory.
  fs::create_symlink(fs::path("real") / "art.psd", dir_ / "chain.psd");
  fs::create_symlink("chain.psd", dir_ / "link.psd");

  const std::vector<std::uint8_t> bytes{4, 5};
  EXPECT_EQ(error_of(dir_ / "link.psd", bytes), "");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.psd"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "chain.psd"));
  EXPECT_EQ(fs::read_symlink(dir_ / "link.psd"), fs::path("chain.psd"));
  EXPECT_EQ(contents(real), bytes);
  EXPECT_EQ(permission_bits(real), mode_t{0600});
  // Nothing is left behind beside the link or beside the file.
  std::vector<std::string> names = entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"chain.psd", "link.psd", "real"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "real"), fs::directory_iterator()), 1);

  // A link whose file does not exist yet gets it.
  fs::create_symlink(fs::path("real") / "new.psd", dir_ / "dangling.psd");
  EXPECT_EQ(error_of(dir_ / "dangling.psd", bytes), "");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.psd"));
  EXPECT_EQ(contents(dir_ / "real" / "new.psd"), bytes);
}

TEST_F(AtomicFileWrite, ASpecialFileIsWrittenIntoNotReplaced) {
  // A pipe, reached directly and through a link: the bytes go into it and it stays a pipe.
  // The test holds it open for reading and writing, so opening it to write does not wait.
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink("pipe", dir_ / "link.psd");
  // Non-blocking mode also makes the read below fail at once, instead of hanging, if nothing was
  // written.
  const int reader = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const fs::path& target : {pipe, dir_ / "link.psd"}) {
    SCOPED_TRACE(target.string());
    const std::vector<std::uint8_t> bytes{5, 6, 7};
    EXPECT_EQ(error_of(target, bytes), "");
    // The buffer is larger than the three bytes expected, so surplus output would show up in the
    // count.
    std::vector<std::uint8_t> read_back(8, 0);
    const ssize_t count = ::read(reader, read_back.data(), read_back.size());
    ASSERT_EQ(count, 3);
    read_back.resize(3);
    EXPECT_EQ(read_back, bytes);
    EXPECT_TRUE(fs::is_fifo(pipe));
  }
  ::close(reader);
  std::vector<std::string> names = entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.psd", "pipe"}));
}

TEST_F(AtomicFileWrite, AFailedWriteNamesTheSystemsReason) {
  // A file-size limit makes the write itself fail (EFBIG); the signal it would raise is
  // ignored for the call.
  const fs::path target = dir_ / "art.psd";
  const std::vector<std::uint8_t> old_bytes{1, 2, 3};
  ASSERT_EQ(error_of(target, old_bytes), "");
  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process; when it is ignored, the write returns an error instead.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit small = saved;
  // Only the soft limit is lowered, because an unprivileged process may raise it again up to the
  // hard limit. The 64 bytes written below exceed 16, while the old file of 3 bytes fits.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept in a string so that the limit and the signal handler are restored before
  // any check can report or leave the test.
  const std::string error = error_of(target, std::vector<std::uint8_t>(64, 9));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(error, "write failed: File too large");
  EXPECT_EQ(contents(target), old_bytes);
  EXPECT_EQ(entries(), std::vector<std::string>{"art.psd"});
}

}  // namespace
}  // namespace kestro
