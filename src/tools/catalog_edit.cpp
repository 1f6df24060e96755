/*
 * Turns one CatalogueEdit into a rewritten catalogue by reading the old file through jet::Database
 * and writing every table again through jet::DatabaseWriter, with the change made on the way. The
 * steps run in a fixed order: the needed columns are resolved, the data ids are scanned to
 * validate the edit and choose a new id, and any new picture or movie is checked. Only then is the
 * writer created and the tables copied, so a rejected edit writes nothing. FileValue keeps a new
 * file open from its check until the row that stores it, giving the writer the length that was
 * checked.
 */
#include "tools/catalog_edit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/catalog_rules.h"
#include "common/catalog_writer.h"
#include "files/file_services.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/writer.h"
#include "tools/media_check.h"

namespace gamebox {
namespace {

// A file handed to the writer as a long value: its length now, its bytes when the row is stored.
class FileValue {
 public:
  // The length is taken once, from the descriptor opened here; every later read stops at that
  // length, so bytes appended afterwards are never stored.
  explicit FileValue(const std::filesystem::path& path)
      : path_(path), fd_(files::OpenRegularFile(path)) {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) Fail("cannot open");
    length_ = static_cast<uint64_t>(st.st_size);
  }
  FileValue(const FileValue&) = delete;
  FileValue& operator=(const FileValue&) = delete;

  uint64_t length() const { return length_; }

  // Goes through the same producer the writer later uses, so the thumbnail check sees exactly the
  // bytes that will be stored.
  jet::Bytes ReadAll() {
    jet::Bytes bytes;
    Source().produce([&](std::span<const uint8_t> chunk) {
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    });
    return bytes;
  }

  // Each call of the producer reads from offset 0 with pread and keeps no file position, so it can
  // run twice: once for ReadAll and once when the row is written. For example, a 600 KiB file
  // arrives as chunks of 256, 256 and 88 KiB.
  jet::LongValueSource Source() {
    return {length_, [this](const jet::ChunkSink& sink) {
              std::vector<uint8_t> buffer(256 * 1024);
              uint64_t done = 0;
              while (done < length_) {
                const ssize_t n = ::pread(fd_.get(), buffer.data(),
                                          std::min<uint64_t>(buffer.size(), length_ - done),
                                          static_cast<off_t>(done));
                // A read interrupted by a signal is retried at the same offset; done has not
                // moved.
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) Fail("cannot read");
                // End of file before length_ means the file is shorter than when it was measured,
                // and the stored length would no longer match the bytes.
                if (n == 0) throw std::runtime_error(path_.string() + " shrank while it was read");
                sink(std::span(buffer).first(static_cast<std::size_t>(n)));
                done += static_cast<uint64_t>(n);
              }
            }};
  }

 private:
  // Reads errno itself, so it must be called straight after the call that failed.
  [[noreturn]] void Fail(const char* what) const {
    throw std::runtime_error(std::string(what) + " " + path_.string() + ": " +
                             std::strerror(errno));
  }

  std::filesystem::path path_;
  files::UniqueFd fd_;
  uint64_t length_ = 0;
};

const jet::Column& Need(const jet::Table& table, const char* name) {
  const jet::Column* column = table.FindColumn(name);
  if (!column)
    throw std::runtime_error("not a catalogue: table " + table.name + " has no column " + name);
  return *column;
}

// Pointer arithmetic on the columns vector, so the result is only meaningful when column is an
// element of table.columns itself.
std::size_t Position(const jet::Table& table, const jet::Column& column) {
  return static_cast<std::size_t>(&column - table.columns.data());
}

// Only a whole number within the 32-bit range counts as an id. A NULL, text or out-of-range value
// gives nullopt, so that row never matches an edit and is left out of the largest id.
std::optional<int32_t> IdOf(const jet::Database& db, const jet::Table& data, jet::RowId row,
                            const jet::Column& id) {
  const jet::Value value = db.ReadValue(data, row, id);
  if (const auto* number = std::get_if<int64_t>(&value)) {
    if (*number >= std::numeric_limits<int32_t>::min() &&
        *number <= std::numeric_limits<int32_t>::max()) {
      return static_cast<int32_t>(*number);
    }
  }
  return std::nullopt;
}

// Copies one row of a table, field by field; long values stream. values keeps what the writer
// still points into until the row ends.
void CopyField(jet::DatabaseWriter& writer, const jet::Database& db, const jet::Table& table,
               jet::RowId row, std::size_t position, std::vector<jet::Value>& values) {
  // A NULL long value (no length) is left unset. The streaming lambda holds db, table and column
  // by reference and reads only when the writer stores the row. A plain value is kept in values
  // because the writer still refers to it until EndRow.
  const jet::Column& column = table.columns[position];
  if (column.IsLongValue()) {
    const std::optional<uint64_t> length = db.LongValueLength(table, row, column);
    if (!length) return;
    writer.SetLongValue(position,
                        {*length, [&db, &table, row, &column](const jet::ChunkSink& sink) {
                           db.ReadLongValue(table, row, column, sink);
                         }});
    return;
  }
  values[position] = db.ReadValue(table, row, column);
  writer.SetValue(position, values[position]);
}

}  // namespace

