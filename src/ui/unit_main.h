// The main window: start-up in two phases (creation, first showing) with the splash, the game
// list and game menu, the command table, the tiled list background and shutdown.
#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QString>
#include <QUrl>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/image_list.h"
#include "platform/player_bridge.h"
#include "platform/skin.h"
#include "ui/game_list_model.h"
#include "ui/game_order.h"
#include "ui/waiting_steps.h"
#include "ui_TFrmMain.h"

class QAction;
class QMenu;
class QPainter;
class QSlider;

namespace gamebox {

class EscapeKeyFilter;
class FindBar;
class TrayIcon;
class UserGames;
class CollectionIdentity;
class CollectionSettings;
class RecentCollections;
class GameSaves;
class LooseMovies;
class PlayerKeys;
class PlayClock;
class PlayStatistics;
class WebStorageReader;

// A game that the list could not show as it is, and why, for the notice after loading.
struct LoadProblem {
  QString game;  // its title, or its id when it has no title
  QString reason;
};

class TFrmMain : public QMainWindow, public Ui_TFrmMain {
  Q_OBJECT

 public:
  // Runs FormCreate. Becomes FrmMain when there is none yet.
  explicit TFrmMain(QWidget* parent = nullptr);
  // Runs FormDestroy.
  ~TFrmMain() override;
  void setVisible(bool visible) override;

  // The command table: every tool button, main-menu and tray-menu entry, and every clickable
  // picture or caption, with the handler it runs. Several entries share one handler.
  using Handler = void (TFrmMain::*)();
  struct Command {
    QObject* source;  // a QAction, a button, or a widget that runs its handler when clicked
    Handler handler;
  };
  std::vector<Command> Commands() const;

  // --- Start-up and shutdown.
  void FormCreate();
  void FormShow();
  void FormDestroy();
  // Fills the game list (its thumbnails in ImageListSkin) and the game menu from table data, in
  // id order.
  void LoadGameList();
  // The splash bar one step on, painted at once.
  void AdvanceSplash();

  // --- Game launch.
  // Launches the game with that catalogue id: its instructions, its movie in the player window
  // docked into PnlFlash, two recommendations. False, with nothing changed, when the list has no
  // game of that id. Throws, naming the game, when its movie cannot be written; the game that
  // plays then goes on as it was.
  bool PlayGame(int64_t id);
  // Plays the movie in file (a copy in the temp folder) docked, as a game without a catalogue
  // entry: titled title, without instructions, and kept in no list of the collection.
  void PlayLooseMovie(const QString& file, const QString& title);
  // Movies from files of their own: the command line's, and those dropped on the window.
  LooseMovies* Loose() const { return FLooseMovies; }
  // The current game's movie file, written again from the catalogue when it has gone (the temp
  // folder emptied by a cleaner while the game played): what restarting the game plays. Throws
  // with the message for the user when it cannot be written.
  QString CurrentMovieFile();

  // --- Handlers of the command table and of the window's events.
  void BBtnListClick();
  void BBtnFullClick();
  void BBtnbaseClick();
  void BtnSoundClick();
  void BtnExitClick();
  void N5Click();
  void N8Click();
  void N9Click();
  void N17Click();
  void N29Click();
  // "打开游戏合集…": another collection, in a fresh program.
  void OpenCollectionClick();
  // "存档管理…": the games' saves, back to the list first (a game that plays hands its saves
  // over when it ends).
  void ManageSavesClick();
  // "手柄与按键…": the keys every game gets from gamepads and remapped keys.
  void KeySettingsClick();
  void PnlImg1Click();
  void PnlImg2Click();
  // id: the game the chosen game-menu entry stands for.
  void GameMenuClick(int64_t id);
  void ListViewSkinSelectItem(const QModelIndex& index, bool selected);
  void ListViewSkinCustomDraw(QPainter* painter, const QRect& area, bool* default_draw);
  // Esc, pressed anywhere in the program.
  void WMHotKey();
  // F11, pressed anywhere in the program: the game that shows full screen, or docked again.
  void FullScreenKey();

