// The catalogue on the data module: its connection, the statements run on it, and its texts as the
// windows show them.
#pragma once

#include <QString>
#include <vector>

#include "data/catalog_statements.h"
#include "jet/connection.h"

namespace gamebox {

// The connection text most recently built by ConnectCatalog. Holds the password: never shown.
extern QString ConnectionText;

// Opens the catalogue on DM's connection. On any failure shows the error notice
// "数据库连接出错，请检查配置！" and returns false; the engine's own message is not shown.
bool ConnectCatalog(const QString& path, const QString& password);

// Whether the catalogue at path would start a program as ConnectCatalog and start-up read it: it
// opens with password, and its tables config and data can be read. Empty when it would; else what
// is wrong with it, in the user's words ("data.xyx 的密码不对……"). Uses a connection of its own:
// the data module's stays as it is.
QString CatalogProblem(const QString& path, const QString& password);

}  // namespace gamebox
