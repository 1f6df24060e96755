// The file services the player and the tool share: refusing what is not a regular file without
// waiting, and replacing a file whole while another writer of it runs.
#include "files/file_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using gamebox::files::FileError;
using gamebox::files::Links;
using gamebox::files::OpenRegularFile;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

struct Special {
  const char* name;
  std::function<fs::path(const TempDir&)> make;
  Links links;
  std::string why;  // what the error says after "cannot open PATH: "
};

TEST(FileServicesTest, OpensOnlyRegularFilesAndNeverWaits) {
  const std::vector<Special> cases = {
      {"named pipe",
       [](const TempDir& dir) {
         EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
         return dir / "pipe";
       },
       Links::kFollow, "a named pipe, not a regular file"},
      {"folder", [](const TempDir& dir) { return dir.path(); }, Links::kFollow,
       "a folder, not a regular file"},
      {"device", [](const TempDir&) { return fs::path("/dev/null"); }, Links::kFollow,
       "a device, not a regular file"},
      {"socket",
       [](const TempDir& dir) {
         const fs::path path = dir / "socket";
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
         EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
         return path;
       },
       Links::kFollow, "No such device or address"},
      {"link to a pipe",
       [](const TempDir& dir) {
         EXPECT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
         fs::create_symlink(dir / "pipe", dir / "link");
         return dir / "link";
       },
       Links::kFollow, "a named pipe, not a regular file"},
      {"link, refused",
       [](const TempDir& dir) {
         WriteFile(dir / "file", "x");
         fs::create_symlink(dir / "file", dir / "link");
         return dir / "link";
       },
       Links::kRefuse, "a link (links are not followed)"},
      {"missing", [](const TempDir& dir) { return dir / "none"; }, Links::kFollow,
       "No such file or directory"},
  };
  // Should an open wait after all, the alarm ends the test at once instead of leaving it hanging.
  ::alarm(30);
  for (const Special& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = c.make(dir);
    try {
      OpenRegularFile(path, c.links);
      ADD_FAILURE() << "opened";
    } catch (const FileError& error) {
      EXPECT_EQ(std::string(error.what()), "cannot open " + path.string() + ": " + c.why);
    }
  }

  ::alarm(0);

  // A regular file opens as an ordinary blocking descriptor, through a link when allowed.
  TempDir dir;
  WriteFile(dir / "file", "bytes");
  fs::create_symlink(dir / "file", dir / "link");
  const gamebox::files::UniqueFd fd = OpenRegularFile(dir / "link");
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
  char buffer[8] = {};
  EXPECT_EQ(::read(fd.get(), buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "bytes");
}

// Two writers of one file at once: the second leaves the first's file alone, the first's
// result arrives whole with the mode asked for, and an abandoned one leaves nothing behind.
TEST(FileServicesTest, ReplacementFilesOfOneDestinationLeaveEachOtherAlone) {
  TempDir dir;
  const fs::path destination = dir / "data.xyx";
  WriteFile(destination, "old");
  std::optional<gamebox::files::ReplacementFile> first(std::in_place, destination);
  {
    gamebox::files::ReplacementFile second(destination);
    EXPECT_TRUE(fs::exists(first->temp_path()));
    EXPECT_NE(second.temp_path(), first->temp_path());
    const std::string text = "new";
    ASSERT_EQ(
        gamebox::files::WriteAll(
            first->fd(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())),
        0);
    EXPECT_EQ(ReadFile(destination), "old");
    first->Commit(0640);
  }
  first.reset();
  EXPECT_EQ(ReadFile(destination), "new");
  EXPECT_EQ(fs::status(destination).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"data.xyx"});
}

// What is set aside is kept: a second file set aside within the same second takes a name of its
// own, a link is moved as a link, and a name that no longer leads to the file read is left alone.
TEST(FileServicesTest, SetAsideNeverOverwritesAndMovesOnlyWhatWasRead) {
  using gamebox::files::EntryId;
  using gamebox::files::SetAside;
  TempDir dir;
  const fs::path file = dir / "favourites.json";
  WriteFile(file, "first");
  const fs::path first = SetAside(file, "damaged", EntryId(file));
  WriteFile(file, "second");
  const fs::path second = SetAside(file, "damaged", EntryId(file));
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadFile(first), "first");
  EXPECT_EQ(ReadFile(second), "second");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(first.filename().string().rfind("favourites.json.damaged-", 0), 0u);

  ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0);
  const fs::path link = SetAside(file, "damaged");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "/dev/zero");

  WriteFile(file, "read");
  const auto read = EntryId(file);
  // Another program replaces it as programs here do: a new file renamed over it.
  WriteFile(dir / "new", "written by another program since");
  fs::rename(dir / "new", file);
  try {
    SetAside(file, "damaged", read);
    ADD_FAILURE() << "set aside a file it had not read";
  } catch (const FileError& error) {
    EXPECT_EQ(error.error(), ESTALE);
  }
  EXPECT_EQ(ReadFile(file), "written by another program since");
}

