// Gamepads and remapped keys on a real window system (run_with_window_manager.sh). SDL's virtual
// pad stands in for a pad plugged in; a movie shows which keys the game holds (a square per key,
// green while held, its blue counting the key-downs), which the test reads from the page. A
// button is a key for as long as it is held (repeating), a stick direction too; a pad pulled out
// lets go; nothing reaches a hidden game; a game's own keys (a button and a keyboard remap) set
// in "按键设置…" hold from its next start and for that game only; "手柄与按键…" sets the
// default of the others. On the list the pad moves a frame (read from the screen's pixels) from
// game to game without starting any, south starts the framed one, Start and Back take the game
// full screen, docked and back to the list.
#include <SDL.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <QtTest>
#include <memory>

#include "app_test_support.h"
#include "flash_test_support.h"
#include "input/game_keys.h"
#include "input/gamepad_reader.h"
#include "program_test_support.h"
#include "ui/game_list_delegate.h"
#include "ui/key_settings_dialog.h"
#include "ui/player_keys.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "xvfb_test_support.h"

using gamebox::FrmPreviewFlash;
using gamebox::TFrmMain;
using gamebox_test::ProgramFolder;
using gamebox_test::StartedProgram;

namespace {

constexpr int kTimeoutMs = 30000;

// The movie's squares, in its order: which key each shows.
enum Square { kUp, kDown, kLeft, kRight, kSpace, kEnter, kZ, kX, kW, kSquares };

struct SquareState {
  bool held = false;
  int downs = 0;  // key-downs so far, repeats included (up to 15)
};

// The squares as the game shows them now; empty when the stage is not drawn yet.
std::vector<SquareState> Squares(QWebEnginePage* page) {
  QList<QPointF> centres;
  for (int k = 0; k < kSquares; ++k)
    centres.append(QPointF(95 + (k % 3) * 180, 110 + (k / 3) * 110));
  std::vector<SquareState> squares;
  for (const QColor& colour : gamebox_test::StagePixels(page, centres, QSizeF(550, 400))) {
    const int red = colour.red();
    const int green = colour.green();
    if (std::abs(red - 0xc8) > 8 && std::abs(green - 0xc8) > 8) return {};  // not a square
    squares.push_back({green > red, (colour.blue() + 8) / 16});
  }
  return squares.size() == kSquares ? squares : std::vector<SquareState>();
}

// Counts the key events that reach the game's widget.
class KeyCounter : public QObject {
 public:
  explicit KeyCounter(QWidget* widget) { widget->installEventFilter(this); }
  int presses = 0;
  int repeats = 0;  // presses that are a held key's repeats
  int releases = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) ++presses;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      ++repeats;
    }
    if (event->type() == QEvent::KeyRelease) ++releases;
    return QObject::eventFilter(watched, event);
  }
};

bool WaitForSquares(const std::function<bool(const std::vector<SquareState>&)>& shown,
                    int timeout_ms = kTimeoutMs) {
  std::vector<SquareState> squares;
  std::vector<SquareState> last_seen;  // the last reading that found the squares
  const bool seen = QTest::qWaitFor(
      [&] {
        if (FrmPreviewFlash->FFlash->Page() == nullptr) return false;
        squares = Squares(FrmPreviewFlash->FFlash->Page());
        if (!squares.empty()) last_seen = squares;
        return !squares.empty() && shown(squares);
      },
      timeout_ms);
  if (!seen) {
    QStringList states;
    for (const SquareState& square : last_seen) {
      states << QStringLiteral("%1/%2").arg(square.held ? "held" : "-").arg(square.downs);
    }
    qWarning() << "the game shows" << states << "(last reading"
               << (squares.empty() ? "found no squares)" : "as shown)");
  }
  return seen;
}

