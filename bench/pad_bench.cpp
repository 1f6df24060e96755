// How long a gamepad button takes to reach the game: from the button's change (an SDL virtual
// pad, set as a pad's driver would set it) to the key event on the game's widget in the program,
// and to the key-down (key-up) event on the player's page, where Ruffle takes it. The program is
// the real main window on the build's sample collection, playing its first game. Before it, on the
// list: the time from a d-pad press to the move of the list's current game, and the processor
// time the list costs with and without a pad plugged in (the pads are read more often with one).
//
//   pad_bench [--dir PROGRAM_FOLDER] [--presses N]
//
// Figures only; this is not a test. Runs on the platform Qt picks (offscreen without a display).
#include <SDL.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "input/gamepad_reader.h"
#include "platform/shockwave_flash.h"
#include "ui/player_keys.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "window_bench.h"

namespace {

// Wall-clock time in milliseconds, as the page's performance.timeOrigin + performance.now().
double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// When key events reach the game's widget.
class Arrivals : public QObject {
 public:
  std::vector<double> presses;
  std::vector<double> releases;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) presses.push_back(NowMs());
    if (event->type() == QEvent::KeyRelease) releases.push_back(NowMs());
    return QObject::eventFilter(watched, event);
  }
};

QVariant Evaluate(QWebEnginePage* page, const QString& script) {
  QVariant result;
  bool done = false;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  for (int k = 0; k < 500 && !done; ++k) gamebox_bench::Wait(10);
  return result;
}

void Print(const char* what, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%-34s no samples\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  const auto at = [&](double share) {
    return values[std::size_t(share * double(values.size() - 1))];
  };
  std::printf("%-34s median %6.2f ms  p90 %6.2f ms  max %6.2f ms  (%zu)\n", what,
              gamebox_bench::Median(values), at(0.9), values.back(), values.size());
}

}  // namespace

