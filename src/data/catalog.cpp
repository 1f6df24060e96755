#include "data/catalog.h"

#include <QFile>
#include <stdexcept>
#include <string>

#include "data/unit_dm.h"
#include "jet/error.h"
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

QString CatalogProblem(const QString& path, const QString& password) {
  try {
    jet::Connection connection;
    connection.SetConnectionText(
        jet::BuildConnectionText(QFile::encodeName(path).toStdString(), password.toStdString()));
    connection.Open();
    jet::Query query(connection);
    // What start-up reads before it lists a game: the collection's title, then the games.
    for (const char* sql : {"select * from config", "select * from data order by id"}) {
      query.Close();
      query.SetSql(sql);
      query.Open();
    }
    return {};
  } catch (const jet::Error& error) {
    // The engine's own words name the page or the table, never the password.
    const QString detail = QString::fromUtf8(error.what());
    switch (error.code()) {
      case jet::ErrorCode::kIo:
        return QStringLiteral("data.xyx 无法读取（%1）。").arg(detail);
      case jet::ErrorCode::kNotJet:
        return QStringLiteral("data.xyx 不是游戏库文件（不是 Jet 4 数据库）。");
      case jet::ErrorCode::kWrongPassword:
        return QStringLiteral("data.xyx 的密码与本程序设置的游戏库密码不符，无法打开。");
      case jet::ErrorCode::kDamaged:
        return QStringLiteral("data.xyx 已损坏（%1）。").arg(detail);
      case jet::ErrorCode::kSql:
        return QStringLiteral("data.xyx 中没有游戏合集的表（%1）。").arg(detail);
      default:
        return QStringLiteral("data.xyx 无法打开（%1）。").arg(detail);
    }
  } catch (const std::exception& error) {
    return QStringLiteral("data.xyx 无法打开（%1）。").arg(QString::fromLocal8Bit(error.what()));
  }
}

}  // namespace gamebox
