// What the tests of the whole program share: the program started the way its entry starts it
// (without the event loop), a program folder that start-up runs to its end on, and the main
// window's current page.
#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app_test_support.h"

namespace gamebox {
class TFrmMain;
}

namespace gamebox_test {

// The list's background tile in StartableFolder unless a test asks for another.
inline const QColor kTileColour(230, 240, 250);

// Whether the extracted movies go to a temp folder of the program folder's own (see
// ProgramFolder::UsePrivateTempDir) or to the test's.
enum class TempFolder { kShared, kPrivate };

// A program folder with every file start-up reads (catalog, config.dat and a plain 16x16 blk.bmp
// of tile), so that start-up runs to its end.
std::unique_ptr<ProgramFolder> StartableFolder(const CatalogDescription& catalog,
                                               TempFolder temp = TempFolder::kPrivate,
                                               const QColor& tile = kTileColour);

struct StartOptions {
  // Runs on the main window after its creation and before its first showing, where the entry
  // leaves a gap between the two.
  std::function<void(gamebox::TFrmMain&)> prepare;
  // false: the first showing runs without the data module, as when its creation failed.
  bool data_module = true;
};

// The entry's start-up without its loop: the main window (FormCreate), the data module, then the
// first showing (FormShow). Torn down as the entry does it after its loop, last created first.
class StartedProgram {
 public:
  explicit StartedProgram(const StartOptions& options = {});
  ~StartedProgram() { Destroy(); }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  gamebox::TFrmMain* operator->() const { return window_; }
  gamebox::TFrmMain* get() const { return window_; }
  // Shutdown as the entry runs it after the loop; nothing is left to do afterwards.
  void Destroy();

 private:
  gamebox::TFrmMain* window_ = nullptr;
};

// The object name of the page the main window shows: "pic" (the list) or "flash".
QString Page(const gamebox::TFrmMain& window);

// The titles the game list shows, in order (what the find bar lets through).
QStringList ShownTitles(const gamebox::TFrmMain& window);
// The caption of row k of the game list.
QString ListCaption(const gamebox::TFrmMain& window, int k);
// Where row k of the game list is drawn, in the list's viewport.
QRect ListCell(const gamebox::TFrmMain& window, int k);

}  // namespace gamebox_test