std::optional<int32_t> EditCatalogue(const std::filesystem::path& given,
                                     const std::string& password, const CatalogueEdit& edit) {
  // A link keeps pointing at the catalogue: the file it leads to is the one replaced.
  std::error_code error;
  // If canonical fails, for example on a missing file, the path as given is used and Open reports
  // the problem.
  std::filesystem::path path = std::filesystem::canonical(given, error);
  if (error) path = given;
  const auto db = jet::Database::Open(path.string(), password);

  const jet::Table& config = db->GetTable("config");
  const jet::Table& data = db->GetTable("data");
  const jet::Column& id_column = Need(data, "id");
  const std::size_t title_at = Position(data, Need(data, "title"));
  const std::size_t pic_at = Position(data, Need(data, "pic"));
  const std::size_t swf_at = Position(data, Need(data, "swf"));
  const std::size_t swfname_at = Position(data, Need(data, "swfname"));
  const std::size_t memo_at = Position(data, Need(data, "memo"));
  const std::size_t gametitle_at = Position(config, Need(config, "gametitle"));

  // The games the edit touches are found before anything is written.
  std::optional<int32_t> id = edit.id;
  // Every row carrying the id is counted, so duplicates raise matches above one. largest starts at
  // 0: with ids 3, 7 and NULL it ends at 7 and an added game gets 8, while a catalogue holding no
  // positive id gives 1.
  std::size_t matches = 0;
  int64_t largest = 0;
  for (const jet::RowId row : db->ListRows(data)) {
    const std::optional<int32_t> row_id = IdOf(*db, data, row, id_column);
    if (row_id) largest = std::max<int64_t>(largest, *row_id);
    if (id && row_id == id) ++matches;
  }
  const bool by_id =
      edit.kind == CatalogueEdit::Kind::kSet || edit.kind == CatalogueEdit::Kind::kRemove;
  if (by_id && matches == 0) throw std::runtime_error("no game with id " + std::to_string(*id));
  if (edit.kind == CatalogueEdit::Kind::kAdd) {
    if (!id) {
      // largest is 64-bit, so largest + 1 cannot overflow before this check.
      if (largest >= std::numeric_limits<int32_t>::max())
        throw std::runtime_error("no id is left after the largest; give one with --id");
      id = static_cast<int32_t>(largest + 1);
    } else if (matches > 0) {
      throw std::runtime_error("a game with id " + std::to_string(*id) + " is there already");
    }
  }

  // New files are checked as the player would use them before the copy begins.
  const GameChange& change = edit.change;
  std::optional<FileValue> pic;
  std::optional<FileValue> swf;
  if (change.pic) {
    pic.emplace(*change.pic);
    // Judged as the list judges it; a file past the list's limit is not even read.
    std::optional<std::string> problem = ThumbnailLengthProblem(pic->length());
    if (!problem) problem = ThumbnailProblem(pic->ReadAll());
    if (problem) throw std::runtime_error(change.pic->string() + ": " + *problem);
  }
  if (change.swf) {
    // The movie is judged by its path before its descriptor is opened for the copy.
    CheckMovieFile(*change.swf);
    swf.emplace(*change.swf);
  }

  // A catalogue without a password keeps none, whatever was given to open it.
  jet::DatabaseWriter writer(path.string(), db->header().has_password ? password : "");
  // tables lists the tables in the same order the writer was given them, so an index t here is the
  // writer's table number for BeginRow.
  std::vector<const jet::Table*> tables;
  for (const std::string& name : db->TableNames()) {
    const jet::Table& table = db->GetTable(name);
    std::vector<jet::ColumnSpec> columns;
    for (const jet::Column& c : table.columns) columns.push_back({c.name, c.type, c.length});
    writer.AddTable(table.name, std::move(columns));
    tables.push_back(&table);
  }

  // Only the fields that were given are set. pic and swf are engaged whenever c.pic and c.swf are,
  // because set_change only ever receives the change that filled them.
  auto set_change = [&](const GameChange& c) {
    if (c.title) writer.SetText(title_at, *c.title);
    if (c.swfname) writer.SetText(swfname_at, *c.swfname);
    if (c.memo) writer.SetText(memo_at, *c.memo);
    if (c.pic) writer.SetLongValue(pic_at, pic->Source());
    if (c.swf) writer.SetLongValue(swf_at, swf->Source());
  };

  for (std::size_t t = 0; t < tables.size(); ++t) {
    const jet::Table& table = *tables[t];
    const bool is_data = &table == &data;
    const bool is_config = &table == &config;
    bool title_set = false;
    std::vector<jet::Value> values(table.columns.size());
    for (const jet::RowId row : db->ListRows(table)) {
      // For kSet, each row carrying the id gets the change, set after its copied fields. For
      // kRemove, each such row is skipped.
      const bool chosen = is_data && by_id && IdOf(*db, data, row, id_column) == id;
      if (chosen && edit.kind == CatalogueEdit::Kind::kRemove) continue;
      writer.BeginRow(t);
      for (std::size_t c = 0; c < table.columns.size(); ++c)
        CopyField(writer, *db, table, row, c, values);
      if (chosen) set_change(change);
      // Only the first config row receives the new title; any later rows are copied as they were.
      if (is_config && edit.kind == CatalogueEdit::Kind::kSetTitle && !title_set) {
        writer.SetText(gametitle_at, edit.title);
        title_set = true;
      }
      writer.EndRow();
      std::fill(values.begin(), values.end(), jet::Value{});
    }
    // An empty config table gets one new row that holds only the title.
    if (is_config && edit.kind == CatalogueEdit::Kind::kSetTitle && !title_set) {
      writer.BeginRow(t);
      writer.SetText(gametitle_at, edit.title);
      writer.EndRow();
    }
    // The added game comes after every copied row. Only the id and the given fields are set.
    if (is_data && edit.kind == CatalogueEdit::Kind::kAdd) {
      writer.BeginRow(t);
      writer.SetInteger(Position(data, id_column), *id);
      set_change(change);
      writer.EndRow();
    }
  }
  writer.Finish();
  // kAdd returns the new id, kSet and kRemove the id they were given, and kSetTitle nullopt.
  return id;
}

}  // namespace gamebox
