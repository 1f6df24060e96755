// Statements run on the catalogue and its texts as every part shows them. Plain Qt Core on the
// engine: no connection of the data module, no widget.
#pragma once

#include <QString>
#include <vector>

#include "jet/connection.h"

namespace gamebox {

// Runs one statement on query. Modes, compared exactly: "Open" (true when the result has a row;
// the query stays open on the first row; errors pass to the caller) and "Exec" (true when it
// ran; errors only give false; the query is closed after). Any other mode runs nothing: false.
bool RunSql(jet::Query& query, const QString& sql, const QString& mode,
            const std::vector<jet::Param>& parameters = {});

// The catalogue's trimming rule (common/catalog_rules.h) on Qt text.
QString TrimCatalogText(const QString& text);

}  // namespace gamebox
