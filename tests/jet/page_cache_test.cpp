// The engine's page cache lends the buffer of a page it lets go of to the next page it reads;
// a page that a reader still holds must keep its bytes all the same.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "common/catalog_writer.h"
#include "jet/database.h"
#include "test_support.h"

namespace {

using testing_support::Pattern;

// While each piece of one movie is in the reader's hands, the whole of another movie, far more
// pages than the cache keeps, goes through the cache.
TEST(PageCache, APageInAReadersHandsKeepsItsBytes) {
  const jet::Bytes first = Pattern(400'000, 1);
  const jet::Bytes second = Pattern(400'000, 2);
  testing_support::TempDir dir;
  const std::string path = (dir / "c.mdb").string();
  {
    gamebox::CatalogWriter writer(path, "");
    writer.AddGame({1, "first", std::nullopt, first, "first.swf", std::nullopt});
    writer.AddGame({2, "second", std::nullopt, second, "second.swf", std::nullopt});
    writer.Finish();
  }
  auto db = jet::Database::Open(path, "");
  const jet::Table& table = db->GetTable("data");
  const jet::Column* swf = table.FindColumn("swf");
  ASSERT_NE(swf, nullptr);
  const auto rows = db->ListRows(table);
  ASSERT_EQ(rows.size(), 2u);

  jet::Bytes read;
  int pieces = 0;
  db->ReadLongValue(table, rows[0], *swf, [&](std::span<const uint8_t> piece) {
    std::size_t other = 0;
    db->ReadLongValue(table, rows[1], *swf,
                      [&](std::span<const uint8_t> bytes) { other += bytes.size(); });
    ASSERT_EQ(other, second.size());
    read.insert(read.end(), piece.begin(), piece.end());
    ++pieces;
  });
  EXPECT_GT(pieces, 64);
  EXPECT_TRUE(read == first);
}

}  // namespace
