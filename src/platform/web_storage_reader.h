// Reads what pages kept in the local storage of a web profile on disk: the games' saves as the
// player kept them when the web engine held them (the program keeps them itself now, see
// GameSaves), so that they can be carried over. The profile's data is only read.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

class QWebEnginePage;

namespace gamebox {

class WebStorageReader : public QObject {
  Q_OBJECT

 public:
  // Starts reading the local storage of the pages of local files (file:// addresses, where the
  // player's page was) kept under storage_folder, a profile's persistent storage folder. Each
  // reader uses the web engine's profile for that folder, made once for the process.
  explicit WebStorageReader(const QString& storage_folder, QObject* parent = nullptr);
  ~WebStorageReader() override;

  bool Done() const { return done_; }

 signals:
  // ok: the storage was read (entries may be empty); false when it could not be.
  void Finished(bool ok, const QMap<QString, QString>& entries);

 private:
  void Finish(bool ok, const QMap<QString, QString>& entries);

  std::unique_ptr<QWebEnginePage> page_;
  bool done_ = false;
};

}  // namespace gamebox
