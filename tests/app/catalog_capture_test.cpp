// gamebox-catalog taking thumbnails with the player (thumbnail, create --from-folder, create
// --capture-missing), run as scripts run it: a child process judged by its exit code, its error
// stream and the catalogue it writes. The tool gets no display, no sandbox setting and no
// sanitizer options: it must find its own way, as it will in the build and on a user's machine.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app_test_support.h"
#include "common/catalog_writer.h"
#include "flash_test_support.h"
#include "jet/database.h"
#include "jet/value.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr char kPassword[] = "capture 7";
// Far beyond what the tool allows itself (30 s for a movie to show): a run still going then hangs.
constexpr int kHangMs = 180000;

struct ToolRun {
  bool finished = false;
  int exit_code = -1;
  QString err;
  QByteArray out;
};

// The tool with the environment of a bare command line: no display, nothing set up for the web
// engine or the sanitizers, a home of its own. extra adds or replaces variables.
// The tool on a terminal of its own (a pseudo-terminal, through Python's pty), its output as the
// terminal shows it.
const char kOnTerminal[] = R"(
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], sys.argv[1:])
out = b''
while True:
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    out += data
sys.stdout.buffer.write(out)
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
)";

ToolRun RunTool(const QStringList& args, const QString& home,
                const QList<QPair<QString, QString>>& extra = {}, bool on_terminal = false) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name :
       {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QTWEBENGINE_DISABLE_SANDBOX",
        "ASAN_OPTIONS", "UBSAN_OPTIONS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
        "GAMEBOX_CATALOG_PASSWORD", "QT_LOGGING_RULES"}) {
    environment.remove(QString::fromLatin1(name));
  }
  environment.insert(QStringLiteral("HOME"), home);
  for (const auto& [name, value] : extra) environment.insert(name, value);
  QProcess tool;
  tool.setProcessEnvironment(environment);
  const QString program = QString::fromStdString(testing_support::CatalogTool().string());
  if (on_terminal) {
    tool.start(QStringLiteral("python3"),
               QStringList{QStringLiteral("-c"), QString::fromLatin1(kOnTerminal), program} + args);
  } else {
    tool.start(program, args);
  }
  ToolRun run;
  run.finished = tool.waitForFinished(kHangMs);
  if (!run.finished) {
    tool.kill();
    tool.waitForFinished();
  }
  run.exit_code = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
  run.err = QString::fromUtf8(tool.readAllStandardError());
  run.out = tool.readAllStandardOutput();
  return run;
}

// A failure as scripts see it: exit 1 and one line naming the program and what went wrong.
void CheckFailure(const ToolRun& run, const QString& fragment) {
  QVERIFY2(run.finished, "the tool hung");
  QCOMPARE(run.exit_code, 1);
  QVERIFY2(run.err.startsWith(QLatin1String("gamebox-catalog: ")), qPrintable(run.err));
  QVERIFY2(run.err.count(u'\n') == 1 && run.err.endsWith(u'\n'), qPrintable(run.err));
  QVERIFY2(run.err.contains(fragment), qPrintable(run.err));
}

std::string Utf8(const QString& text) { return text.toStdString(); }

