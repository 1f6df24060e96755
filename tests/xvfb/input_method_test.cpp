// Typing Chinese into games' text fields with a real input method, as a user does: fcitx5 with its
// pinyin engine or ibus with libpinyin (run_with_input_method.sh starts the one
// GAMEBOX_INPUT_METHOD names), keys through the X server (xdotool), into an AVM2 game (Haxe) and
// an AVM1 game (make_test_movie.py) of a collection made with the catalogue tool, docked and full
// screen. What the game's field holds is read back from the movie: it spells each character in
// the colour of a square.
#include <QDir>
#include <QProcess>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>
#include <memory>

#include "app_test_support.h"
#include "flash_test_support.h"
#include "input/game_keys.h"
#include "platform/input_composition.h"
#include "program_test_support.h"
#include "test_support.h"
#include "ui/player_keys.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "xvfb_test_support.h"

using gamebox::FrmPreviewFlash;
using gamebox::TFrmMain;

namespace {

constexpr int kTimeoutMs = 30000;
const QSizeF kStage(550, 400);
// Where the movies (tests/app/movies/TypedText.hx, make_test_movie.py --input-field) put the
// field and the squares that spell what it holds, on the stage.
const QPointF kField(220, 108);
constexpr int kRowTop = 200, kSquare = 20, kStep = 26, kSquares = 20, kFirstSquare = 20;

QString InputMethod() { return qEnvironmentVariable("GAMEBOX_INPUT_METHOD"); }

// Switches the input method on (pinyin) or off (the English keyboard) for the window that has
// the keyboard, as the user does with its hot key; true once the input method says so.
bool SwitchInputMethod(bool on) {
  const bool fcitx5 = InputMethod() == QLatin1String("fcitx5");
  const auto state = [&] {
    QProcess ask;
    ask.start(fcitx5 ? "fcitx5-remote" : "ibus", fcitx5 ? QStringList() : QStringList{"engine"});
    ask.waitForFinished();
    return QString::fromUtf8(ask.readAllStandardOutput()).trimmed();
  };
  const QString wanted = fcitx5 ? (on ? "2" : "1") : (on ? "libpinyin" : "xkb:us::eng");
  // fcitx5 switches the input context it last saw focused: the program tells it in its own time.
  return QTest::qWaitFor(
      [&] {
        if (fcitx5) {
          QProcess::execute("fcitx5-remote", {on ? "-o" : "-c"});
        } else {
          QProcess::execute("ibus", {"engine", wanted});
        }
        QTest::qWait(200);
        return state() == wanted;
      },
      kTimeoutMs);
}

// Keeps picture in the build's tests/xvfb as input_method_METHOD_NAME.png.
void Keep(const QImage& picture, const QString& name) {
  const QDir dir(QStringLiteral(GAMEBOX_XVFB_OUTPUT_DIR));
  QDir().mkpath(dir.path());
  picture.save(dir.filePath(QStringLiteral("input_method_%1_%2.png").arg(InputMethod(), name)));
}

// What the game's field holds, as its squares spell it; empty when the movie is not drawn.
std::optional<QString> FieldText() {
  QWebEnginePage* page = FrmPreviewFlash->FFlash->Page();
  if (page == nullptr) return std::nullopt;
  QList<QPointF> centres;
  for (int k = 0; k < kSquares; ++k) {
    centres.append(QPointF(kFirstSquare + k * kStep + kSquare / 2, kRowTop + kSquare / 2));
  }
  const QList<QColor> colours = gamebox_test::StagePixels(page, centres, kStage);
  if (colours.size() != kSquares) return std::nullopt;
  QString text;
  for (const QColor& colour : colours) {
    const auto bits = [](int value) { return std::clamp(qRound((value - 2) / 4.0), 0, 63); };
    const char32_t code =
        char32_t(bits(colour.red()) << 12 | bits(colour.green()) << 6 | bits(colour.blue()));
    if (code == 0) break;
    text += QString::fromUcs4(&code, 1);
  }
  return text;
}

// Waits until the field holds text; says what it held otherwise.
bool FieldHolds(const QString& text, int timeout_ms = 10000) {
  std::optional<QString> seen;
  if (QTest::qWaitFor([&] { return (seen = FieldText()) == text; }, timeout_ms)) return true;
  qWarning() << "the field holds" << (seen ? *seen : QStringLiteral("(nothing drawn)"))
             << "instead of" << text;
  Keep(gamebox_test::Screenshot(FrmPreviewFlash->FFlash->View()->window()->frameGeometry()),
       "failed");
  return false;
}

// Where point of the stage is on the screen (the movie is shown whole, centred in the view).
QPoint OnScreen(QPointF point) {
  const QWidget* view = FrmPreviewFlash->FFlash->View();
  const double scale = std::min(view->width() / kStage.width(), view->height() / kStage.height());
  const QPointF corner((view->width() - kStage.width() * scale) / 2,
                       (view->height() - kStage.height() * scale) / 2);
  return view->mapToGlobal((corner + point * scale).toPoint());
}

// Types keys ("n i h a o space", xdotool's names) one by one, as a person types.
bool Type(const QString& keys) {
  return gamebox_test::Xdotool(QStringList{"key", "--delay", "120"} + keys.split(u' '));
}

// A case typed into the field with the input method on: keys, and what the field gains.
struct Typed {
  const char* what;
  QString keys;
  QString fcitx5;  // with fcitx5's pinyin
  QString ibus;    // with ibus-libpinyin, where its words differ
  // fcitx5 in the second game, where what the user chose in the first comes first
  QString fcitx5_later = fcitx5;
};

const QList<Typed> kComposed = {
    {"first candidate by Space", "n i h a o space", "你好", "你好"},
    {"a phrase, first candidate by number", "z h o n g g u o r e n 1", "中国人", "中国人"},
    {"a candidate by its number", "w o m e n 2", "我门", "我门", "我们"},
    {"Backspace inside the composition", "n i h a o o BackSpace space", "你好", "你好"},
    {"Esc drops the composition", "n i h a o Escape", "", ""},
};

// The program's game list: an AVM2 and an AVM1 game asking for a name, made with the catalogue
// tool from a manifest.
std::unique_ptr<gamebox_test::ProgramFolder> Collection(const QDir& scratch) {
  auto folder = gamebox_test::StartableFolder({.titles = {"输入法合集"}});
  const QString avm1 = gamebox_test::WriteTestMovie(scratch.filePath("typed_avm1.swf"),
                                                    {.background = "e8e8e8", .input_field = true});
  QFile::copy(QStringLiteral(GAMEBOX_TYPED_TEXT_AVM2), scratch.filePath("typed_avm2.swf"));
  const gamebox::GameRecord look = gamebox_test::MakeGame(1, "看");
  testing_support::WriteFile((scratch.filePath("pic.jpg")).toStdString(),
                             std::string(look.pic->begin(), look.pic->end()));
  testing_support::WriteFile(scratch.filePath("manifest.json").toStdString(),
                             R"({"title": "输入法合集", "games": [
          {"id": 1, "title": "起个名字", "pic": "pic.jpg", "swf": "typed_avm2.swf",
           "swfname": "name2.swf", "memo": "点一下输入框，输入你的名字。"},
          {"id": 2, "title": "起个名字（老版）", "pic": "pic.jpg", "swf": "typed_avm1.swf",
           "swfname": "name1.swf", "memo": "点一下输入框，输入你的名字。"}]})");
  folder->Remove("data.xyx");
  const testing_support::CommandResult made =
      testing_support::Run({GAMEBOX_CATALOG_TOOL, "create", "--manifest",
                            scratch.filePath("manifest.json").toStdString(), "--out",
                            folder->CatalogPath().toStdString()});
  if (made.exit_code != 0) qWarning() << "the catalogue tool failed:" << made.err.c_str();
  return folder;
}

}  // namespace

class InputMethodXvfbTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    if (const QString missing = gamebox_test::MissingDisplay(); !missing.isEmpty()) {
      QSKIP(qPrintable(missing));
    }
    if (InputMethod().isEmpty()) QSKIP("no input method: run under run_with_input_method.sh");
    gamebox_test::UseBuiltPlayer();
  }

  // One start of the program: both games, docked and full screen, every case of kComposed, the
  // input method off and on, a gamepad's key while composing.
  void chineseReachesGamesFieldsOnce() {
    const QDir scratch(home_.filePath("scratch"));
    QVERIFY(QDir().mkpath(scratch.path()));
    auto collection = Collection(scratch);
    gamebox_test::StartedProgram program;
    TFrmMain& window = *program.get();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The player readies itself out of sight once the list shows; the games start after that.
    QVERIFY(QTest::qWaitFor(
        [] { return FrmPreviewFlash != nullptr && FrmPreviewFlash->FFlash->Page() != nullptr; },
        kTimeoutMs));
    QVERIFY(gamebox_test::WaitForScript(
        FrmPreviewFlash->FFlash->Page(),
        "typeof gamebox === \"object\" && gamebox.warmed && gamebox.warming === null", 120000));
    const bool fcitx5 = InputMethod() == QLatin1String("fcitx5");

    for (const int game : {0, 1}) {
      const QString avm = game == 0 ? "AVM2" : "AVM1";
      QVERIFY2(gamebox_test::ClickGameInList(window, game, kTimeoutMs), qPrintable(avm));
      QVERIFY2(FieldHolds("", 120000), qPrintable(avm));
      QVERIFY(gamebox_test::ClickAt(OnScreen(kField)));
      QTest::qWait(300);

      // The input method off: Latin letters as they are.
      QVERIFY(SwitchInputMethod(false));
      QVERIFY(Type("a b c"));
      QString expected = "abc";
      QVERIFY2(FieldHolds(expected), qPrintable(avm));

      QVERIFY(SwitchInputMethod(true));
      for (const Typed& typed : kComposed) {
        QVERIFY(Type(typed.keys));
        expected += !fcitx5 ? typed.ibus : game == 0 ? typed.fcitx5 : typed.fcitx5_later;
        QVERIFY2(FieldHolds(expected), qPrintable(avm + ": " + typed.what));
      }
      Keep(gamebox_test::Screenshot(window.frameGeometry()), avm);

      // A gamepad's button (Space by the built-in keys) while composing: the composition goes
      // on, and what the user chooses arrives once.
      if (game == 0) {
        QVERIFY(Type("n i h a o"));
        // (The input method answers the keys in its own time.)
        QVERIFY(QTest::qWaitFor(gamebox::InputComposition::Open, kTimeoutMs));
        gamebox::GameKeys* keys = window.Keys()->Keys();
        keys->ControlChanged(QStringLiteral("south"), true);
        QVERIFY(!keys->Holds(Qt::Key_Space));
        keys->ControlChanged(QStringLiteral("south"), false);
        QTest::qWait(500);
        QVERIFY2(FieldHolds(expected), "a gamepad's key reached the composition");
        QVERIFY(Type("space"));
        expected += "你好";
        QVERIFY2(FieldHolds(expected), qPrintable(avm + ": after a gamepad's key"));
        // Off again in the middle of typing, and on: Latin, then Chinese.
        QVERIFY(SwitchInputMethod(false));
        QVERIFY(Type("x y"));
        expected += "xy";
        QVERIFY2(FieldHolds(expected), qPrintable(avm + ": off"));
        QVERIFY(SwitchInputMethod(true));
        QVERIFY(Type("n i space"));
        expected += "你";
        QVERIFY2(FieldHolds(expected), qPrintable(avm + ": on again"));
      }

      // Full screen (全屏游戏, with the input method on): the game starts afresh there; Esc
      // drops a composition and stays full screen, and with no composition open leaves it.
      QVERIFY(
          gamebox_test::ClickAt(window.BBtnFull->mapToGlobal(window.BBtnFull->rect().center())));
      QVERIFY(QTest::qWaitFor([] { return FrmPreviewFlash->DockedInto() == nullptr; }, kTimeoutMs));
      QVERIFY2(FieldHolds("", 120000), qPrintable(avm + ": full screen"));
      QVERIFY(gamebox_test::ClickAt(OnScreen(kField)));
      QTest::qWait(300);
      QVERIFY(SwitchInputMethod(true));
      QVERIFY(Type("n i h a o Escape"));
      QTest::qWait(1000);
      QVERIFY2(FrmPreviewFlash->DockedInto() == nullptr, "Esc in a composition left full screen");
      QVERIFY(Type("z h o n g g u o r e n space"));
      QVERIFY2(FieldHolds("中国人"), qPrintable(avm + ": full screen"));
      Keep(gamebox_test::Screenshot(FrmPreviewFlash->frameGeometry()), avm + "_full_screen");
      QVERIFY(Type("Escape"));
      QVERIFY(QTest::qWaitFor([] { return FrmPreviewFlash->DockedInto() != nullptr; }, kTimeoutMs));
      window.BBtnListClick();  // back to the list
      QVERIFY(QTest::qWaitFor([&] { return gamebox_test::Page(window) == "pic"; }, kTimeoutMs));
    }
  }
};

QTEST_MAIN(InputMethodXvfbTest)
#include "input_method_test.moc"
