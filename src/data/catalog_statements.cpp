/*
 * Runs one statement on a caller's query, either opening a result or executing it, and applies the
 * catalogue's trimming rule to Qt text.
 */
#include "data/catalog_statements.h"

#include <exception>

#include "common/catalog_rules.h"

namespace gamebox {

bool RunSql(jet::Query& query, const QString& sql, const QString& mode,
            const std::vector<jet::Param>& parameters) {
  bool result = false;
  // Closing first lets one query be reused for each statement, whatever it held before.
  query.Close();
  query.SetSql(sql.toStdString());
  query.SetParameters(parameters);
  if (mode == QLatin1String("Open")) {
    query.Open();  // errors reach the caller
    // An empty result still leaves the query open, but gives false.
    if (query.RecordCount() != 0) {
      query.First();
      result = true;
    }
  } else if (mode == QLatin1String("Exec")) {
    try {
      query.Execute();
      result = true;
    } catch (const std::exception&) {
      result = false;  // a failed statement only makes the result false
    }
    query.Close();
  }
  return result;
}

QString TrimCatalogText(const QString& text) {
  // Calls the std::string overload, going through UTF-8 both ways.
  return QString::fromStdString(TrimCatalogText(text.toStdString()));
}

}  // namespace gamebox
