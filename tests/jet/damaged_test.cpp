// Damaged and hostile files: each gives a clear error, quickly, and never a crash or a hang.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/format.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

// A catalogue from the independent Python writer: pages 2 (catalogue), 3 (usage maps),
// 4 (config), 5 (data), then data and long-value pages. Game 1 has a 9000-byte movie, which
// lives in a chain of three long-value pages.
std::string MakeFixture(const TempDir& dir) {
  auto path = dir / "fixture.mdb";
  auto r = testing_support::Run({"python3",
                                 (testing_support::SourceDir() / "tests/oracles/mkjet.py").string(),
                                 path.string(), "--rows", "6", "--swf-size", "9000"});
  if (r.exit_code != 0) throw std::runtime_error("mkjet.py failed: " + r.err);
  return testing_support::ReadFile(path);
}

uint8_t* PageOf(std::string& file, uint32_t page) {
  return reinterpret_cast<uint8_t*>(file.data()) + static_cast<std::size_t>(page) * jet::kPageSize;
}

// Pages of type data whose owner field is owner.
std::vector<uint32_t> PagesOwnedBy(std::string& file, const uint8_t owner[4]) {
  std::vector<uint32_t> pages;
  for (uint32_t p = 1; p < file.size() / jet::kPageSize; ++p) {
    if (PageOf(file, p)[0] == jet::kPageData && std::memcmp(PageOf(file, p) + 4, owner, 4) == 0) {
      pages.push_back(p);
    }
  }
  return pages;
}

constexpr uint32_t kDataTdef = 5;
const uint8_t kDataOwner[4] = {kDataTdef, 0, 0, 0};
const uint8_t kLval[4] = {'L', 'V', 'A', 'L'};

// Opens the file and reads every value of every table.
void ReadEverything(const std::string& path) {
  auto db = jet::Database::Open(path, "");
  for (const auto& name : db->TableNames()) {
    const auto& t = db->GetTable(name);
    for (auto row : db->ListRows(t)) {
      for (const auto& c : t.columns) db->ReadValue(t, row, c);
    }
  }
}

struct Damage {
  const char* name;
  std::function<void(std::string&)> apply;
  const char* message;  // expected part of the error message
};

class DamagedFile : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedFile, GivesAClearError) {
  TempDir dir;
  std::string file = MakeFixture(dir);
  ReadEverything((dir / "fixture.mdb").string());  // the fixture itself is sound
  GetParam().apply(file);
  auto path = dir / "damaged.mdb";
  testing_support::WriteFile(path, file);
  try {
    ReadEverything(path.string());
    ADD_FAILURE() << GetParam().name << ": no error";
  } catch (const jet::Error& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos)
        << GetParam().name << ": " << e.what();
  }
}

// The chain of game 1's movie: its first row's page, found from the data row's reference.
uint32_t FirstChainPage(std::string& file) {
  for (uint32_t p : PagesOwnedBy(file, kDataOwner)) {
    uint8_t* page = PageOf(file, p);
    for (std::size_t i = 14; i + 12 <= jet::kPageSize; ++i) {
      if (jet::Load32(page + i) == 9000) return jet::Load32(page + i + 4) >> 8;
    }
  }
  throw std::runtime_error("no chained movie in the fixture");
}

INSTANTIATE_TEST_SUITE_P(
    Jet4, DamagedFile,
    ::testing::Values(
        Damage{"truncated",
               [](std::string& f) { f.resize(f.size() / 2 / jet::kPageSize * jet::kPageSize); },
               "outside the file"},
        Damage{"cut inside a page", [](std::string& f) { f.resize(f.size() - 100); },
               "outside the file"},
        Damage{"table definition points to itself",
               [](std::string& f) { jet::Store32(PageOf(f, kDataTdef) + 4, kDataTdef); }, "loop"},
        Damage{"long value chain loops back",
               [](std::string& f) {
                 uint32_t first = FirstChainPage(f);
                 uint8_t* page = PageOf(f, first);
                 uint32_t second = jet::Load32(page + (jet::Load16(page + 14) & 0x1FFF)) >> 8;
                 uint8_t* next = PageOf(f, second);
                 jet::Store32(next + (jet::Load16(next + 14) & 0x1FFF), first << 8);
               },
               "loop"},
        Damage{"long value longer than the file",
               [](std::string& f) {
                 for (uint32_t p : PagesOwnedBy(f, kDataOwner)) {
                   uint8_t* page = PageOf(f, p);
                   for (std::size_t i = 14; i + 12 <= jet::kPageSize; ++i) {
                     if (jet::Load32(page + i) == 9000) jet::Store32(page + i, 0x3FFFFFFF);
                   }
                 }
               },
               "longer than the file"},
        Damage{"zero-length row",
               [](std::string& f) {
                 uint8_t* page = PageOf(f, PagesOwnedBy(f, kDataOwner).front());
                 jet::Store16(page + 16, jet::Load16(page + 14));  // row 1 ends where it starts
               },
               "is empty"},
        Damage{"data page owned by another table",
               [](std::string& f) { PageOf(f, PagesOwnedBy(f, kDataOwner).front())[4] = 4; },
               "another table"},
        Damage{"empty usage map",
               [](std::string& f) {
                 // The data table's used-page map is row 4 of page 3: make it zero bytes long.
                 uint8_t* page = PageOf(f, 3);
                 jet::Store16(page + 14 + 2 * 4, jet::Load16(page + 14 + 2 * 3));
               },
               "is empty"},
        Damage{"usage map names pages beyond the end",
               [](std::string& f) {
                 uint8_t* page = PageOf(f, 3);
                 uint8_t* row = page + (jet::Load16(page + 14 + 2 * 4) & 0x1FFF);
                 std::memset(row + 5, 0xFF, 64);
               },
               "outside the file"},
        Damage{"impossible row count",
               [](std::string& f) {
                 jet::Store16(PageOf(f, PagesOwnedBy(f, kDataOwner).front()) + 12, 3000);
               },
               "too many rows"},
        Damage{"long value page is not a data page",
               [](std::string& f) { PageOf(f, PagesOwnedBy(f, kLval).front())[0] = 0x07; },
               "expected a data page"},
        Damage{"column count beyond the format",
               [](std::string& f) { jet::Store16(PageOf(f, kDataTdef) + 45, 4000); },
               "too many columns"},
        Damage{"variable field table overruns the row",
               [](std::string& f) {
                 uint8_t* page = PageOf(f, PagesOwnedBy(f, kDataOwner).front());
                 // Row 0 runs to the end of the page: its variable field count sits before the
                 // one-byte null mask.
                 jet::Store16(page + jet::kPageSize - 1 - 2, 0x7FFF);
               },
               "does not fit the row"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (auto& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return n;
    });

}  // namespace
