#include "ui/open_collection.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <stdexcept>
#include <utility>

#include "common/collection.h"
#include "common/folders.h"
#include "common/settings.h"
#include "data/catalog.h"
#include "platform/shell.h"
#include "ui/unit_main.h"

namespace gamebox {

namespace {

// The environment variable that names the opener's socket to the new program.
constexpr char kOpenerVariable[] = "GAMEBOX_OPENER_SOCKET";
constexpr char kShownMessage[] = "shown\n";

// How often the opener looks whether the new program has ended without showing a window (its
// own error notice tells the user why; this program then stays).
constexpr int kWatchIntervalMs = 500;

class ShownWatcher : public QObject {
 public:
  explicit ShownWatcher(QString socket)
      : QObject(QCoreApplication::instance()), socket_(std::move(socket)) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && FrmMain != nullptr && watched == FrmMain) {
      QCoreApplication::instance()->removeEventFilter(this);
      // Start-up runs inside the first showing. A start-up that fails shows its notice there
      // (the loop runs meanwhile, with the window on screen) and closes the window after: only
      // a start-up that has listed the games counts, and a window still up once it is over.
      connect(FrmMain, &TFrmMain::StartedUp, this, [this] {
        QTimer::singleShot(0, this, [this] {
          if (FrmMain != nullptr && FrmMain->isVisible()) Tell();
          deleteLater();
        });
      });
    }
    return false;
  }

 private:
  void Tell() {
    QLocalSocket socket;
    socket.connectToServer(socket_);
    if (!socket.waitForConnected(2000)) return;  // the opener has gone: nobody to tell
    socket.write(kShownMessage);
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
  }

  QString socket_;
};

}  // namespace

void ChooseAndOpenCollection(QWidget* parent) {
  const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("打开游戏合集"),
                                                           GetAppDir(), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return;
  OpenCollectionFolder(folder);
}

void OpenCollectionFolder(const QString& folder) {
  QString collection;
  try {
    collection = ResolveCollection(folder);
  } catch (const CollectionError& error) {
    ShowNotice(3, QString::fromUtf8(error.what()));
    return;
  }
  // Opened here first, as the new program's start-up would open it: a catalogue it cannot read
  // is told now, and this program stays as it is.
  const QString problem =
      CatalogProblem(collection + QStringLiteral("data.xyx"), CatalogPassword());
  if (!problem.isEmpty()) {
    ShowNotice(3, QStringLiteral("无法打开游戏合集 %1：%2")
                      .arg(QDir::toNativeSeparators(collection), problem));
    return;
  }
  OpenCollection(collection);
}

void OpenCollection(const QString& folder) {
  static int opened = 0;
  auto* server = new QLocalServer(FrmMain);
  // The temp folder is this program's alone (mode 0700): nobody else can reach the socket.
  const QString name = GetTempDir() + QStringLiteral("opened-%1.socket").arg(++opened);
  if (!server->listen(name)) {
    const std::string why = server->errorString().toStdString();
    delete server;
    throw std::runtime_error("Cannot wait for the new program: " + name.toStdString() + ": " + why);
  }
  QProcess program;
  program.setProgram(QCoreApplication::applicationFilePath());
  program.setArguments({folder});
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(kOpenerVariable), name);
  program.setProcessEnvironment(environment);
  qint64 pid = 0;
  if (!program.startDetached(&pid)) {
    delete server;
    throw std::runtime_error("Cannot start " + program.program().toStdString() + ": " +
                             program.errorString().toStdString());
  }
  const auto stop_waiting = [server] {
    server->close();
    server->deleteLater();
  };
  QObject::connect(server, &QLocalServer::newConnection, server, [server, stop_waiting] {
    QLocalSocket* socket = server->nextPendingConnection();
    QObject::connect(socket, &QLocalSocket::readyRead, server, [socket, stop_waiting] {
      if (!socket->readAll().startsWith("shown")) return;
      stop_waiting();
      if (FrmMain != nullptr) FrmMain->close();
    });
  });
  // A program that ends before its window shows leaves this one as it is.
  auto* watch = new QTimer(server);
  QObject::connect(watch, &QTimer::timeout, server, [server, pid, stop_waiting] {
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && server->isListening()) stop_waiting();
  });
  watch->start(kWatchIntervalMs);
}

void TellOpenerWhenShown() {
  const QString socket = qEnvironmentVariable(kOpenerVariable);
  if (socket.isEmpty()) return;
  // Not handed down to what this program starts in turn.
  qunsetenv(kOpenerVariable);
  new ShownWatcher(socket);
}

}  // namespace gamebox