// Only the keys in held are held.
bool Holds(std::initializer_list<Square> held) {
  return WaitForSquares([&](const std::vector<SquareState>& squares) {
    for (int k = 0; k < kSquares; ++k) {
      if (squares[k].held != (std::find(held.begin(), held.end(), k) != held.end())) return false;
    }
    return true;
  });
}

// An SDL virtual pad with the buttons and axes of a game controller, plugged in while it lives.
class VirtualPad {
 public:
  explicit VirtualPad(gamebox::GamepadReader& reader) {
    // The reader starts SDL on its own thread.
    if (!QTest::qWaitFor([] { return SDL_WasInit(SDL_INIT_JOYSTICK) != 0; }, kTimeoutMs)) return;
    const int before = reader.PadCount();
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) qWarning() << "no virtual pad:" << SDL_GetError();
    joystick_ = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    instance_ = joystick_ != nullptr ? SDL_JoystickInstanceID(joystick_) : -1;
    plugged_ = QTest::qWaitFor([&] { return reader.PadCount() == before + 1; }, kTimeoutMs);
  }
  ~VirtualPad() { PullOut(); }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool Plugged() const { return plugged_ && joystick_ != nullptr; }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0);
  }
  void Axis(SDL_GameControllerAxis axis, int value) {
    SDL_JoystickSetVirtualAxis(joystick_, axis, Sint16(value));
  }
  void PullOut() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int k = 0; k < SDL_NumJoysticks(); ++k) {
      if (SDL_JoystickGetDeviceInstanceID(k) == instance_) SDL_JoystickDetachVirtual(k);
    }
  }

 private:
  SDL_Joystick* joystick_ = nullptr;
  SDL_JoystickID instance_ = -1;
  bool plugged_ = false;
};

// A collection of games playing the held-keys movie, each under a movie name of its own, with
// ids from 1 in the order of titles.
std::unique_ptr<ProgramFolder> Collection(const std::vector<std::string>& titles = {
                                              "按键游戏", "另一个按键游戏"}) {
  const std::string movie = testing_support::ReadFile(GAMEBOX_HELD_KEYS_AVM2);
  std::vector<gamebox::GameRecord> games;
  for (int id = 1; id <= int(titles.size()); ++id) {
    gamebox::GameRecord game = gamebox_test::MakeGame(id, titles[id - 1]);
    game.swf = jet::Bytes(movie.begin(), movie.end());
    game.swfname = "games\\keys" + std::to_string(id) + ".swf";
    games.push_back(game);
  }
  return gamebox_test::StartableFolder({.titles = {"手柄合集"}, .games = games});
}

// Plays game id, once the window is on screen, and waits until its squares show.
bool Play(TFrmMain& window, int64_t id) {
  if (!QTest::qWaitForWindowExposed(&window) || !window.PlayGame(id)) return false;
  return WaitForSquares([](const std::vector<SquareState>&) { return true; }, 120000);
}

// A short press, as a thumb gives it: read by the pads' reader, shorter than a repeat's delay.
void Tap(VirtualPad& pad, SDL_GameControllerButton button) {
  pad.Button(button, true);
  QTest::qWait(150);
  pad.Button(button, false);
  QTest::qWait(150);
}

// The rows of the list whose cell shows the pad's frame on the screen.
QList<int> FramedRows(const TFrmMain& window) {
  const QImage shown = gamebox_test::Screenshot(*window.ListViewSkin->viewport());
  QList<int> rows;
  for (int row = 0; row < window.ListViewSkin->count(); ++row) {
    const QRect cell = gamebox_test::ListCell(window, row).intersected(shown.rect());
    int framed = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        framed += gamebox_test::Near(shown.pixelColor(x, y),
                                     gamebox::GameListDelegate::CurrentMarkColour(), 40);
      }
    }
    if (framed > 60) rows.append(row);
  }
  return rows;
}

// The widget the game's keys go to.
QWidget* GameWidget() { return FrmPreviewFlash->FFlash->View()->focusProxy(); }

