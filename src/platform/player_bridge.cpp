#include "platform/player_bridge.h"

#include <QFile>
#include <stdexcept>

namespace gamebox {

namespace {

QString ResourceText(const QString& name) {
  QFile file(name);
  // Both are built into the program (Qt's own into its web channel library): a missing one is a
  // broken build.
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::logic_error("the player's bridge script is missing: " + name.toStdString());
  }
  return QString::fromUtf8(file.readAll());
}

}  // namespace

QString PlayerBridge::PageWorldScript() {
  static const QString script = ResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) +
                                u'\n' + ResourceText(QStringLiteral(":/gamebox/player_bridge.js"));
  return script;
}

void PlayerBridge::shown(int serial) { emit Shown(serial); }

void PlayerBridge::failed(int serial, const QString& reason) {
  emit Failed(serial, reason == QLatin1String("ruffle-version") ? Failure::kPlayerVersion
                                                                : Failure::kMovie);
}

void PlayerBridge::savesChanged() { emit SavesChanged(); }

void PlayerBridge::warmedUp() { emit WarmedUp(); }

}  // namespace gamebox