// A user file is read only as a regular file of at most its limit, never through a link.
TEST(FileServicesTest, UserFilesAreReadWithinALimitAndNeverThroughALink) {
  TempDir dir;
  WriteFile(dir / "target", "secret");
  ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
  WriteFile(dir / "large", std::string(100, 'x'));
  const auto error_of = [&](const char* name, uint64_t limit) {
    try {
      gamebox::files::ReadUserFile(dir / name, limit);
      return -1;
    } catch (const FileError& error) {
      return error.error();
    }
  };
  EXPECT_EQ(error_of("link", 1000), ELOOP);
  EXPECT_EQ(error_of("large", 99), EFBIG);
  EXPECT_EQ(error_of("missing", 1000), ENOENT);
  EXPECT_EQ(gamebox::files::ReadUserFile(dir / "large", 100).bytes, std::string(100, 'x'));
}

}  // namespace

// A file of the program's own in its private folder: written whole with mode 0600, through no
// link and into no pipe; whatever fails on the way, nothing is left at its place.
TEST(FileServicesTest, PrivateFilesAreWhollyWrittenOrNotThere) {
  using gamebox::files::ByteSink;
  using gamebox::files::WritePrivateFile;
  const TempDir dir;
  const std::string bytes = "FWS movie bytes";
  const auto fill = [&](const ByteSink& sink) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    sink({data, 4});
    sink({data + 4, bytes.size() - 4});
  };

  // A link left in its place is replaced, its target untouched.
  WriteFile(dir / "target", "keep me");
  fs::create_symlink(dir / "target", dir / "movie.swf");
  WritePrivateFile(dir / "movie.swf", fill);
  EXPECT_FALSE(fs::is_symlink(dir / "movie.swf"));
  EXPECT_EQ(ReadFile(dir / "movie.swf"), bytes);
  EXPECT_EQ(ReadFile(dir / "target"), "keep me");
  EXPECT_EQ(fs::status(dir / "movie.swf").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // What the source throws passes on; the half-written file goes.
  EXPECT_THROW(WritePrivateFile(dir / "movie.swf",
                                [&](const ByteSink& sink) {
                                  fill(sink);
                                  throw std::runtime_error("the catalogue cannot be read");
                                }),
               std::runtime_error);
  EXPECT_FALSE(fs::exists(dir / "movie.swf"));

  // A pipe or a folder in its place fails at once, and so does a folder that has gone.
  ASSERT_EQ(::mkfifo((dir / "pipe.swf").c_str(), 0600), 0);
  EXPECT_THROW(WritePrivateFile(dir / "pipe.swf", fill), FileError);
  fs::create_directory(dir / "folder.swf");
  EXPECT_THROW(WritePrivateFile(dir / "folder.swf", fill), FileError);
  try {
    WritePrivateFile(dir / "gone" / "movie.swf", fill);
    ADD_FAILURE() << "written into a folder that is not there";
  } catch (const FileError& error) {
    EXPECT_EQ(error.error(), ENOENT);
  }
}

// A temporary folder is locked while it lives: the next one of its prefix removes what killed
// processes left (unlocked), never another's that lives, nor folders of other names.
TEST(FileServicesTest, TempFoldersRemoveWhatKilledRunsLeft) {
  TempDir dir;
  const fs::path killed = dir / "work-Ab12Cd";
  fs::create_directory(killed);
  WriteFile(killed / "file", "left behind");
  const fs::path other = dir / "work-long-Ab12Cd";
  fs::create_directory(other);
  std::optional<gamebox::files::TempFolder> living(std::in_place, dir.path(), "work");
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(other));
  {
    const gamebox::files::TempFolder second(dir.path(), "work");
    EXPECT_TRUE(fs::exists(living->path()));
    EXPECT_NE(second.path(), living->path());
    // Another process sees it held.
    const int fd = ::open(living->path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
  }
  const fs::path gone = living->path();
  living.reset();
  EXPECT_FALSE(fs::exists(gone));
}

// Test runs make their folders side by side: each one's sweep for leftovers must never take a
// folder that another has just made and not yet locked.
TEST(FileServicesTest, TempFoldersMadeSideBySideAllSurvive) {
  TempDir dir;
  std::atomic<int> failures{0};
  std::vector<std::thread> makers;
  for (int t = 0; t < 6; ++t) {
    makers.emplace_back([&] {
      for (int i = 0; i < 150; ++i) {
        try {
          const gamebox::files::TempFolder folder(dir.path(), "side");
          if (!fs::is_directory(folder.path())) ++failures;
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& maker : makers) maker.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}