int main(int argc, char** argv) {
  QString dir = QStringLiteral(GAMEBOX_PROGRAM_DIR);
  int presses = 50;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = QString::fromLocal8Bit(argv[++i]);
    } else if (arg == "--presses" && i + 1 < argc) {
      presses = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: pad_bench [--dir PROGRAM_FOLDER] [--presses N]\n");
      return 2;
    }
  }
  QTemporaryDir scratch;
  if (!gamebox_bench::UseScratchHome(scratch)) return 1;
  // The user's own key settings stay out of it.
  ::setenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")).constData(), 1);
  ::setenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath("data")).constData(), 1);
  QApplication app(argc, argv);
  gamebox::TFrmMain* window = gamebox_bench::StartMainWindow(dir);
  if (window == nullptr) return 1;
  gamebox_bench::Wait(2000);
  // The pads are read once the list has painted.
  for (int k = 0; k < 500 && window->Keys()->Pads() == nullptr; ++k) gamebox_bench::Wait(10);
  if (window->Keys()->Pads() == nullptr) {
    std::fprintf(stderr, "the program reads no pads\n");
    return 1;
  }
  window->activateWindow();
  gamebox_bench::Wait(500);
  const auto list_cpu = [] {
    const double before = gamebox_bench::CpuSeconds(::getpid());
    gamebox_bench::Wait(5000);
    return (gamebox_bench::CpuSeconds(::getpid()) - before) / 5 * 100;
  };
  const double list_without_pad = list_cpu();

  // The virtual pad, once the program's reader has started SDL.
  for (int k = 0; k < 500 && SDL_WasInit(SDL_INIT_JOYSTICK) == 0; ++k) gamebox_bench::Wait(10);
  const int index = SDL_JoystickAttachVirtual(
      SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
  SDL_Joystick* pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
  if (pad == nullptr) {
    std::fprintf(stderr, "no virtual pad: %s\n", SDL_GetError());
    return 1;
  }
  for (int k = 0; k < 500 && window->Keys()->Pads()->PadCount() == 0; ++k) gamebox_bench::Wait(10);
  const double list_with_pad = list_cpu();

  // The list: the d-pad's right and left in turn, each to the move of the current game.
  std::vector<double> moved_at;
  const QMetaObject::Connection moves =
      QObject::connect(window->ListViewSkin->selectionModel(), &QItemSelectionModel::currentChanged,
                       [&moved_at] { moved_at.push_back(NowMs()); });
  std::vector<double> tapped_at;
  for (int k = 0; k < presses; ++k) {
    const auto button =
        k % 2 == 0 ? SDL_CONTROLLER_BUTTON_DPAD_RIGHT : SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    tapped_at.push_back(NowMs());
    SDL_JoystickSetVirtualButton(pad, button, 1);
    gamebox_bench::Wait(80);
    SDL_JoystickSetVirtualButton(pad, button, 0);
    gamebox_bench::Wait(80);
  }
  QObject::disconnect(moves);
  std::printf(
      "the list in front, program and web processes: %.1f %% of one core without a pad, "
      "%.1f %% with one plugged in\n",
      list_without_pad, list_with_pad);

  if (window->Games().empty() || !window->PlayGame(window->Games().front().id)) {
    std::fprintf(stderr, "the first game does not start\n");
    return 1;
  }
  gamebox_bench::Wait(8000);  // the web engine and the game start
  QWebEnginePage* page = gamebox::FrmPreviewFlash->FFlash->Page();
  QWidget* game = gamebox::FrmPreviewFlash->FFlash->View()->focusProxy();
  Evaluate(page,
           QStringLiteral("window.padTimes = {down: [], up: []};"
                          "addEventListener('keydown', e => { if (!e.repeat) padTimes.down.push("
                          "performance.timeOrigin + performance.now()); }, true);"
                          "addEventListener('keyup', e => padTimes.up.push("
                          "performance.timeOrigin + performance.now()), true); true"));
  Arrivals arrivals;
  game->installEventFilter(&arrivals);

  std::vector<double> pressed_at;
  std::vector<double> released_at;
  for (int k = 0; k < presses; ++k) {
    // Held for 80 ms (no repeat), then 80 ms apart: what a quick tap does.
    pressed_at.push_back(NowMs());
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    gamebox_bench::Wait(80);
    released_at.push_back(NowMs());
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
    gamebox_bench::Wait(80);
  }
  gamebox_bench::Wait(500);
  const QJsonObject seen =
      QJsonDocument::fromJson(
          Evaluate(page, QStringLiteral("JSON.stringify(padTimes)")).toString().toUtf8())
          .object();
  const auto delays = [](const std::vector<double>& from, const std::vector<double>& to) {
    std::vector<double> delays;
    for (std::size_t k = 0; k < std::min(from.size(), to.size()); ++k) {
      delays.push_back(to[k] - from[k]);
    }
    return delays;
  };
  const auto page_times = [&seen](const char* kind) {
    std::vector<double> times;
    for (const QJsonValue& time : seen.value(QLatin1String(kind)).toArray()) {
      times.push_back(time.toDouble());
    }
    return times;
  };
  std::printf("%d presses of the south button (Space), on %s\n", presses,
              qPrintable(QGuiApplication::platformName()));
  std::printf(
      "key events on the game's widget: %zu presses, %zu releases; on the page: %zu "
      "key-downs, %zu key-ups\n",
      arrivals.presses.size(), arrivals.releases.size(), page_times("down").size(),
      page_times("up").size());
  Print("d-pad down -> list's game moved", delays(tapped_at, moved_at));
  Print("button down -> key press in Qt", delays(pressed_at, arrivals.presses));
  Print("button down -> key-down on page", delays(pressed_at, page_times("down")));
  Print("button up -> key release in Qt", delays(released_at, arrivals.releases));
  Print("button up -> key-up on page", delays(released_at, page_times("up")));
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  game->removeEventFilter(&arrivals);
  gamebox_bench::CloseMainWindow(window);
  return 0;
}
