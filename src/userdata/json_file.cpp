#include "userdata/json_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QSaveFile>

namespace gamebox {

std::optional<QJsonObject> ReadJsonObject(const QString& file, QString* why) {
  QFile input(file);
  if (!input.exists()) return QJsonObject();
  const auto failed = [why](const QString& reason) -> std::optional<QJsonObject> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  if (!input.open(QIODevice::ReadOnly)) return failed(input.errorString());
  if (input.size() > kLargestJsonFile) return failed(QStringLiteral("the file is too large"));
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
  if (error.error != QJsonParseError::NoError) {
    return failed(QStringLiteral("not readable as JSON (%1)").arg(error.errorString()));
  }
  if (!document.isObject()) return failed(QStringLiteral("no JSON object in it"));
  return document.object();
}

bool WriteJsonObject(const QString& file, const QJsonObject& root, QString* why) {
  if (!QDir().mkpath(QFileInfo(file).path())) {
    if (why != nullptr) *why = QStringLiteral("the folder cannot be made");
    return false;
  }
  QSaveFile output(file);
  if (!output.open(QIODevice::WriteOnly) || output.write(QJsonDocument(root).toJson()) < 0 ||
      !output.commit()) {
    if (why != nullptr) *why = output.errorString();
    return false;
  }
  return true;
}

bool WithFileLock(const QString& file, const std::function<bool(bool locked)>& change) {
  QDir().mkpath(QFileInfo(file).path());
  QLockFile lock(file + QStringLiteral(".lock"));
  return change(lock.tryLock(5000));
}

}  // namespace gamebox