// Runs action on the key settings dialog once trigger has opened it, then presses its OK.
void WithKeyDialog(const std::function<void()>& trigger,
                   const std::function<void(gamebox::KeySettingsDialog&)>& action) {
  gamebox_test::OnNextModalDialog<gamebox::KeySettingsDialog>(action);
  trigger();
}

// Selects the dialog's row whose first column reads label.
bool SelectRow(gamebox::KeySettingsDialog& dialog, const QString& label) {
  const QList<QTreeWidgetItem*> rows = dialog.Keys->findItems(label, Qt::MatchExactly, 0);
  if (rows.size() != 1) return false;
  dialog.Keys->setCurrentItem(rows.first());
  return true;
}

}  // namespace

class GamepadXvfbTest : public gamebox_test::WebEngineTest {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    if (const QString missing = gamebox_test::MissingDisplay(); !missing.isEmpty()) {
      QSKIP(qPrintable(missing));
    }
    gamebox_test::UseBuiltPlayer();
  }

  void init() {
    const QString home = fresh_.filePath(QTest::currentTestFunction());
    QDir().mkpath(home);
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/data"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/config"));
  }

  void buttonsAndSticksAreHeldKeys() {
    auto collection = Collection();
    StartedProgram program;
    TFrmMain& window = *program.get();
    QVERIFY(Play(window, 1));
    VirtualPad pad(*window.Keys()->Pads());
    QVERIFY(pad.Plugged());

    // Press and release: Space while the south button is down.
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    QVERIFY(Holds({kSpace}));
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    QVERIFY(Holds({}));

    // Held, the key repeats as a held key does; the d-pad and the stick both give the arrows,
    // two directions at once.
    KeyCounter counter(GameWidget());
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, -32767);
    QVERIFY(Holds({kUp, kLeft}));
    // The repeats reach the game's widget as the keyboard's do. (The web engine may drop repeats
    // of a key while the page is slow to take the last one, as it does for the keyboard's own:
    // on a busy machine the game may see fewer.)
    QVERIFY(QTest::qWaitFor([&] { return counter.repeats >= 3; }, kTimeoutMs));
    QVERIFY(window.Keys()->Keys()->Holds(Qt::Key_Up));
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    QVERIFY(Holds({kUp}));
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    QVERIFY(Holds({}));
    gamebox_test::Screenshot(window.frameGeometry())
        .save(QDir(GAMEBOX_XVFB_OUTPUT_DIR).filePath("gamepad_docked.png"));

    // East, west and north as the default gives them; a pad pulled out with a button held lets
    // go of its key.
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    pad.Button(SDL_CONTROLLER_BUTTON_X, true);
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    QVERIFY(Holds({kEnter, kZ, kX}));
    pad.PullOut();
    QVERIFY(Holds({}));

    // Back leaves full screen, as Esc does.
    VirtualPad again(*window.Keys()->Pads());
    QVERIFY(again.Plugged());
    window.BBtnFullClick();
    QVERIFY(QTest::qWaitFor([] { return FrmPreviewFlash->DockedInto() == nullptr; }, kTimeoutMs));
    // Full screen starts the movie afresh.
    QVERIFY(WaitForSquares([](const auto&) { return true; }, 120000));
    // (A virtual pad is read as it is at that moment: the press must last until it is read.)
    again.Button(SDL_CONTROLLER_BUTTON_BACK, true);
    QVERIFY(QTest::qWaitFor([] { return FrmPreviewFlash->DockedInto() != nullptr; }, kTimeoutMs));
    again.Button(SDL_CONTROLLER_BUTTON_BACK, false);
  }

  void theListIsBrowsedWithThePad() {
    auto collection = Collection(
        {"贪吃蛇", "打砖块", "翻牌配对", "打地鼠", "二〇四八", "反应速度", "迷宫探险", "跳跃小子"});
    StartedProgram program;
    TFrmMain& window = *program.get();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The pads are read once the list has painted.
    QVERIFY(QTest::qWaitFor([&] { return window.Keys()->Pads() != nullptr; }, kTimeoutMs));
    VirtualPad pad(*window.Keys()->Pads());
    QVERIFY(pad.Plugged());
    const int last = window.ListViewSkin->count() - 1;
    QCOMPARE(last, 7);
    const auto on_list = [&] {
      return gamebox_test::Page(window) == QStringLiteral("pic") &&
             (FrmPreviewFlash == nullptr || FrmPreviewFlash->isHidden());
    };
    const auto framed = [&](int row) {
      return QTest::qWaitFor([&] { return FramedRows(window) == QList<int>{row}; }, kTimeoutMs);
    };

    // Each press moves the frame one game on, and starts nothing.
    const int first = std::max(window.ListViewSkin->currentRow(), 0) + 1;
    Tap(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    QVERIFY2(framed(first),
             qPrintable(QStringLiteral("framed: %1").arg(FramedRows(window).size())));
    Tap(pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    QVERIFY(framed(first + 1));
    Tap(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    QVERIFY(framed(first));
    QVERIFY(on_list());
    QVERIFY(!window.FCurrentGame);
    QVERIFY(window.ListViewSkin->selectionModel()->selectedIndexes().isEmpty());

    // Held, the move repeats to the last game; let go, it stops.
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    QVERIFY(framed(last));
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    // The stick up: one row of the grid up, in the same column.
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
    QVERIFY(QTest::qWaitFor([&] { return window.ListViewSkin->currentRow() < last; }, kTimeoutMs));
    pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    QTest::qWait(200);
    const int up = window.ListViewSkin->currentRow();
    QVERIFY(up >= 0);
    QCOMPARE(gamebox_test::ListCell(window, up).x(), gamebox_test::ListCell(window, last).x());
    QVERIFY(gamebox_test::ListCell(window, up).y() < gamebox_test::ListCell(window, last).y());
    QVERIFY(framed(up));
    gamebox_test::Screenshot(window.frameGeometry())
        .save(QDir(GAMEBOX_XVFB_OUTPUT_DIR).filePath("gamepad_list.png"));
    QVERIFY(on_list());
    QVERIFY(!window.FCurrentGame);

    // South starts the framed game.
    Tap(pad, SDL_CONTROLLER_BUTTON_A);
    QVERIFY(WaitForSquares([](const auto&) { return true; }, 120000));
    QCOMPARE(gamebox_test::Page(window), QStringLiteral("flash"));
    QCOMPARE(window.FCurrentGame.value_or(-1), int64_t(up + 1));

    // The game has the pad: south and east are its Space and Return, east goes nowhere.
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    QVERIFY(Holds({kSpace}));
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    QVERIFY(Holds({kEnter}));
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);
    QVERIFY(Holds({}));
    QCOMPARE(gamebox_test::Page(window), QStringLiteral("flash"));

    // Start: full screen (the player covers the screen), and docked again.
    // Full screen as the window system has it: the player's own window, as large as the screen.
    // (The widget's cached geometry may lag behind.)
    const auto full_screen = [] {
      const QWindow* player = FrmPreviewFlash->windowHandle();
      return FrmPreviewFlash->DockedInto() == nullptr && FrmPreviewFlash->isVisible() &&
             player != nullptr && player->geometry() == player->screen()->geometry();
    };
    const auto docked = [&] {
      return FrmPreviewFlash->DockedInto() == window.PnlFlash && FrmPreviewFlash->isVisible();
    };
    Tap(pad, SDL_CONTROLLER_BUTTON_START);
    QVERIFY(QTest::qWaitFor(full_screen, kTimeoutMs));
    QVERIFY(WaitForSquares([](const auto&) { return true; }, 120000));
    Tap(pad, SDL_CONTROLLER_BUTTON_START);
    QVERIFY(QTest::qWaitFor(docked, kTimeoutMs));
    // Back steps back: out of full screen, then to the list, where the game stopped.
    Tap(pad, SDL_CONTROLLER_BUTTON_START);
    QVERIFY(QTest::qWaitFor(full_screen, kTimeoutMs));
    Tap(pad, SDL_CONTROLLER_BUTTON_BACK);
    QVERIFY(QTest::qWaitFor(docked, kTimeoutMs));
    Tap(pad, SDL_CONTROLLER_BUTTON_BACK);
    QVERIFY(QTest::qWaitFor(on_list, kTimeoutMs));
    QVERIFY(framed(up));

    // On the list, east closes the find bar, starting nothing.
    window.OpenFindBar(QStringLiteral("打"));
    QCOMPARE(window.ListViewSkin->count(), 2);
    Tap(pad, SDL_CONTROLLER_BUTTON_B);
    QVERIFY(QTest::qWaitFor([&] { return !window.FindBarOpen(); }, kTimeoutMs));
    QCOMPARE(window.ListViewSkin->count(), 8);
    QVERIFY(on_list());
  }

  void nothingReachesAHiddenGame() {
    auto collection = Collection();
    StartedProgram program;
    TFrmMain& window = *program.get();
    QVERIFY(Play(window, 1));
    VirtualPad pad(*window.Keys()->Pads());
    QVERIFY(pad.Plugged());
    QWidget* game = GameWidget();
    KeyCounter counter(game);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    QVERIFY(Holds({kSpace}));
    QCOMPARE(counter.presses, 1);

    // The boss key: the held key is let go, and nothing more reaches the game while hidden.
    window.BBtnbaseClick();
    QVERIFY(QTest::qWaitFor([&] { return !game->isVisible(); }, kTimeoutMs));
    QVERIFY(QTest::qWaitFor([&] { return counter.releases == 1; }, kTimeoutMs));
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    QTest::qWait(1500);  // long enough for a key and its repeats
    QCOMPARE(counter.presses, 1);
    QCOMPARE(counter.releases, 1);
    QVERIFY(!window.Keys()->Keys()->Holds(Qt::Key_Down));
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);

    // Back and playing again, the pad plays.
    window.N29Click();
    QVERIFY(Play(window, 1));
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    QVERIFY(Holds({kDown}));
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
    QVERIFY(Holds({}));
  }

  void aGamesOwnKeysHoldFromItsNextStart() {
    auto collection = Collection();
    {
      StartedProgram program;
      TFrmMain& window = *program.get();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      // The first game: south gives Z, and the keyboard's W gives the up arrow.
      bool done = false;
      WithKeyDialog([&] { window.GameKeySettings(window.GameList()->RowOfId(1)); },
                    [&](gamebox::KeySettingsDialog& dialog) {
                      QCOMPARE(dialog.windowTitle(), QStringLiteral("按键设置 - 按键游戏"));
                      QVERIFY(SelectRow(dialog, QStringLiteral("下方按键（A / ×）")));
                      dialog.ChangeSelected();
                      QTest::keyClick(dialog.Keys, Qt::Key_Z);
                      // Start, the program's full screen out of the box, gives it X; east
                      // gives it nothing, and so goes back to the list.
                      QVERIFY(SelectRow(dialog, QStringLiteral("开始键（Start）")));
                      dialog.ChangeSelected();
                      QTest::keyClick(dialog.Keys, Qt::Key_X);
                      QVERIFY(SelectRow(dialog, QStringLiteral("右方按键（B / ○）")));
                      dialog.ClearSelected();
                      dialog.AddKeyboardKey();
                      QTest::keyClick(dialog.Keys, Qt::Key_W);
                      QTest::keyClick(dialog.Keys, Qt::Key_Up);
                      QVERIFY(!dialog.Capturing());
                      QVERIFY(SelectRow(dialog, QStringLiteral("键盘 W")));
                      QCOMPARE(dialog.Keys->currentItem()->text(1), QStringLiteral("上"));
                      QTest::qWait(300);  // its paint
                      gamebox_test::Screenshot(dialog).save(
                          QDir(GAMEBOX_XVFB_OUTPUT_DIR).filePath("key-settings.png"));
                      done = true;
                    });
      QVERIFY(done);
      // The others: by the default, west gives Space.
      done = false;
      WithKeyDialog([&] { window.KeySettingsAction->trigger(); },
                    [&](gamebox::KeySettingsDialog& dialog) {
                      QCOMPARE(dialog.windowTitle(), QStringLiteral("手柄与按键"));
                      QVERIFY(SelectRow(dialog, QStringLiteral("左方按键（X / □）")));
                      dialog.ChangeSelected();
                      QTest::keyClick(dialog.Keys, Qt::Key_Space);
                      done = true;
                    });
      QVERIFY(done);
    }

    StartedProgram program;
    TFrmMain& window = *program.get();
    QVERIFY(Play(window, 1));
    VirtualPad pad(*window.Keys()->Pads());
    QVERIFY(pad.Plugged());
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    QVERIFY(Holds({kZ}));
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    // W on the keyboard is the up arrow to this game, and never W.
    QTest::keyPress(GameWidget(), Qt::Key_W);
    QVERIFY(Holds({kUp}));
    QTest::keyRelease(GameWidget(), Qt::Key_W);
    QVERIFY(Holds({}));
    QVERIFY(WaitForSquares([](const auto& squares) { return squares[kW].downs == 0; }));
    // Its west button keeps the built-in Z: a game's own keys are all its own.
    pad.Button(SDL_CONTROLLER_BUTTON_X, true);
    QVERIFY(Holds({kZ}));
    pad.Button(SDL_CONTROLLER_BUTTON_X, false);
    // Its Start is its X, and the game stays docked.
    pad.Button(SDL_CONTROLLER_BUTTON_START, true);
    QVERIFY(Holds({kX}));
    pad.Button(SDL_CONTROLLER_BUTTON_START, false);
    QVERIFY(Holds({}));
    QCOMPARE(FrmPreviewFlash->DockedInto(), window.PnlFlash);
    // East, given nothing, goes back to the list from full screen.
    window.BBtnFullClick();
    QVERIFY(QTest::qWaitFor([] { return FrmPreviewFlash->DockedInto() == nullptr; }, kTimeoutMs));
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    QVERIFY(QTest::qWaitFor([&] { return gamebox_test::Page(window) == QStringLiteral("pic"); },
                            kTimeoutMs));
    QVERIFY(FrmPreviewFlash->isHidden());
    pad.Button(SDL_CONTROLLER_BUTTON_B, false);

    // The other game plays by the default: south Space, west Space too, W is W.
    QVERIFY(Play(window, 2));
    pad.Button(SDL_CONTROLLER_BUTTON_X, true);
    QVERIFY(Holds({kSpace}));
    pad.Button(SDL_CONTROLLER_BUTTON_X, false);
    QTest::keyPress(GameWidget(), Qt::Key_W);
    QVERIFY(Holds({kW}));
    QTest::keyRelease(GameWidget(), Qt::Key_W);

    // "恢复默认" puts the first game back on the default from its next start.
    WithKeyDialog([&] { window.GameKeySettings(window.GameList()->RowOfId(1)); },
                  [&](gamebox::KeySettingsDialog& dialog) { dialog.RestoreDefault(); });
    QVERIFY(!window.Keys()->Settings()->HasOwn(window.Games()[0].key));
    QVERIFY(Play(window, 1));
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    QVERIFY(Holds({kSpace}));
    pad.Button(SDL_CONTROLLER_BUTTON_A, false);
    QVERIFY(Holds({}));
  }

 private:
  QTemporaryDir fresh_;
};

QTEST_MAIN(GamepadXvfbTest)
#include "gamepad_test.moc"
