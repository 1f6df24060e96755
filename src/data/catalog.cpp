#include "data/catalog.h"

#include <QFile>
#include <stdexcept>
#include <string>

#include "common/catalog_rules.h"
#include "data/unit_dm.h"
#include "platform/shell.h"

namespace gamebox {

QString ConnectionText;

bool ConnectCatalog(const QString& path, const QString& password) {
  if (DM == nullptr) throw std::logic_error("ConnectCatalog: the data module does not exist yet");
  try {
    DM->ADOConnection1.Close();
    // Quoted where needed, so a ";" or a quote in the folder or the password cannot end a value
    // early or smuggle in another key.
    ConnectionText = QString::fromStdString(
        jet::BuildConnectionText(QFile::encodeName(path).toStdString(), password.toStdString()));
    DM->ADOConnection1.SetConnectionText(ConnectionText.toStdString());
    DM->ADOConnection1.Open();  // the engine never prompts for a login
    return true;
  } catch (const std::exception&) {
    // The engine's message is not for the user here, and it may concern the password.
  }
  ShowNotice(3, QStringLiteral("数据库连接出错，请检查配置！"));
  return false;
}

bool RunSql(jet::Query& query, const QString& sql, const QString& mode,
            const std::vector<jet::Param>& parameters) {
  bool result = false;
  query.Close();
  query.SetSql(sql.toStdString());
  query.SetParameters(parameters);
  if (mode == QLatin1String("Open")) {
    query.Open();  // errors reach the caller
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
  return QString::fromStdString(TrimCatalogText(text.toStdString()));
}

}  // namespace gamebox