void WriteBytes(const fs::path& path, const jet::Bytes& bytes) {
  testing_support::WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

jet::Bytes ReadBytes(const fs::path& path) {
  const std::string text = testing_support::ReadFile(path);
  return jet::Bytes(text.begin(), text.end());
}

void WriteText(const fs::path& path, const QByteArray& bytes) {
  testing_support::WriteFile(path, bytes.toStdString());
}

// The same movie packed as CWS: zlib data after the eight bytes of header, which keep the
// length of the whole movie unpacked.
jet::Bytes Packed(const jet::Bytes& movie) {
  QByteArray zlib = qCompress(reinterpret_cast<const uchar*>(movie.data() + 8),
                              static_cast<qsizetype>(movie.size() - 8))
                        .mid(4);  // qCompress puts the length in front
  jet::Bytes packed(movie.begin(), movie.begin() + 8);
  packed[0] = 'C';
  packed.insert(packed.end(), zlib.begin(), zlib.end());
  return packed;
}

// A movie packed with LZMA whose body is noise: whole as far as its header and packing tell,
// but nothing the player can read.
jet::Bytes UnreadableMovie() {
  jet::Bytes lzma = {'Z', 'W', 'S', 13, 200, 0, 0, 0, 60, 0, 0, 0};
  for (int i = 0; i < 65; ++i) lzma.push_back(static_cast<uint8_t>(i * 37));
  return lzma;
}

jet::Bytes Cut(jet::Bytes bytes) {
  bytes.resize(bytes.size() / 2);
  return bytes;
}

struct Game {
  int64_t id = 0;
  std::optional<std::string> title;
  std::optional<jet::Bytes> pic;
  std::optional<jet::Bytes> swf;
  std::optional<std::string> swfname;
  std::optional<std::string> memo;
};

struct Catalogue {
  std::optional<std::string> title;
  std::vector<Game> games;
};

Catalogue ReadCatalogue(const fs::path& path) {
  auto db = jet::Database::Open(path.string(), kPassword);
  auto text = [](const jet::Value& v) -> std::optional<std::string> {
    if (jet::IsNull(v)) return std::nullopt;
    return std::get<std::string>(v);
  };
  auto bytes = [](const jet::Value& v) -> std::optional<jet::Bytes> {
    if (jet::IsNull(v)) return std::nullopt;
    return std::get<jet::Bytes>(v);
  };
  Catalogue catalogue;
  const jet::Table& config = db->GetTable("config");
  for (jet::RowId row : db->ListRows(config)) {
    catalogue.title = text(db->ReadValue(config, row, *config.FindColumn("gametitle")));
  }
  const jet::Table& data = db->GetTable("data");
  for (jet::RowId row : db->ListRows(data)) {
    auto field = [&](const char* name) { return db->ReadValue(data, row, *data.FindColumn(name)); };
    Game game;
    game.id = std::get<int64_t>(field("id"));
    game.title = text(field("title"));
    game.pic = bytes(field("pic"));
    game.swf = bytes(field("swf"));
    game.swfname = text(field("swfname"));
    game.memo = text(field("memo"));
    catalogue.games.push_back(std::move(game));
  }
  return catalogue;
}

// A field of one colour comes back from JPEG within a few steps.
bool Near(QColor seen, QColor expected) { return gamebox_test::Near(seen, expected, 10); }

// A JPEG of exactly size showing colour everywhere: the middle and next to each corner, where
// the bars beside a letterboxed movie would be.
void CheckPicture(const jet::Bytes& jpeg, QSize size, QColor colour) {
  QImage picture;
  QVERIFY(picture.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG"));
  QCOMPARE(picture.size(), size);
  const int right = size.width() - 1 - qMin(2, size.width() / 4);
  const int bottom = size.height() - 1 - qMin(2, size.height() / 4);
  const int left = qMin(2, size.width() / 4);
  const int top = qMin(2, size.height() / 4);
  for (QPoint at : {QPoint(size.width() / 2, size.height() / 2), QPoint(left, top),
                    QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom)}) {
    const QColor seen = picture.pixelColor(at);
    QVERIFY2(Near(seen, colour), qPrintable(QStringLiteral("(%1,%2) is %3, expected %4")
                                                .arg(at.x())
                                                .arg(at.y())
                                                .arg(seen.name(), colour.name())));
  }
}

QStringList FilesIn(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

}  // namespace

// Makes the files of a folder of games.
using PrepareFolder = std::function<void(const fs::path&)>;

Q_DECLARE_METATYPE(jet::Bytes)
Q_DECLARE_METATYPE(PrepareFolder)

class CatalogCaptureTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("home")));
    home_ = dir_->filePath(QStringLiteral("home"));
  }

  void cleanup() {
    // QDir cannot name files whose names are not UTF-8; the file system can.
    std::error_code ignored;
    fs::remove_all(Path(QString()), ignored);
    dir_.reset();
  }

  // The catalogue of a folder: movies in byte order of their names, titles and swfname from
  // them, pictures and memos from the files beside them, a picture taken where none is.
  void FolderBecomesCatalogueInNameOrder() {
    const fs::path folder = Path(QStringLiteral("我的游戏"));
    fs::create_directory(folder);
    struct Entry {
      std::string name;
      QColor colour;
      bool pic;
      std::optional<QByteArray> memo_file;
    };
    const std::vector<Entry> entries = {
        // Byte order: "Z" before "a", "a b" before "a" (a blank before the dot), CJK last.
        {"a", QColor(200, 0, 0), true, QByteArray("\xEF\xBB\xBF操作说明：鼠标点击")},
        {"游戏", QColor(0, 0, 200), true, std::nullopt},
        {"b", QColor(0, 200, 0), false, QByteArray("按空格键跳跃\r\n第二行")},
        {"Z", QColor(200, 200, 0), true, std::nullopt},
        {"a b", QColor(0, 200, 200), true, QByteArray("")},
    };
    for (const Entry& entry : entries) {
      WriteBytes(folder / (entry.name + ".swf"), gamebox_test::MinimalSwf(entry.colour));
      if (entry.pic) {
        WriteBytes(folder / (entry.name + ".jpg"),
                   gamebox_test::MakeJpeg(QSize(130, 91), entry.colour));
      }
      if (entry.memo_file) WriteText(folder / (entry.name + ".txt"), *entry.memo_file);
    }
    // Not movies of the folder: a hidden file, a link leading out, a folder, other files.
    WriteBytes(folder / ".hidden.swf", gamebox_test::MinimalSwf());
    WriteBytes(Path(QStringLiteral("outside.swf")), gamebox_test::MinimalSwf());
    fs::create_symlink(Path(QStringLiteral("outside.swf")), folder / "link.swf");
    fs::create_directory(folder / "sub.swf");
    WriteText(folder / "readme.txt", "说明");

    const fs::path out = Path(QStringLiteral("games.mdb"));
    const ToolRun run = RunTool({QStringLiteral("create"), QStringLiteral("--from-folder"),
                                 Native(folder), QStringLiteral("--out"), Native(out),
                                 QStringLiteral("--password"), QString::fromLatin1(kPassword)},
                                home_);
    QVERIFY2(run.finished && run.exit_code == 0, qPrintable(run.err));
    // Not on a terminal: no progress, only what was left out.
    QCOMPARE(run.err, QStringLiteral("gamebox-catalog: left out link.swf: not a regular file\n"
                                     "gamebox-catalog: left out sub.swf: not a regular file\n"));

    const Catalogue catalogue = ReadCatalogue(out);
    QCOMPARE(catalogue.title, std::optional<std::string>("我的游戏"));
    const std::vector<std::string> order = {"Z", "a b", "a", "b", "游戏"};
    QCOMPARE(catalogue.games.size(), order.size());
    // Without instructions of its own a game gets an empty text, which check takes as it is.
    const std::vector<std::optional<std::string>> memos = {"", "", "操作说明：鼠标点击",
                                                           "按空格键跳跃\r\n第二行", ""};
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Game& game = catalogue.games[i];
      const std::string& name = order[i];
      QCOMPARE(game.id, static_cast<int64_t>(i + 1));
      QCOMPARE(game.title, std::optional<std::string>(name));
      QCOMPARE(game.swfname, std::optional<std::string>(name + ".swf"));
      QVERIFY(game.swf == ReadBytes(folder / (name + ".swf")));
      QCOMPARE(game.memo, memos[i]);
      QVERIFY2(game.pic.has_value(), name.c_str());
      if (name == "b") {
        CheckPicture(*game.pic, QSize(130, 91), QColor(0, 200, 0));
      } else {
        QVERIFY2(*game.pic == ReadBytes(folder / (name + ".jpg")), name.c_str());
      }
    }
    // The player's profile (saved games, caches) lived in a folder of the run's own.
    QCOMPARE(FilesIn(home_), QStringList());
  }

  void SampleGamesMakeACatalogue() {
    // Real games from the sample collection: each one gets a picture of itself, not a blank.
    const fs::path folder = Path(QStringLiteral("samples"));
    fs::create_directory(folder);
    const fs::path built(GAMEBOX_SAMPLE_GAMES_DIR);
    for (const char* name : {"snake", "breakout", "tiles2048"}) {
      fs::copy_file(built / (std::string(name) + ".swf"), folder / (std::string(name) + ".swf"));
    }
    WriteText(folder / "snake.txt", "操作说明：方向键控制小蛇。");
    const fs::path out = Path(QStringLiteral("samples.mdb"));
    const ToolRun run = RunTool(
        {QStringLiteral("create"), QStringLiteral("--from-folder"), Native(folder),
         QStringLiteral("--out"), Native(out), QStringLiteral("--title"), QStringLiteral("样品"),
         QStringLiteral("--password"), QString::fromLatin1(kPassword)},
        home_);
    QVERIFY2(run.finished && run.exit_code == 0, qPrintable(run.err));

    const Catalogue catalogue = ReadCatalogue(out);
    QCOMPARE(catalogue.title, std::optional<std::string>("样品"));
    const std::vector<std::string> order = {"breakout", "snake", "tiles2048"};
    QCOMPARE(catalogue.games.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      const Game& game = catalogue.games[i];
      QCOMPARE(game.title, std::optional<std::string>(order[i]));
      QVERIFY(game.swf == ReadBytes(folder / (order[i] + ".swf")));
      QCOMPARE(game.memo,
               std::optional<std::string>(order[i] == "snake" ? "操作说明：方向键控制小蛇。" : ""));
      QVERIFY2(game.pic.has_value(), order[i].c_str());
      QImage picture;
      QVERIFY(picture.loadFromData(game.pic->data(), static_cast<int>(game.pic->size()), "JPG"));
      QCOMPARE(picture.size(), QSize(130, 91));
      QSet<QRgb> colours;
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) colours.insert(picture.pixel(x, y) & 0xF0F0F0);
      }
      QVERIFY2(colours.size() > 20, order[i].c_str());
    }
  }

  // A picture of the movie, of the size asked for, filling it: a one-colour movie gives that
  // colour everywhere, also where bars would be if the movie were letterboxed.
  void ThumbnailShowsTheMovie_data() {
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("packed");
    QTest::newRow("list size by default")
        << QColor(220, 30, 30) << QStringList() << QSize(130, 91) << false;
    QTest::newRow("square, at once")
        << QColor(30, 200, 60) << QStringList{"--size", "64x64", "--after-ms", "0"} << QSize(64, 64)
        << false;
    QTest::newRow("wide strip, CWS movie")
        << QColor(40, 60, 220) << QStringList{"--size", "300x40", "--after-ms=300"}
        << QSize(300, 40) << true;
  }

  void ThumbnailShowsTheMovie() {
    QFETCH(QColor, colour);
    QFETCH(QStringList, options);
    QFETCH(QSize, size);
    QFETCH(bool, packed);
    const fs::path movie = Path(QStringLiteral("movie.swf"));
    const jet::Bytes plain = gamebox_test::MinimalSwf(colour);
    WriteBytes(movie, packed ? Packed(plain) : plain);
    const fs::path out = Path(QStringLiteral("thumb.jpg"));
    const ToolRun run = RunTool(QStringList{QStringLiteral("thumbnail"), QStringLiteral("--swf"),
                                            Native(movie), QStringLiteral("--out"), Native(out)} +
                                    options,
                                home_);
    QVERIFY2(run.finished && run.exit_code == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    CheckPicture(ReadBytes(out), size, colour);
  }

  // Chinese text that a movie draws in the computer's fonts is in its picture, whatever font it
  // names, in AVM1 and AVM2 movies.
  void ThumbnailShowsDeviceText_data() {
    QTest::addColumn<bool>("avm2");
    QTest::newRow("AVM1") << false;
    QTest::newRow("AVM2") << true;
  }
  void ThumbnailShowsDeviceText() {
    QFETCH(bool, avm2);
    const QString movie =
        avm2 ? gamebox_test::kDeviceTextAvm2
             : gamebox_test::WriteTestMovie(dir_->filePath(QStringLiteral("text.swf")),
                                            {.text_rows = gamebox_test::kDeviceFontRows});
    const fs::path out = Path(QStringLiteral("text.jpg"));
    const ToolRun run = RunTool(
        {QStringLiteral("thumbnail"), QStringLiteral("--swf"), movie, QStringLiteral("--out"),
         Native(out), QStringLiteral("--size"), QStringLiteral("275x200")},
        home_);
    QVERIFY2(run.finished && run.exit_code == 0, qPrintable(run.err));
    const jet::Bytes jpeg = ReadBytes(out);
    QImage picture;
    QVERIFY(picture.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG"));
    for (int row = 0; row < gamebox_test::kDeviceFontRows.size(); ++row) {
      QVERIFY2(gamebox_test::TextRowInk(picture, row) > 20,
               qPrintable(gamebox_test::kDeviceFontRows[row]));
    }
  }

  // A thumbnail of other proportions than the movie's is the middle of the movie, scaled to fill
  // it: not squeezed, not letterboxed. The movie is blue with a red square at the left edge,
  // halfway down (rows 160 to 240 of 400); a 300x40 strip of the middle shows the square over
  // the strip's whole height.
  void WideThumbnailIsTheMovieMiddle() {
    const QString movie = dir_->filePath(QStringLiteral("square.swf"));
    gamebox_test::WriteTestMovie(
        movie, {.background = QStringLiteral("0000ff"), .square = QStringLiteral("ff0000")});
    const fs::path out = Path(QStringLiteral("thumb.jpg"));
    const ToolRun run = RunTool(
        {QStringLiteral("thumbnail"), QStringLiteral("--swf"), movie, QStringLiteral("--out"),
         Native(out), QStringLiteral("--size"), QStringLiteral("300x40")},
        home_);
    QVERIFY2(run.finished && run.exit_code == 0, qPrintable(run.err));
    const jet::Bytes jpeg = ReadBytes(out);
    QImage picture;
    QVERIFY(picture.loadFromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPEG"));
    QCOMPARE(picture.size(), QSize(300, 40));
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    // The square is 80 of 550 movie pixels wide: 43 of the strip's 300.
    for (const auto& [at, colour] : {std::pair{QPoint(15, 2), red},
                                     {QPoint(15, 37), red},
                                     {QPoint(30, 20), red},
                                     {QPoint(60, 20), blue},
                                     {QPoint(150, 2), blue},
                                     {QPoint(297, 37), blue}}) {
      QVERIFY2(Near(picture.pixelColor(at), colour),
               qPrintable(QStringLiteral("(%1,%2) is %3")
                              .arg(at.x())
                              .arg(at.y())
                              .arg(picture.pixelColor(at).name())));
    }
  }

  // What cannot give a picture gives one clear line and exit 1, in bounded time, and no file.
  void RefusesWhatItCannotShow_data() {
    QTest::addColumn<jet::Bytes>("movie");
    QTest::addColumn<QString>("player");  // "fake": a page that never shows a movie
    QTest::addColumn<QString>("message");
    const jet::Bytes good = gamebox_test::MinimalSwf();
    QTest::newRow("text") << jet::Bytes{'h', 'e', 'l', 'l', 'o', '\n'} << QString()
                          << QStringLiteral("movie.swf: not a Flash movie");
    QTest::newRow("empty") << jet::Bytes{} << QString() << QStringLiteral("movie.swf: empty file");
    // Cut off before the stage's size and frame count, which the player needs to start it.
    QTest::newRow("truncated") << Cut(good) << QString()
                               << QStringLiteral(
                                      "movie.swf: truncated: it ends inside the movie's header");
    QTest::newRow("truncated CWS")
        << Cut(Packed(good)) << QString() << QStringLiteral("movie.swf: truncated");
    QTest::newRow("LZMA data that does not unpack")
        << UnreadableMovie() << QString()
        << QStringLiteral("movie.swf: damaged: its compressed data does not unpack (LZMA error 9)");
    jet::Bytes version_zero = good;
    version_zero[3] = 0;
    QTest::newRow("version 0") << version_zero << QString()
                               << QStringLiteral("movie.swf: damaged: its header gives version 0");
    QTest::newRow("player missing")
        << good << QStringLiteral("missing") << QStringLiteral("/missing/player.html not found");
    QTest::newRow("no frame ever shown")
        << good << QStringLiteral("fake")
        << QStringLiteral("movie.swf: the movie showed no picture within 30 s");
  }

  void RefusesWhatItCannotShow() {
    QFETCH(jet::Bytes, movie);
    QFETCH(QString, player);
    QFETCH(QString, message);
    WriteBytes(Path(QStringLiteral("movie.swf")), movie);
    QStringList args{QStringLiteral("thumbnail"), QStringLiteral("--swf"),
                     dir_->filePath(QStringLiteral("movie.swf")), QStringLiteral("--out"),
                     dir_->filePath(QStringLiteral("thumb.jpg"))};
    if (player == QLatin1String("fake")) {
      // Every file the control asks for is there, but the page plays nothing.
      const fs::path fake = Path(QStringLiteral("fake"));
      fs::create_directories(fake / "ruffle");
      WriteText(fake / "player.html", "<!DOCTYPE html><html><body></body></html>");
      WriteText(fake / "player.js", "");
      WriteText(fake / "ruffle" / "ruffle.js", "");
      WriteText(fake / "ruffle" / "core.wasm", "");
    }
    if (!player.isEmpty()) args << QStringLiteral("--player") << dir_->filePath(player);
    CheckFailure(RunTool(args, home_), message);
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("thumb.jpg"))));
  }

  // Mistakes in the folder stop the run before any picture is taken or any file written.
  void FolderMistakesStopTheRun_data() {
    QTest::addColumn<PrepareFolder>("prepare");
    QTest::addColumn<QString>("message");
    const auto movie = [](const fs::path& path) { WriteBytes(path, gamebox_test::MinimalSwf()); };
    QTest::newRow("no movie") << PrepareFolder([](const fs::path& f) {
      WriteText(f / "readme.txt", "只有说明");
    }) << QStringLiteral("no Flash movie (*.swf) in folder");
    QTest::newRow("only a link to a movie") << PrepareFolder([movie](const fs::path& f) {
      movie(f.parent_path() / "elsewhere.swf");
      fs::create_symlink(f.parent_path() / "elsewhere.swf", f / "game.swf");
    }) << QStringLiteral("no Flash movie (*.swf) in folder");
    // "a" needs a picture taken; "b"'s memo must stop the run before that.
    QTest::newRow("memo not UTF-8") << PrepareFolder([movie](const fs::path& f) {
      movie(f / "a.swf");
      movie(f / "b.swf");
      WriteText(f / "b.txt", "\xB2\xD9\xD7\xF7\xCB\xB5\xC3\xF7");  // GB2312
    }) << QStringLiteral("b.txt is not UTF-8 text");
    QTest::newRow("picture is a link") << PrepareFolder([movie](const fs::path& f) {
      movie(f / "a.swf");
      WriteBytes(f.parent_path() / "secret.jpg", gamebox_test::MakeJpeg(QSize(8, 8), Qt::red));
      fs::create_symlink(f.parent_path() / "secret.jpg", f / "a.jpg");
    }) << QStringLiteral("a.jpg is not a regular file");
    QTest::newRow("name not UTF-8") << PrepareFolder([movie](const fs::path& f) {
      movie(f / "a.swf");
      movie(f / "\xD3\xCE\xCF\xB7.swf");  // "游戏" in GB2312
      // The bytes that happen to form UTF-8 ("\xCF\xB7") show as such.
    }) << QStringLiteral("\\xD3\\xCEϷ.swf is not UTF-8");
  }

  void FolderMistakesStopTheRun() {
    QFETCH(PrepareFolder, prepare);
    QFETCH(QString, message);
    const fs::path folder = Path(QStringLiteral("games"));
    const fs::path out_dir = Path(QStringLiteral("out"));
    fs::create_directory(folder);
    fs::create_directory(out_dir);
    prepare(folder);
    const ToolRun run =
        RunTool({QStringLiteral("create"), QStringLiteral("--from-folder"), Native(folder),
                 QStringLiteral("--out"), Native(out_dir / "games.mdb")},
                home_);
    CheckFailure(run, message);
    QCOMPARE(FilesIn(Native(out_dir)), QStringList());
  }

  // "pic" absent: a picture is taken; "pic": null stays NULL; a file is used as it is; a game
  // without a movie has nothing to take a picture of.
  void ManifestCapturesMissingPictures() {
    const jet::Bytes given = gamebox_test::MakeJpeg(QSize(130, 91), QColor(1, 2, 3));
    WriteBytes(Path(QStringLiteral("red.swf")), gamebox_test::MinimalSwf(QColor(230, 20, 20)));
    WriteBytes(Path(QStringLiteral("green.swf")), gamebox_test::MinimalSwf(QColor(20, 230, 20)));
    WriteBytes(Path(QStringLiteral("given.jpg")), given);
    const fs::path manifest = Path(QStringLiteral("manifest.json"));
    WriteText(manifest, R"({"title": "样品", "games": [
      {"id": 1, "title": "红", "swf": "red.swf", "swfname": "red.swf", "memo": null},
      {"id": 2, "title": "绿", "pic": null, "swf": "green.swf", "swfname": "green.swf", "memo": null},
      {"id": 3, "title": "给", "pic": "given.jpg", "swf": "green.swf", "swfname": "g.swf", "memo": null},
      {"id": 4, "title": "空", "swfname": null, "memo": null}]})");
    const fs::path out = Path(QStringLiteral("games.mdb"));
    const ToolRun run =
        RunTool({QStringLiteral("create"), QStringLiteral("--manifest"), Native(manifest),
                 QStringLiteral("--out"), Native(out), QStringLiteral("--capture-missing"),
                 QStringLiteral("--password"), QString::fromLatin1(kPassword)},
                home_);
    QVERIFY2(run.finished && run.exit_code == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    const Catalogue catalogue = ReadCatalogue(out);
    QCOMPARE(catalogue.games.size(), std::size_t{4});
    QVERIFY(catalogue.games[0].pic.has_value());
    CheckPicture(*catalogue.games[0].pic, QSize(130, 91), QColor(230, 20, 20));
    QVERIFY(!catalogue.games[1].pic.has_value());
    QVERIFY(catalogue.games[2].pic == given);
    QVERIFY(!catalogue.games[3].pic.has_value());
  }

  // Qt starts only to take pictures: with a display system that cannot start, everything else
  // still works, and taking a picture fails.
  void OnlyCapturingStartsQt() {
    const fs::path folder = Path(QStringLiteral("games"));
    fs::create_directory(folder);
    WriteBytes(folder / "a.swf", gamebox_test::MinimalSwf());
    WriteBytes(folder / "a.jpg", gamebox_test::MakeJpeg(QSize(130, 91), Qt::blue));
    const QList<QPair<QString, QString>> broken = {
        {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform")}};
    const QString out = dir_->filePath(QStringLiteral("games.mdb"));
    const ToolRun created = RunTool({QStringLiteral("create"), QStringLiteral("--from-folder"),
                                     Native(folder), QStringLiteral("--out"), out},
                                    home_, broken);
    QVERIFY2(created.finished && created.exit_code == 0, qPrintable(created.err));
    const ToolRun listed = RunTool({QStringLiteral("list"), out}, home_, broken);
    QVERIFY2(listed.finished && listed.exit_code == 0, qPrintable(listed.err));
    const ToolRun captured =
        RunTool({QStringLiteral("thumbnail"), QStringLiteral("--swf"), Native(folder / "a.swf"),
                 QStringLiteral("--out"), dir_->filePath(QStringLiteral("a.jpg"))},
                home_, broken);
    QVERIFY(captured.finished);
    QVERIFY(captured.exit_code != 0);
  }

  // The sample collection passes check, and comes out of export and back through create as it
  // was.
  void SampleCollectionChecksCleanAndExportsExactly() {
    const QString catalogue = QStringLiteral(GAMEBOX_SAMPLE_CATALOGUE);
    const ToolRun checked = RunTool({QStringLiteral("check"), catalogue}, home_);
    QVERIFY2(checked.finished && checked.exit_code == 0, qPrintable(checked.err + checked.out));
    QCOMPARE(checked.out, QByteArray());
    const QString folder = dir_->filePath(QStringLiteral("样品导出"));
    const ToolRun exported = RunTool(
        {QStringLiteral("export"), catalogue, QStringLiteral("--to-folder"), folder}, home_);
    QVERIFY2(exported.finished && exported.exit_code == 0, qPrintable(exported.err));
    const QString copy = dir_->filePath(QStringLiteral("copy.xyx"));
    const ToolRun created =
        RunTool({QStringLiteral("create"), QStringLiteral("--manifest"),
                 folder + QStringLiteral("/manifest.json"), QStringLiteral("--out"), copy},
                home_);
    QVERIFY2(created.finished && created.exit_code == 0, qPrintable(created.err));
    const ToolRun before = RunTool({QStringLiteral("dump"), catalogue}, home_);
    const ToolRun after = RunTool({QStringLiteral("dump"), copy}, home_);
    QCOMPARE(before.exit_code, 0);
    QVERIFY(before.out.size() > 100000);
    QVERIFY(after.out == before.out);
  }

  // A movie whose packing breaks off is found by check without playing it; create leaves out
  // such movies and those the player refuses (--skip-unplayable, from when it did not, changes
  // nothing), and check --play plays what is left with the player's own control.
  void UnplayableMoviesAreFoundAndLeftOut() {
    const jet::Bytes picture = gamebox_test::MakeJpeg(QSize(130, 91), Qt::red);
    const fs::path file = Path(QStringLiteral("play.xyx"));
    {
      gamebox::CatalogWriter writer(file.string(), kPassword);
      writer.AddTitle("试玩");
      writer.AddGame({1, "能玩", picture, gamebox_test::MinimalSwf(), "a.swf", "说明"});
      writer.AddGame({2, "不能玩", picture, UnreadableMovie(), "b.swf", "说明"});
      writer.Finish();
    }
    const ToolRun plain = RunTool({QStringLiteral("check"), Native(file),
                                   QStringLiteral("--password"), QString::fromLatin1(kPassword)},
                                  home_);
    QCOMPARE(plain.exit_code, 1);
    QCOMPARE(QString::fromUtf8(plain.out),
             QStringLiteral(
                 "2\t不能玩\tswf: damaged: its compressed data does not unpack (LZMA error 9)\n"));
    QCOMPARE(plain.err, QString());

    const fs::path folder = Path(QStringLiteral("games"));
    fs::create_directory(folder);
    WriteBytes(folder / "a.swf", gamebox_test::MinimalSwf(QColor(10, 200, 10)));
    WriteText(folder / "a.txt", "方向键移动");
    WriteBytes(folder / "b.swf", UnreadableMovie());
    WriteBytes(folder / "c.swf", Cut(gamebox_test::MinimalSwf()));
    WriteBytes(folder / "c.jpg", picture);
    const fs::path out = Path(QStringLiteral("games.xyx"));
    const ToolRun skipped =
        RunTool({QStringLiteral("create"), QStringLiteral("--from-folder"), Native(folder),
                 QStringLiteral("--out"), Native(out), QStringLiteral("--skip-unplayable"),
                 QStringLiteral("--password"), QString::fromLatin1(kPassword)},
                home_);
    // Written without them: exit 3, and a line saying so.
    QVERIFY2(skipped.finished && skipped.exit_code == 3, qPrintable(skipped.err));
    QVERIFY2(skipped.err.endsWith(QStringLiteral(
                 "gamebox-catalog: 1 games written, 2 left out, 0 with a placeholder thumbnail\n")),
             qPrintable(skipped.err));
    QVERIFY2(skipped.err.contains(QStringLiteral("gamebox-catalog: left out b.swf: ")),
             qPrintable(skipped.err));
    QVERIFY2(skipped.err.contains(QStringLiteral("gamebox-catalog: left out c.swf: truncated")),
             qPrintable(skipped.err));
    const Catalogue made = ReadCatalogue(out);
    QCOMPARE(made.games.size(), std::size_t{1});
    QCOMPARE(made.games[0].title, std::optional<std::string>("a"));
    CheckPicture(*made.games[0].pic, QSize(130, 91), QColor(10, 200, 10));

    const ToolRun played = RunTool({QStringLiteral("check"), Native(out), QStringLiteral("--play"),
                                    QStringLiteral("--after-ms"), QStringLiteral("300"),
                                    QStringLiteral("--password"), QString::fromLatin1(kPassword)},
                                   home_);
    QVERIFY2(played.finished, "check --play hung");
    QCOMPARE(played.exit_code, 0);
    QCOMPARE(played.out, QByteArray());
    QCOMPARE(played.err, QString());
  }

  // A few hundred movies, FWS, CWS and ZWS, some moving, with damaged files among them, several
  // played at once: each game gets a picture of its own movie (its colour, not a neighbour's),
  // what the player refuses is left out with why, and what the player plays is taken, also a
  // header that announces more than the file holds. create, check and add say the same. The
  // movies are given two seconds: on a loaded machine the first frame at the thumbnail's
  // proportions has been seen to take over half a second to be drawn.
  void ManyMoviesAtOnceEachGetTheirOwnPicture() {
    const fs::path folder = Path(QStringLiteral("合集"));
    const testing_support::CommandResult made = testing_support::Run(
        {"python3", (testing_support::SourceDir() / "tests/app/make_movie_set.py").string(),
         folder.string(), "--count", "240", "--damaged"});
    QVERIFY2(made.exit_code == 0, made.err.c_str());
    const QJsonObject expected =
        QJsonDocument::fromJson(QByteArray::fromStdString(made.out)).object();
    QVERIFY(expected.size() > 240);
    const fs::path out = Path(QStringLiteral("合集.xyx"));
    const ToolRun run =
        RunTool({QStringLiteral("create"), QStringLiteral("--from-folder"), Native(folder),
                 QStringLiteral("--out"), Native(out), QStringLiteral("--jobs"),
                 QStringLiteral("4"), QStringLiteral("--after-ms"), QStringLiteral("2000"),
                 QStringLiteral("--password"), QString::fromLatin1(kPassword)},
                home_);
    QVERIFY2(run.finished && run.exit_code == 3, qPrintable(run.err));
    QStringList refused;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
      if (it.value().isNull()) refused << it.key();
    }
    const QStringList lines = run.err.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), refused.size() + 1);
    for (const QString& name : refused) {
      QVERIFY2(run.err.contains(QStringLiteral("gamebox-catalog: left out ") + name + u':'),
               qPrintable(name + QStringLiteral(" in ") + run.err));
    }
    QVERIFY2(lines.last().contains(QStringLiteral(" left out, 0 with a placeholder")),
             qPrintable(lines.last()));

    const Catalogue catalogue = ReadCatalogue(out);
    QCOMPARE(catalogue.games.size(), static_cast<std::size_t>(expected.size() - refused.size()));
    for (const Game& game : catalogue.games) {
      const QString name = QString::fromStdString(*game.swfname);
      const QJsonValue colour = expected.value(name);
      QVERIFY2(colour.isString(), qPrintable(name));
      QVERIFY2(game.pic.has_value(), qPrintable(name));
      QImage picture;
      QVERIFY(picture.loadFromData(game.pic->data(), static_cast<int>(game.pic->size()), "JPEG"));
      QCOMPARE(picture.size(), QSize(130, 91));
      // Above and below the white square, which runs across the middle.
      for (const QPoint at : {QPoint(65, 6), QPoint(100, 84)}) {
        const QColor seen = picture.pixelColor(at);
        QVERIFY2(Near(seen, QColor(u'#' + colour.toString())),
                 qPrintable(QStringLiteral("%1 at (%2,%3): %4, expected #%5")
                                .arg(name)
                                .arg(at.x())
                                .arg(at.y())
                                .arg(seen.name(), colour.toString())));
      }
    }
    const QStringList password = {QStringLiteral("--password"), QString::fromLatin1(kPassword)};
    const ToolRun checked =
        RunTool(QStringList{QStringLiteral("check"), Native(out)} + password, home_);
    QVERIFY2(checked.exit_code == 0, qPrintable(QString::fromUtf8(checked.out) + checked.err));

    // add takes what create took, refuses what it refused with the same reason, and what it
    // writes (no instructions given) passes check.
    WriteBytes(Path(QStringLiteral("pic.jpg")), gamebox_test::MakeJpeg(QSize(130, 91), Qt::red));
    const ToolRun added = RunTool(
        QStringList{QStringLiteral("add"), Native(out), QStringLiteral("--title"),
                    QStringLiteral("长头"), QStringLiteral("--pic"), dir_->filePath("pic.jpg"),
                    QStringLiteral("--swf"), Native(folder / "long-header.swf")} +
            password,
        home_);
    QVERIFY2(added.exit_code == 0, qPrintable(added.err));
    const ToolRun refused_add =
        RunTool(QStringList{QStringLiteral("add"), Native(out), QStringLiteral("--title"),
                            QStringLiteral("零"), QStringLiteral("--swf"),
                            Native(folder / "version-0.swf")} +
                    password,
                home_);
    QCOMPARE(refused_add.exit_code, 1);
    const QString reason = QStringLiteral("damaged: its header gives version 0");
    QVERIFY2(refused_add.err.contains(reason), qPrintable(refused_add.err));
    QVERIFY2(run.err.contains(QStringLiteral("left out version-0.swf: ") + reason),
             qPrintable(run.err));
    const ToolRun rechecked =
        RunTool(QStringList{QStringLiteral("check"), Native(out)} + password, home_);
    QVERIFY2(rechecked.exit_code == 0,
             qPrintable(QString::fromUtf8(rechecked.out) + rechecked.err));
  }

  // On a terminal one line, redrawn in place, tells how far the pictures are; what is left out
  // is written above it, on a line of its own.
  void ProgressShowsOnATerminal() {
    const fs::path folder = Path(QStringLiteral("games"));
    fs::create_directory(folder);
    for (int i = 0; i < 6; ++i) {
      WriteBytes(folder / ("m" + std::to_string(i) + ".swf"),
                 gamebox_test::MinimalSwf(QColor(40 * i, 90, 160)));
    }
    WriteText(folder / "bad.swf", "不是动画");
    const ToolRun run =
        RunTool({QStringLiteral("create"), QStringLiteral("--from-folder"), Native(folder),
                 QStringLiteral("--out"), dir_->filePath(QStringLiteral("games.xyx")),
                 QStringLiteral("--jobs"), QStringLiteral("2")},
                home_, {}, true);
    QVERIFY2(run.finished && run.exit_code == 3, qPrintable(run.err));
    const QString shown = QString::fromUtf8(run.out);
    QVERIFY2(shown.contains(QStringLiteral("\r\x1b[K[0/6]")), qPrintable(shown));
    QVERIFY2(shown.contains(QRegularExpression(
                 QStringLiteral("\\[6/6\\] [0-9]+\\.[0-9] movies/s, 0:00 left"))),
             qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("\r\x1b[Kgamebox-catalog: left out bad.swf: not a Flash "
                                           "movie")),
             qPrintable(shown));
    // Cleared at the end: the summary stands on a clean line.
    QVERIFY2(shown.endsWith(QStringLiteral(
                 "\r\x1b[Kgamebox-catalog: 6 games written, 1 left out, 0 with a placeholder "
                 "thumbnail\r\n")),
             qPrintable(shown));
  }

  // A movie that gives no picture (here: a player page that never shows one) is kept with a
  // placeholder when asked: a JPEG the list shows, which check passes.
  void PlaceholderForAMovieWithoutPicture() {
    const fs::path fake = Path(QStringLiteral("fake"));
    fs::create_directories(fake / "ruffle");
    WriteText(fake / "player.html", "<!DOCTYPE html><html><body></body></html>");
    WriteText(fake / "player.js", "");
    WriteText(fake / "ruffle" / "ruffle.js", "");
    WriteText(fake / "ruffle" / "core.wasm", "");
    const fs::path folder = Path(QStringLiteral("games"));
    fs::create_directory(folder);
    WriteBytes(folder / "a.swf", gamebox_test::MinimalSwf());
    WriteBytes(folder / "a.jpg", gamebox_test::MakeJpeg(QSize(130, 91), Qt::blue));
    WriteBytes(folder / "b.swf", gamebox_test::MinimalSwf());
    const fs::path out = Path(QStringLiteral("games.xyx"));
    const ToolRun run =
        RunTool({QStringLiteral("create"), QStringLiteral("--from-folder"), Native(folder),
                 QStringLiteral("--out"), Native(out), QStringLiteral("--failed-movies"),
                 QStringLiteral("placeholder"), QStringLiteral("--player"), Native(fake),
                 QStringLiteral("--password"), QString::fromLatin1(kPassword)},
                home_);
    QVERIFY2(run.finished && run.exit_code == 3, qPrintable(run.err));
    QCOMPARE(run.err,
             QStringLiteral("gamebox-catalog: placeholder thumbnail for b.swf: the movie showed no "
                            "picture within 30 s\n"
                            "gamebox-catalog: 2 games written, 0 left out, 1 with a placeholder "
                            "thumbnail\n"));
    const Catalogue catalogue = ReadCatalogue(out);
    QCOMPARE(catalogue.games.size(), std::size_t{2});
    QVERIFY(catalogue.games[0].pic == ReadBytes(folder / "a.jpg"));
    QImage picture;
    QVERIFY(catalogue.games[1].pic.has_value());
    QVERIFY(picture.loadFromData(catalogue.games[1].pic->data(),
                                 static_cast<int>(catalogue.games[1].pic->size()), "JPEG"));
    QCOMPARE(picture.size(), QSize(130, 91));
    const ToolRun checked = RunTool({QStringLiteral("check"), Native(out),
                                     QStringLiteral("--password"), QString::fromLatin1(kPassword)},
                                    home_);
    QVERIFY2(checked.exit_code == 0, qPrintable(QString::fromUtf8(checked.out) + checked.err));
  }

  // INT, TERM or HUP in the middle of taking pictures ends the tool by that signal, with no
  // catalogue and nothing left in the temp folder. What a killed run left there is removed by
  // the next, but never the folder of a run that still lives.
  void SignalLeavesNothingBehind_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("INT") << SIGINT;
    QTest::newRow("TERM") << SIGTERM;
    QTest::newRow("HUP") << SIGHUP;
  }

  void SignalLeavesNothingBehind() {
    QFETCH(int, signal);
    const fs::path temp = Path(QStringLiteral("tmp"));
    fs::create_directory(temp);
    const fs::path killed = temp / "gamebox-catalog-Ab12Cd";  // a killed run's, unlocked
    fs::create_directory(killed);
    testing_support::WriteFile(killed / "left.txt", "x");
    const fs::path living = temp / "gamebox-catalog-Ef34Gh";  // a living run's
    fs::create_directory(living);
    const int held = ::open(living.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(held >= 0);
    QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);

    const fs::path folder = Path(QStringLiteral("games"));
    fs::create_directory(folder);
    for (int i = 0; i < 200; ++i) {
      WriteBytes(folder / ("m" + std::to_string(i) + ".swf"),
                 gamebox_test::MinimalSwf(QColor(i, 100, 200)));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "ASAN_OPTIONS", "XDG_DATA_HOME"}) {
      environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), home_);
    environment.insert(QStringLiteral("TMPDIR"), Native(temp));
    QProcess tool;
    tool.setProcessEnvironment(environment);
    const fs::path out = Path(QStringLiteral("games.xyx"));
    tool.start(
        QString::fromStdString(testing_support::CatalogTool().string()),
        {QStringLiteral("create"), QStringLiteral("--from-folder"), Native(folder),
         QStringLiteral("--out"), Native(out), QStringLiteral("--jobs"), QStringLiteral("2")});
    QVERIFY(tool.waitForStarted());
    // Once the helpers have their folders, they are taking pictures.
    // (Qt makes its own runtime folder there too, which stays as any user's would.)
    auto ours = [&] {
      QStringList names = FilesIn(Native(temp)).filter(QRegularExpression("^gamebox-catalog-"));
      names.removeAll(QStringLiteral("gamebox-catalog-Ef34Gh"));
      names.removeAll(QStringLiteral("gamebox-catalog-Ab12Cd"));
      return names;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ours().size() == 2, 60000);
    QVERIFY(!fs::exists(killed));
    QTest::qWait(1000);
    QVERIFY2(tool.state() == QProcess::Running, tool.readAllStandardError().constData());
    ::kill(static_cast<pid_t>(tool.processId()), signal);
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    QCOMPARE(tool.error(), QProcess::Crashed);
    QCOMPARE(ours(), QStringList());
    QVERIFY(fs::exists(living));
    QCOMPARE(FilesIn(dir_->path()).filter(QStringLiteral("games.xyx")), QStringList());
    ::close(held);
  }

  void UsageMistakesExitTwo_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("both sources") << QStringList{"create", "--manifest", "m.json", "--from-folder",
                                                 "d",      "--out",      "x.mdb"};
    QTest::newRow("no source") << QStringList{"create", "--out", "x.mdb"};
    QTest::newRow("capture flag with folder")
        << QStringList{"create", "--from-folder", "d", "--out", "x.mdb", "--capture-missing"};
    QTest::newRow("flag with a value")
        << QStringList{"create", "--manifest", "m.json", "--out", "x.mdb", "--capture-missing=1"};
    QTest::newRow("title with manifest")
        << QStringList{"create", "--manifest", "m.json", "--out", "x.mdb", "--title", "t"};
    QTest::newRow("size without height")
        << QStringList{"thumbnail", "--swf", "a.swf", "--out", "a.jpg", "--size", "130"};
    QTest::newRow("size zero") << QStringList{"thumbnail", "--swf",  "a.swf", "--out",
                                              "a.jpg",     "--size", "0x91"};
    QTest::newRow("negative wait")
        << QStringList{"thumbnail", "--swf", "a.swf", "--out", "a.jpg", "--after-ms", "-1"};
    QTest::newRow("no movie") << QStringList{"thumbnail", "--out", "a.jpg"};
  }

  void UsageMistakesExitTwo() {
    QFETCH(QStringList, args);
    const ToolRun run = RunTool(args, home_);
    QVERIFY(run.finished);
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.contains(QLatin1String("usage:")), qPrintable(run.err));
  }

 private:
  fs::path Path(const QString& name) const { return fs::path(Utf8(dir_->filePath(name))); }
  static QString Native(const fs::path& path) { return QString::fromStdString(path.string()); }

  std::unique_ptr<QTemporaryDir> dir_;
  QString home_;
};

QTEST_MAIN(CatalogCaptureTest)
#include "catalog_capture_test.moc"
