/*
 * Builds a catalogue file through jet::DatabaseWriter: the constructor registers the tables config
 * and data, AddTitle and AddGame each write one row, and Finish ends the file. Every row follows
 * the same pattern: BeginRow, a Set call only for each field that is present, then EndRow. Any
 * exception cancels the open row before it is rethrown, so the writer is never left with a row
 * half set.
 */
#include "common/catalog_writer.h"

namespace gamebox {

std::vector<jet::ColumnSpec> ConfigColumns() {
  return {{"gametitle", jet::ColumnType::kText, 510}};
}

std::vector<jet::ColumnSpec> DataColumns() {
  return {
      {"id", jet::ColumnType::kLong},           {"title", jet::ColumnType::kText, 510},
      {"pic", jet::ColumnType::kOle},           {"swf", jet::ColumnType::kOle},
      {"swfname", jet::ColumnType::kText, 510}, {"memo", jet::ColumnType::kMemo},
  };
}

// Members are initialised in declaration order, so writer_ exists before AddTable runs. The
// indices AddTable returns are what BeginRow later uses to choose config or data.
CatalogWriter::CatalogWriter(std::string path, std::string_view password)
    : writer_(std::move(path), password),
      config_(writer_.AddTable("config", ConfigColumns())),
      data_(writer_.AddTable("data", DataColumns())) {}

void CatalogWriter::AddTitle(const std::optional<std::string>& gametitle) {
  writer_.BeginRow(config_);
  try {
    if (gametitle) writer_.SetText(0, *gametitle);
    writer_.EndRow();
  } catch (...) {
    writer_.CancelRow();
    throw;
  }
}

void CatalogWriter::AddGame(const GameRecord& game) {
  writer_.BeginRow(data_);
  try {
    // A nullopt field gets no Set call at all, so its column is left unset rather than written
    // empty or zero.
    if (game.id) writer_.SetInteger(kId, *game.id);
    if (game.title) writer_.SetText(kTitle, *game.title);
    if (game.pic) writer_.SetBytes(kPic, *game.pic);
    if (game.swf) writer_.SetBytes(kSwf, *game.swf);
    if (game.swfname) writer_.SetText(kSwfname, *game.swfname);
    if (game.memo) writer_.SetText(kMemo, *game.memo);
    writer_.EndRow();
  } catch (...) {
    writer_.CancelRow();
    throw;
  }
}

void CatalogWriter::Finish() { writer_.Finish(); }

}  // namespace gamebox