  // --- Finding games, favourites, recently played.
  // "查找游戏" of the game menu and Ctrl+F on the list: back to the list, the find bar open.
  void FindGameClick();
  // Opens the find bar (or adds to its text when it is open) and gives it the keyboard.
  void OpenFindBar(const QString& typed = QString());
  // Closes the find bar; the whole list shows again.
  void CloseFindBar();
  // Plays the list's current game (the one a gamepad moved to, which need not be selected), or
  // the first one shown when there is none.
  void PlayCurrentGame();
  bool FindBarOpen() const;
  // Shows only the games that the find bar's text and choice let through, in list order.
  void ApplyFind();
  // game: a row of the game list model, here and below.
  bool IsFavourite(int game) const;
  void SetFavourite(int game, bool favourite);
  // The right-click menu of the game on row game of the list: "开始游戏", "加入收藏" or
  // "取消收藏", "清除存档", "按键设置…". The caller owns it.
  QMenu* MakeGameMenu(int game);
  // The entries of the game menu that stand for games, in list order (the entries that find
  // games come before them).
  QList<QAction*> GameMenuEntries() const;
  // "排序" of the game menu: the list and the game menu in that order, kept for the collection
  // when keep.
  void SetOrder(GameOrder order, bool keep);
  GameOrder Order() const { return FOrder; }
  // How often and how long the games were played; null until start-up has read them.
  PlayStatistics* Statistics() const { return FPlayStatistics.get(); }
  // Favourites and recently played of the collection; null until start-up has read them.
  UserGames* UserGameLists() const { return FUserGames.get(); }
  // Which collection this is, and its games' saves; null until start-up has read the list.
  CollectionIdentity* Collection() const { return FCollection.get(); }
  GameSaves* Saves() const { return FSaves.get(); }
  // Asks, then clears the saves of the game on row game.
  void ClearSaves(int game);
  // "按键设置…" of the game on row game: its own keys, from its next start.
  void GameKeySettings(int game);
  // Gamepads and remapped keys for the games.
  PlayerKeys* Keys() const { return FPlayerKeys; }
  // Carries over the saves the web engine kept for this collection before, once: started when
  // the player is readied, waited for (a few seconds at most) before a game starts.
  void StartSavesImport();
  // Runs step once the saves carried over from before are in (or the carrying over has taken
  // too long); at once when nothing is being carried over. True when step waits.
  bool AfterSavesImport(std::function<void()> step);
  void OpenSavesDialog();

  // --- What the list shows, readable without the widgets.
  const std::vector<ListedGame>& Games() const { return FGameList->Games(); }
  GameListModel* GameList() const { return FGameList; }
  GameListFilter* ShownGames() const { return FShownGames; }
  // The game on a row of ListViewSkin, or -1.
  int GameAtRow(int row) const;
  // The row of ListViewSkin that shows the game, or -1 while the find bar hides it.
  int RowOfGame(int game) const;
  const std::vector<LoadProblem>& LoadProblems() const { return FLoadProblems; }
  // The notice that names the games of LoadProblems(); empty when there are none.
  QString LoadProblemNotice() const;

  // --- Components made in code.
  // The tray menu (a menu outside a menu bar cannot live in the form) and its entries.
  QMenu* PopupMenu1 = nullptr;
  QAction* N29 = nullptr;
  QAction* N8 = nullptr;
  QAction* N20 = nullptr;
  QAction* N21 = nullptr;
  QAction* N23 = nullptr;
  QAction* N28 = nullptr;
  QAction* N25 = nullptr;
  QAction* N26 = nullptr;
  TrayIcon* RzTrayIcon1 = nullptr;
  // The entries that find games, first in the game menu.
  QAction* nFindGame = nullptr;
  QMenu* nFavourites = nullptr;
  QMenu* nRecent = nullptr;
  QMenu* nOrder = nullptr;      // "排序", first of all
  FindBar* FindBar1 = nullptr;  // over the list, on page "pic"
  ImageList ImageListSkin;
  SkinData SkinData1;

  // --- State.
  QString FGameTitle;
  uint32_t FOldVolume = 0;
  int FVolume = 100;  // percent, kept while the sound is off
  QMenu* nVolume = nullptr;
  QMenu* nRecentCollections = nullptr;
  std::unique_ptr<RecentCollections> FRecentCollections;
  QAction* FVolumeUp = nullptr;
  QAction* FVolumeDown = nullptr;
  QSlider* FVolumeSlider = nullptr;
  std::unique_ptr<CollectionSettings> FSettings;
  QString FCurrentSwf;
  QString FTempSwf;
  // The game whose movie FCurrentSwf is, by id and title; none before the first launch.
  std::optional<int64_t> FCurrentGame;
  QString FCurrentTitle;
  QPixmap FBackBitmap;
  // Seeded once at creation; the recommendations draw from it.
  std::mt19937 FRandom;
  // The games the recommendations show, by id.
  std::array<std::optional<int64_t>, 2> FRecommended;

