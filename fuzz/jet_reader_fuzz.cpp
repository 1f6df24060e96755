// Feeds arbitrary bytes to the reader as a database and reads everything in it. The reader
// promises a jet::Error for any bad input; anything else (a crash, a sanitizer report, another
// exception, a hang or a runaway allocation) is a finding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jet/database.h"
#include "jet/error.h"
#include "jet/source.h"

namespace {

void ReadEverything(const jet::Database& db) {
  for (const auto& name : db.TableNames()) {
    const jet::Table& table = db.GetTable(name);
    for (jet::RowId row : db.ListRows(table)) {
      for (const jet::Column& column : table.columns) {
        try {
          (void)db.ReadValue(table, row, column);
          if (column.IsLongValue()) {
            std::size_t total = 0;
            db.ReadLongValue(table, row, column,
                             [&](std::span<const uint8_t> chunk) { total += chunk.size(); });
            (void)db.LongValueLength(table, row, column);
          }
        } catch (const jet::Error&) {
          // One damaged value must not hide the rest of the row from the fuzzer.
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  try {
    auto db =
        jet::Database::Open(jet::MemorySource(std::vector<uint8_t>(data, data + size)), "password");
    (void)db->header();
    (void)db->page_count();
    ReadEverything(*db);
  } catch (const jet::Error&) {
  }
  return 0;
}
