#include "userdata/collection_settings.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>

#include "userdata/collection_identity.h"
#include "userdata/json_file.h"

namespace gamebox {

namespace {

Q_LOGGING_CATEGORY(lcSettings, "gamebox.state", QtInfoMsg)

const QString kVolume = QStringLiteral("volume");
const QString kOrder = QStringLiteral("order");

// The file's object; empty when there is none or it was set aside. Nothing (a warning in the log)
// when it is there but cannot be read.
std::optional<QJsonObject> ReadSettings(const QString& file, const QString& key) {
  QString why;
  std::optional<QJsonObject> root =
      ReadJsonObject(file, UserData::kSettings, &why, OfCollection(key));
  if (!root) {
    qCWarning(lcSettings, "%s: %s; the settings are the program's own", qUtf8Printable(file),
              qUtf8Printable(why));
  }
  return root;
}

}  // namespace

CollectionSettings::CollectionSettings(const CollectionIdentity& collection)
    : CollectionSettings(collection, XdgConfigHome()) {}

CollectionSettings::CollectionSettings(const CollectionIdentity& collection,
                                       const QString& config_home)
    : key_(collection.Key()),
      file_(collection.FolderUnder(config_home) + QStringLiteral("settings.json")) {}

std::optional<int> CollectionSettings::Volume() const {
  const QJsonValue value = ReadSettings(file_, key_).value_or(QJsonObject()).value(kVolume);
  // A number out of range is someone's hand edit: taken as the nearest level there is.
  if (!value.isDouble()) return std::nullopt;
  return std::clamp(value.toInt(100), 0, 100);
}

bool CollectionSettings::SetVolume(int percent) {
  return Change(kVolume, std::clamp(percent, 0, 100), UserData::kSettings);
}

QString CollectionSettings::Order() const {
  return ReadSettings(file_, key_).value_or(QJsonObject()).value(kOrder).toString();
}

bool CollectionSettings::SetOrder(const QString& order) {
  return Change(kOrder, order, UserData::kListOrder);
}

bool CollectionSettings::Change(const QString& name, const QJsonValue& value, UserData kind) {
  return WithFileLock(file_, [&](bool locked) {
    if (!locked) {
      qCWarning(lcSettings, "%s: cannot be locked; changed without", qUtf8Printable(file_));
    }
    std::optional<QJsonObject> read = ReadSettings(file_, key_);
    if (!read) {
      // Not written over: it may hold the user's settings once it can be read again.
      ReportNotKept(kind, file_, EIO);
      return false;
    }
    QJsonObject root = std::move(*read);
    if (root.value(name) == value && !root.isEmpty()) return true;
    root.insert(QStringLiteral("collection"), key_);
    root.insert(name, value);
    QString why;
    if (!WriteJsonObject(file_, root, kind, &why)) {
      qCWarning(lcSettings, "%s: %s; the settings are not kept", qUtf8Printable(file_),
                qUtf8Printable(why));
      return false;
    }
    return true;
  });
}

}  // namespace gamebox
