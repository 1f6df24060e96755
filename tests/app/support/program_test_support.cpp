/*
 * Starts and tears down the whole program for tests. StartableFolder writes a folder with a 16x16
 * tile of one colour, optionally with its own temp folder. StartedProgram creates the main window,
 * runs the prepare hook, optionally creates the data module, then shows the window. Destroy waits
 * for the preview player's page to load, then deletes the preview, show form, data module and main
 * window in that order, clearing the globals it deletes. The list helpers read the skin list by
 * row.
 */
#include "program_test_support.h"

#include <QImage>
#include <QStackedWidget>

#include "data/unit_dm.h"
#include "flash_test_support.h"
#include "platform/shockwave_flash.h"
#include "ui/preview_flash_unit.h"
#include "ui/unit_main.h"
#include "ui/unit_show.h"

namespace gamebox_test {

std::unique_ptr<ProgramFolder> StartableFolder(const CatalogDescription& catalog, TempFolder temp,
                                               const QColor& tile) {
  auto folder = std::make_unique<ProgramFolder>(catalog);
  if (temp == TempFolder::kPrivate) folder->UsePrivateTempDir();
  QImage picture(16, 16, QImage::Format_RGB32);
  picture.fill(tile);
  folder->WriteTile(picture);
  return folder;
}

StartedProgram::StartedProgram(const StartOptions& options) {
  window_ = new gamebox::TFrmMain();
  if (options.prepare) options.prepare(*window_);
  if (options.data_module) gamebox::DM = new gamebox::TDM();
  window_->show();
}

void StartedProgram::Destroy() {
  using gamebox::FrmPreviewFlash;
  // The web engine must not lose a profile while its first page is still starting: a player is
  // ended once its page is up.
  if (FrmPreviewFlash != nullptr && FrmPreviewFlash->FFlash->Page() != nullptr) {
    // Waits up to WaitForScript's 30 s default; the result is dropped, so teardown goes on after a
    // time-out.
    static_cast<void>(WaitForScript(FrmPreviewFlash->FFlash->Page(),
                                    QStringLiteral("document.readyState === 'complete'")));
  }
  delete FrmPreviewFlash;  // created last (at the first launch), so it goes first
  delete gamebox::FrmShow;
  gamebox::FrmShow = nullptr;
  delete gamebox::DM;
  gamebox::DM = nullptr;
  delete window_;
  window_ = nullptr;
}

QString Page(const gamebox::TFrmMain& window) {
  // The notebook must have a current page; a null one is not checked.
  return window.Notebook1->currentWidget()->objectName();
}

QStringList ShownTitles(const gamebox::TFrmMain& window) {
  QStringList shown;
  for (int k = 0; k < window.ListViewSkin->count(); ++k) shown << ListCaption(window, k);
  return shown;
}

QString ListCaption(const gamebox::TFrmMain& window, int k) {
  return window.ListViewSkin->model()->index(k, 0).data().toString();
}

QRect ListCell(const gamebox::TFrmMain& window, int k) {
  return window.ListViewSkin->visualRect(window.ListViewSkin->model()->index(k, 0));
}

}  // namespace gamebox_test
