// The program entry: the command line and the collection it names, the application object, then
// the main window, the data module and the event loop (RunProgram).
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/collection.h"
#include "common/folders.h"
#include "common/loose_movie.h"
#include "platform/shell.h"
#include "platform/termination_signals.h"
#include "ui/open_collection.h"
#include "ui/unit_main.h"

namespace {

constexpr char kUsage[] =
    "Usage: gamebox [FOLDER | FOLDER/data.xyx] [MOVIE.swf]\n"
    "Plays the collection of Flash games in FOLDER: its catalogue data.xyx, config.dat,\n"
    "skin.skn and blk.bmp. The folder is only read.\n"
    "Without FOLDER: the program's own folder when it holds data.xyx, else the installed\n"
    "sample collection.\n"
    "With MOVIE.swf (a Flash movie under any name): plays that movie on top of the\n"
    "collection, as a game of its own; its saves are kept by its content.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "      --version  show the version and exit\n";

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError } action = Action::kRun;
  QString folder;
  QString movie;
  QString error;
};

// Whether an argument names a movie rather than a collection (whose errors any other file gets).
bool NamesMovie(const QString& argument) {
  const QFileInfo info(argument);
  if (info.fileName() == QLatin1String("data.xyx") || info.isDir()) return false;
  return gamebox::NamesLooseMovie(argument);
}

// Qt's own options are not taken: every setting Qt has can come from its environment variables,
// and a folder named "-style" is a folder.
CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool options_done = false;
  bool have_folder = false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (!options_done && std::strcmp(argument, "--") == 0) {
      options_done = true;
    } else if (!options_done &&
               (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0)) {
      line.action = CommandLine::Action::kHelp;
      return line;
    } else if (!options_done && std::strcmp(argument, "--version") == 0) {
      line.action = CommandLine::Action::kVersion;
      return line;
    } else if (!options_done && argument[0] == '-' && argument[1] != '\0') {
      line.action = CommandLine::Action::kUsageError;
      line.error = QStringLiteral("unknown option %1").arg(QFile::decodeName(argument));
    } else if (const QString named = QFile::decodeName(argument); NamesMovie(named)) {
      if (!line.movie.isEmpty()) {
        line.action = CommandLine::Action::kUsageError;
        line.error = QStringLiteral("one movie at a time");
      }
      line.movie = named;
    } else if (have_folder) {
      line.action = CommandLine::Action::kUsageError;
      line.error = QStringLiteral("one collection at a time");
    } else {
      line.folder = named;
      have_folder = true;
    }
  }
  return line;
}

// Whether a window can be shown: started from a desktop, the user sees no error stream.
bool HaveDisplay() {
  const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.startsWith("offscreen") || platform.startsWith("minimal")) return false;
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Qt's own dialogs and boxes (file dialogs, the buttons of message boxes) in Chinese, as the rest
// of the interface is, whatever language the desktop runs in: a Chinese program with English
// buttons is what a user would not expect. Without Qt's translations installed they stay English.
void SpeakChinese(QApplication& application) {
  auto* translator = new QTranslator(&application);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
    QApplication::installTranslator(translator);
  } else {
    std::fprintf(stderr, "gamebox: Qt's Chinese translations are not in %s\n",
                 QFile::encodeName(folder).constData());
    delete translator;
  }
}

int ReportCollectionError(const QString& message, char** argv) {
  std::fprintf(stderr, "gamebox: %s\n", message.toLocal8Bit().constData());
  if (HaveDisplay()) {
    static int argc = 1;
    QApplication application(argc, argv);
    SpeakChinese(application);
    gamebox::ShowNotice(3, message);
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The menu entry's name: a Wayland desktop knows a window's icon and entry only by it (there is
  // no window icon there), and an X desktop groups the windows under the entry by it.
  QGuiApplication::setDesktopFileName(QStringLiteral(GAMEBOX_APP_ID));
  const CommandLine line = ParseCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Action::kHelp:
      std::fputs(kUsage, stdout);
      return 0;
    case CommandLine::Action::kVersion:
      std::printf("gamebox %s\n", GAMEBOX_VERSION);
      return 0;
    case CommandLine::Action::kUsageError:
      std::fprintf(stderr, "gamebox: %s\n%s", line.error.toLocal8Bit().constData(), kUsage);
      return 2;
    case CommandLine::Action::kRun:
      break;
  }
  // Checked before anything starts: a collection with a file missing or a named pipe in a
  // file's place gets one clear error, never a half-started program or one that hangs.
  QString collection;
  try {
    collection = gamebox::ResolveCollection(line.folder);
  } catch (const gamebox::CollectionError& error) {
    return ReportCollectionError(QString::fromUtf8(error.what()), argv);
  }

  // The web engine's sandbox refuses to run as root; an ordinary user keeps it.
  if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
  // The web views (banner, player) share their GL contexts; this must precede the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static int qt_argc = 1;
  QApplication application(qt_argc, argv);
  SpeakChinese(application);
  gamebox::OverrideAppDir(collection);
  // Ending by a signal (a logout, Ctrl+C, kill) is ending by closing the main window.
  gamebox::TerminationSignals termination;
  QObject::connect(&termination, &gamebox::TerminationSignals::Received, [] {
    if (gamebox::FrmMain != nullptr) gamebox::FrmMain->close();
    QCoreApplication::quit();
  });
  // The program's temp folder is taken at start, so that what killed programs left goes now.
  try {
    gamebox::GetTempDir();
  } catch (const std::runtime_error&) {
    // A folder that is not ours is told when a game needs it, in the error box of its launch.
  }
  gamebox::TellOpenerWhenShown();
  // Checked and copied once start-up is over: a file that is no movie gets its notice over the
  // collection's list, which plays on.
  return gamebox::RunProgram(line.movie.isEmpty() ? QString()
                                                  : QFileInfo(line.movie).absoluteFilePath());
}