 signals:
  // Start-up has read the catalogue and listed its games.
  void StartedUp();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTrayMenu();
  void FillRecommendations();
  void BindCommands();
  // The menu entries' keys: full screen (F11), the boss command, sound.
  void BindShortcuts();
  void ConnectEvents();
  void ShowLoadProblems();
  void BuildFindingEntries();
  // "排序" at the top of the game menu, and the clock of the games played.
  void BuildOrderEntries();
  // The list and the game menu in FOrder, with the numbers as they are now; nothing starts.
  void ApplyOrder();
  // The game menu's entries follow the list's order; done when the entries are looked at.
  void FollowOrderInMenu() const;
  // The game that plays is on screen: its page in front, the program neither minimised nor in
  // the tray.
  bool GameShows() const;
  // "最近打开的游戏合集" at the top of "系统设置": the collections opened before, filled as it
  // opens.
  void BuildRecentCollections();
  void FillRecentCollections();
  // A recent collection chosen: opened, or taken off the list when it has gone.
  void RecentCollectionClick(const QString& folder);
  // "音量" at the top of "系统设置": the level (a slider), louder and softer by their keys.
  void BuildVolumeEntries();
  // Plays at percent (0 to 100), the sound on again when it was off; kept for the collection
  // when keep.
  void SetVolume(int percent, bool keep);
  // What shows the level: the menu's title and slider, the sound button's tip.
  void ShowVolume();
  void LoadUserGames();
  // keys: of games, as favourites and recently played keep them.
  void FillUserGamesMenu(QMenu* menu, const QStringList& keys);
  // Launches the game on row game as a click on it does.
  void LaunchListed(int game);
  // Runs a change of the list's filter; the selection the view moves meanwhile launches nothing.
  void FilterQuietly(const std::function<void()>& change);
  // Selects game without launching it.
  void SelectQuietly(int game);
  void MoveInFind(int key);
  void PlayFromFind();
  // The first game the list shows, or -1.
  int FirstShownRow() const;
  // The game selected in the list, or -1.
  int SelectedGame() const;
  // The focus where the user starts: on the list, once start-up is over.
  void FocusList();
  // Readies the game player (its window, the web engine, the page) while the user looks at the
  // list, so that the first game starts as fast as any later one.
  void PreparePlayer();
  // The player window (FrmPreviewFlash), its games' saves kept in the collection's.
  void NewPlayerWindow();
  // Tells the user, in a notice, that the player could not play movie (the current one).
  void TellMovieFailed(const QString& movie, PlayerBridge::Failure failure);
  // What every launch shows: the player page with status_title and memo, the game docked and
  // playing FCurrentSwf with the keys of game (its key, empty for none), two recommendations.
  void ShowGame(const QString& status_title, const QString& memo, const QString& game);

  EscapeKeyFilter* FHotKey = nullptr;
  EscapeKeyFilter* FFullScreenKey = nullptr;
  // The keys of the menus' shortcuts left to the game while it has the keyboard; its right
  // button.
  QObject* FGameInput = nullptr;
  GameListModel* FGameList = nullptr;
  GameListFilter* FShownGames = nullptr;  // what ListViewSkin shows of FGameList
  std::vector<LoadProblem> FLoadProblems;
  std::unique_ptr<CollectionIdentity> FCollection;
  std::unique_ptr<UserGames> FUserGames;
  std::unique_ptr<GameSaves> FSaves;
  std::unique_ptr<WebStorageReader> FSavesImport;
  // What waits for FSavesImport: a launch, the saves dialog.
  WaitingStep* FAfterSavesImport = nullptr;
  // Closed: the program ends once the game's saves are handed over.
  bool FQuitting = false;
  PlayerKeys* FPlayerKeys = nullptr;
  LooseMovies* FLooseMovies = nullptr;
  QAction* FGameEntriesStart = nullptr;  // the separator before the games in the game menu
  GameOrder FOrder = GameOrder::kCatalogue;
  std::vector<int> FOrderRows;  // the model's rows in FOrder; empty in the catalogue's order
  mutable bool FMenuInOrder = true;
  std::unique_ptr<PlayStatistics> FPlayStatistics;
  PlayClock* FPlayClock = nullptr;
  QString FStatusNotice;  // status panel 1's text while the find bar counts
  // A selection made from the find bar moves without launching; a click on the game it
  // selected launches it.
  bool FQuietSelect = false;
  int FQuietGame = -1;
  std::vector<Command> FClickables;  // commands of widgets that have no click signal
  bool FShown = false;
  bool FCloseAfterShow = false;
  bool FPlayerPrepared = false;
};

// The main window; closing it ends the program.
extern TFrmMain* FrmMain;

// The banner's address for a catalogue title: the site's ad page with the title as its query.
QUrl BannerUrl(const QString& title);

// The program entry after the application object exists: creates the main window and the data
// module, runs the event loop (which shows the main window) and, when the loop ends, destroys
// the windows and the data module, last created first. Returns the loop's exit code. A movie
// (a path) plays docked once start-up has listed the games.
int RunProgram(const QString& movie = QString());

}  // namespace gamebox
