"""What a person does with the player, done as a person does it: the real program folder started
on an X display with a window manager, every key and click sent through the X server (xdotool),
and checked by what the person sees (the status bar, the list or the game page showing, the
dialogs' captions, the pixels of a button) and keeps (keys.json). The accessibility tree (AT-SPI,
as a screen reader reads the windows) tells where things are on the screen and what they say.

Run by run_user_paths_test.sh, which gives the display, the window manager and the buses:
    user_paths_test.py PROGRAM_DIR CATALOG_TOOL OUT_DIR [CASE...]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

import pyatspi

PROGRAM_DIR, CATALOG_TOOL, OUT_DIR = sys.argv[1:4]
# The cases to run, by name; all when none are named.
ONLY = sys.argv[4:]
# The sanitizers of a test build make everything slower, a busy machine more so.
TIMEOUT = 60
# How long a key is given to start a game it must not start.
SETTLE = 1.5


class Failure(Exception):
    pass


def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)


def wait_for(what, predicate, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = predicate()
        except Exception:  # the tree changes under the question: ask again
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("waited %d s for %s" % (timeout, what))
        time.sleep(0.25)


def check(condition, message):
    if not condition:
        raise Failure(message)


# --- The accessibility tree --------------------------------------------------------------------

def states(node):
    return node.getState().getStates()


def role_name(node):
    """The node's role by the name Debian 12's AT-SPI gives it: Debian 13's (at-spi2-core 2.56)
    calls a push button a "button"."""
    name = node.getRoleName()
    return "push button" if name == "button" else name


def showing(node):
    return pyatspi.STATE_SHOWING in states(node)


def nodes(root, role=None, name=None, only_showing=True, into_lists=False):
    """The nodes under root of that role and name, depth first. A list of two thousand games is
    not walked unless asked for."""
    found = []
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        try:
            node_role = role_name(node)
            node_name = node.name
            count = node.childCount
            visible = showing(node)
        except Exception:
            continue
        if only_showing and not visible and node is not root:
            continue
        if (role is None or node_role == role) and (name is None or node_name == name):
            found.append(node)
        if node_role in ("list", "popup menu") and count > 100 and not into_lists:
            continue
        for i in reversed(range(count)):
            stack.append(node.getChildAtIndex(i))
    return found


def one(root, role, name, **options):
    found = nodes(root, role, name, **options)
    return found[0] if found else None


def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def centre(node):
    x, y, w, h = extents(node)
    return x + w // 2, y + h // 2


def click(node, button=1):
    x, y = centre(node)
    xdo("mousemove", str(x), str(y))
    time.sleep(0.1)
    xdo("click", str(button))


def text_of(node):
    return node.queryText().getText(0, -1)


class Program:
    """The player started from its folder (or on a collection), with a home of its own."""

    def __init__(self, home, collection=None):
        self.home = home
        env = dict(os.environ)
        for name, sub in (("XDG_DATA_HOME", "data"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_STATE_HOME", "state"), ("XDG_CACHE_HOME", "cache")):
            env[name] = os.path.join(home, sub)
        env["HOME"] = home
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env.pop("QT_QPA_PLATFORM", None)
        args = [os.path.join(PROGRAM_DIR, "gamebox")] + ([collection] if collection else [])
        self.log = open(os.path.join(home, "program.log"), "ab")
        self.process = subprocess.Popen(args, env=env, stdout=self.log, stderr=self.log)
        self.app = wait_for("the program on the accessibility bus", self._app)
        self.window = wait_for("the main window", self._main_window)
        wait_for("the list on screen", lambda: self.list_node() is not None)
        # The pointer away from the list; the keyboard is where the program put it.
        xdo("mousemove", "0", "0")
        time.sleep(0.5)

    def _app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def _main_window(self):
        for i in range(self.app.childCount):
            node = self.app.getChildAtIndex(i)
            if role_name(node) == "frame" and node.name.endswith(" V1.0") and showing(node):
                return node
        return None

    def list_node(self):
        return one(self.app, "list", None)

    def status(self):
        """The two panels of the status bar."""
        labels = sorted(nodes(self.window, "label"), key=lambda node: -extents(node)[1])[:2]
        return [node.name for node in sorted(labels, key=lambda node: extents(node)[0])]

    def playing(self):
        """The game on the game page, or None while the list shows."""
        if self.list_node() is not None:
            return None
        text = self.status()[0] if self.status() else ""
        return text[len("当前游戏："):] if text.startswith("当前游戏：") else None

    def shown_titles(self):
        games = self.list_node()
        return [games.getChildAtIndex(i).name for i in range(games.childCount)]

    def selected_titles(self):
        games = self.list_node()
        return [games.getChildAtIndex(i).name for i in range(games.childCount)
                if pyatspi.STATE_SELECTED in states(games.getChildAtIndex(i))]

    def menu(self, caption, entry=None):
        """Opens a menu of the menu bar, and chooses entry in it when given."""
        click(wait_for("menu " + caption, lambda: one(self.app, "menu item", caption)))
        popup = wait_for("the menu " + caption + " open", lambda: self.open_popup())
        if entry is not None:
            click(wait_for(entry, lambda: one(popup, "menu item", entry)))
        return popup

    def add_favourite(self, title):
        """The right button on the game, then its menu's second entry ("加入收藏"), chosen with
        the keyboard (the game's menu is not in the accessibility tree); the star it leaves on
        the thumbnail shows that it was taken."""
        item = one(self.list_node(), "list item", title, into_lists=True)
        x, y, w, h = extents(item)
        box = (x, y, w, h // 2)
        before = screenshot("user-paths-before-favourite")
        click(item, button=3)
        time.sleep(0.5)
        xdo("key", "Down", "Down", "Return")
        wait_for("the star on " + title,
                 lambda: changed(before, screenshot("user-paths-favourite"), box))

    def open_popup(self):
        menus = [node for node in nodes(self.app, "popup menu") if extents(node)[3] > 0]
        return menus[-1] if menus else None

    def dialog(self, caption):
        return wait_for("the window " + caption,
                        lambda: one(self.app, "dialog", caption) or one(self.app, "frame", caption))

    def alert(self):
        return wait_for("a message box", lambda: one(self.app, "alert", None))

    def quit(self):
        self.process.terminate()
        try:
            self.process.wait(30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()


def screenshot(name):
    path = os.path.join(OUT_DIR, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=True)
    return path


def changed(before, after, box):
    """Whether box differs between two screenshots."""
    x, y, w, h = box
    crop = "%dx%d+%d+%d" % (w, h, x, y)
    result = subprocess.run(["compare", "-metric", "AE", "-extract", crop, before, after,
                             "null:"], capture_output=True, text=True)
    return float(result.stderr.split()[0]) > 20


def dark_share(picture, box):
    """The share of dark pixels (a caption's strokes) in box of a screenshot."""
    x, y, w, h = box
    out = subprocess.run(["convert", picture, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                          "-colorspace", "Gray", "-threshold", "45%", "-format", "%[fx:1-mean]",
                          "info:"], check=True, capture_output=True, text=True).stdout
    return float(out)


def sample_title():
    out = subprocess.run([CATALOG_TOOL, "list", os.path.join(PROGRAM_DIR, "data.xyx")], check=True,
                         capture_output=True, text=True).stdout
    return out.splitlines()[0]


# --- The cases -----------------------------------------------------------------------------------

def typing_finds_without_starting(home):
    """Keys typed on a fresh list, Ctrl+F and a query, Up and Down, a scope: the list narrows and
    the selection moves, and no game starts; Enter plays the selected game, a click another."""
    program = Program(home)
    try:
        check(program.status()[0] == "就绪", "status at start: %r" % program.status())
        xdo("key", "d")
        find = wait_for("the find bar", lambda: one(program.app, "text", "查找："))
        time.sleep(SETTLE)
        check(text_of(find) == "d", "find bar text %r" % text_of(find))
        check(program.playing() is None, "d on the list started %r" % program.status())
        check(program.status()[1].startswith("找到 "), "count %r" % program.status())

        xdo("key", "Escape")
        wait_for("the find bar closed", lambda: one(program.app, "text", "查找：") is None)
        check(len(program.shown_titles()) == 24, "after Esc %d games" % len(program.shown_titles()))
        for query in ("tcs", "tanchs"):
            xdo("key", "ctrl+f")
            find = wait_for("the find bar", lambda: one(program.app, "text", "查找："))
            xdo("type", "--delay", "120", query)
            wait_for("the query " + query, lambda: text_of(find) == query)
            time.sleep(SETTLE)
            check(program.playing() is None, "%s started %r" % (query, program.status()))
            check(program.shown_titles() == ["贪吃蛇", "贪吃蛇（极速）", "贪吃蛇（穿墙版）"],
                  "%s shows %r" % (query, program.shown_titles()))
            check(program.status()[1] == "找到 3 个游戏（共 24 个）", "count %r" % program.status())
            xdo("key", "Escape")
            wait_for("the find bar closed", lambda: one(program.app, "text", "查找：") is None)

        xdo("key", "ctrl+f")
        wait_for("the find bar", lambda: one(program.app, "text", "查找："))
        xdo("type", "--delay", "120", "tcs")
        wait_for("three matches", lambda: len(program.shown_titles()) == 3)
        xdo("key", "Down")
        xdo("key", "Down")
        time.sleep(SETTLE)
        check(program.playing() is None, "Down started %r" % program.status())
        selected = program.selected_titles()
        check(len(selected) == 1, "selected %r" % selected)
        xdo("key", "Up")
        time.sleep(SETTLE)
        check(program.playing() is None, "Up started %r" % program.status())
        moved = program.selected_titles()
        check(len(moved) == 1 and moved != selected, "Up moved from %r to %r" % (selected, moved))
        xdo("key", "Return")
        wait_for("Enter playing %s" % moved[0], lambda: program.playing() == moved[0])
        screenshot("user-paths-enter")

        # Back at the list the bar still holds the matches; a click on another one plays it.
        click(one(program.app, "push button", "返回列表"))
        wait_for("the list again", lambda: program.list_node() is not None)
        other = [title for title in program.shown_titles() if title != moved[0]][0]
        click(one(program.list_node(), "list item", other))
        wait_for("the click playing %s" % other, lambda: program.playing() == other)

        # The scope "最近玩过" lists the two games played, and starts neither.
        click(one(program.app, "push button", "返回列表"))
        wait_for("the list again", lambda: program.list_node() is not None)
        click(wait_for("the scope", lambda: one(program.app, "check box", "最近玩过")))
        find = one(program.app, "text", "查找：")
        xdo("key", "ctrl+a", "BackSpace")
        wait_for("the recent games", lambda: sorted(program.shown_titles()) == sorted([moved[0], other]))
        time.sleep(SETTLE)
        check(program.list_node() is not None, "the scope started %r" % program.status())
    finally:
        program.quit()


def favourites_and_recents_from_the_menus(home):
    """The right button makes a favourite; 游戏菜单 › 我的收藏 plays it, and 最近玩过 lists it."""
    program = Program(home)
    try:
        program.add_favourite("打砖块")
        time.sleep(SETTLE)
        check(program.list_node() is not None, "the right button started a game")

        popup = program.menu("游戏菜单")
        click(one(popup, "menu item", "我的收藏"))
        favourites = wait_for("我的收藏 open", lambda: one(program.app, "menu item", "打砖块")
                              if len([m for m in nodes(program.app, "popup menu")
                                      if extents(m)[3] > 0]) >= 2 else None)
        click(favourites)
        wait_for("the favourite playing", lambda: program.playing() == "打砖块")

        popup = program.menu("游戏菜单")
        click(one(popup, "menu item", "最近玩过"))
        recent = wait_for("最近玩过 open", lambda: [m for m in nodes(program.app, "popup menu")
                                                 if extents(m)[3] > 0][-1]
                          if len([m for m in nodes(program.app, "popup menu")
                                  if extents(m)[3] > 0]) >= 2 else None)
        entries = [recent.getChildAtIndex(i).name for i in range(recent.childCount)]
        check(entries == ["打砖块"], "最近玩过 %r" % entries)
        xdo("key", "Escape")
        xdo("key", "Escape")
        wait_for("the menus closed", lambda: program.open_popup() is None)

        # The About box shows the whole address and mail address, inside its edge.
        program.menu("系统帮助", "关于游戏")
        about = program.dialog("关于")
        x, _, width, _ = extents(about)
        for link in ("http://www.gamebox.example", "service@gamebox.example"):
            label = wait_for(link, lambda: one(about, "label", link))
            right = extents(label)[0] + extents(label)[2]
            check(right <= x + width - 4, "%s ends at %d, the box at %d" % (link, right, x + width))
        screenshot("user-paths-about")
        click(one(about, "push button", "确定"))
    finally:
        program.quit()


def key_dialog_takes_pressed_keys(home):
    """手柄与按键…: a row, 更改…, q; 添加键盘映射…, W, Up; 更改… and Esc cancels; 确定 keeps them."""
    program = Program(home)
    try:
        program.menu("系统设置", "手柄与按键…")
        dialog = program.dialog("手柄与按键")
        default = one(dialog, "push button", "恢复默认")
        check(pyatspi.STATE_SENSITIVE not in states(default), "恢复默认 enabled with the defaults")
        click(wait_for("the south button's row", lambda: one(dialog, None, "下方按键（A / ×）")))
        click(one(dialog, "push button", "更改…"))
        wait_for("the dialog waiting", lambda: any(label.name.startswith("请按下")
                                                    for label in nodes(dialog, "label")))
        xdo("key", "q")
        wait_for("q taken", lambda: any(label.name.startswith("选中一行")
                                        for label in nodes(dialog, "label")))

        click(one(dialog, "push button", "添加键盘映射…"))
        wait_for("the dialog waiting", lambda: any(label.name.startswith("请按下键盘上")
                                                    for label in nodes(dialog, "label")))
        xdo("key", "W")
        wait_for("W taken", lambda: any("游戏收到哪个键" in label.name
                                        for label in nodes(dialog, "label")))
        xdo("key", "Up")
        wait_for("the row of W", lambda: one(dialog, None, "键盘 W"))

        click(one(dialog, None, "键盘 W"))
        click(one(dialog, "push button", "更改…"))
        wait_for("the dialog waiting", lambda: any(label.name.startswith("请按下")
                                                    for label in nodes(dialog, "label")))
        xdo("key", "Escape")
        wait_for("Esc cancelling", lambda: any(label.name == "已取消，按键没有改变。"
                                               for label in nodes(dialog, "label")))
        check(one(program.app, "dialog", "手柄与按键") is not None, "Esc closed the dialog")
        check(pyatspi.STATE_SENSITIVE in states(default), "恢复默认 disabled after changes")
        screenshot("user-paths-key-dialog")
        click(one(dialog, "push button", "确定"))
        wait_for("the dialog closed", lambda: one(program.app, "dialog", "手柄与按键") is None)

        files = [os.path.join(folder, name)
                 for folder, _, names in os.walk(os.path.join(home, "config")) for name in names
                 if name == "keys.json"]
        check(len(files) == 1, "keys.json: %r" % files)
        with open(files[0], encoding="utf-8") as stream:
            keys = json.load(stream)["default"]
        check(keys["pad"]["south"] == "Q", "south %r" % keys["pad"].get("south"))
        check(keys["keyboard"] == {"W": "Up"}, "keyboard %r" % keys["keyboard"])
    finally:
        program.quit()


def saves_dialog_and_chinese_file_dialog(home):
    """存档管理 with no saves: 清除存档 and 备份存档… cannot be clicked and look it; 恢复存档…
    opens a file dialog in Chinese, and a bad backup's notice box has a Chinese button."""
    program = Program(home)
    try:
        program.menu("系统设置", "存档管理…")
        dialog = program.dialog("存档管理")
        clear = one(dialog, "push button", "清除存档")
        backup = one(dialog, "push button", "备份存档…")
        restore = one(dialog, "push button", "恢复存档…")
        for button in (clear, backup):
            check(pyatspi.STATE_SENSITIVE not in states(button), "%s enabled" % button.name)
        check(pyatspi.STATE_SENSITIVE in states(restore), "恢复存档… disabled")
        # A disabled caption is drawn pale: far fewer dark pixels than an enabled one's.
        time.sleep(0.5)
        picture = screenshot("user-paths-saves")
        enabled = dark_share(picture, extents(restore))
        for button in (clear, backup):
            share = dark_share(picture, extents(button))
            check(share < enabled / 3, "%s looks enabled: %.3f dark against %.3f" %
                  (button.name, share, enabled))
        click(backup)  # does nothing
        time.sleep(SETTLE)
        check(one(program.app, "dialog", "备份存档") is None, "a disabled 备份存档… opened")

        with open(os.path.join(home, "bad.zip"), "wb") as bad:
            bad.write(b"not a zip")
        click(restore)
        chooser = program.dialog("恢复存档")
        captions = {node.name for node in nodes(chooser, "push button") + nodes(chooser, "label")}
        for english in ("Cancel", "Open", "&Open", "Look in:", "File name:", "Files of type:"):
            check(english not in captions, "English %r in the file dialog: %r" % (english, captions))
        for chinese in ("取消", "查找范围："):
            check(chinese in captions, "no %r in the file dialog: %r" % (chinese, captions))
        screenshot("user-paths-file-dialog")
        xdo("type", "--delay", "50", "bad.zip")
        xdo("key", "Return")
        # Our own question (its buttons named by us), then Qt's notice box with its own button.
        confirm = program.alert()
        click(one(confirm, "push button", "确定"))
        wait_for("the question gone", lambda: one(program.app, "alert", None) is not confirm)
        notice = program.alert()
        buttons = [node.name for node in nodes(notice, "push button")]
        check(buttons == ["确定"], "the notice box's buttons: %r" % buttons)
        screenshot("user-paths-notice")
        click(one(notice, "push button", "确定"))
    finally:
        program.quit()


def big_collection(home):
    """Two thousand games: the scope 我的收藏 lists the favourites and starts none; 游戏菜单 is one
    column that fits the screen and reaches its last game."""
    folder = os.path.join(home, "两千个游戏")
    os.makedirs(folder)
    for name in ("config.dat", "skin.skn", "blk.bmp"):
        shutil.copy(os.path.join(PROGRAM_DIR, name), folder)
    sample_dir = os.path.join(home, "sample")
    subprocess.run([CATALOG_TOOL, "export", os.path.join(PROGRAM_DIR, "data.xyx"), "--to-folder",
                    sample_dir], check=True, capture_output=True)
    movies = sorted(name[:-4] for name in os.listdir(sample_dir) if name.endswith(".swf"))
    games = []
    for i in range(2000):
        movie = movies[i % len(movies)]
        games.append({"id": i + 1, "title": "%s %04d" % (movie, i + 1),
                      "swf": os.path.join(sample_dir, movie + ".swf"),
                      "pic": os.path.join(sample_dir, movie + ".jpg"),
                      "swfname": "g%04d.swf" % (i + 1), "memo": "第 %d 个游戏" % (i + 1)})
    manifest = os.path.join(home, "big.json")
    with open(manifest, "w", encoding="utf-8") as stream:
        json.dump({"title": "两千个游戏", "games": games}, stream, ensure_ascii=False)
    subprocess.run([CATALOG_TOOL, "create", "--manifest", manifest, "--out",
                    os.path.join(folder, "data.xyx")], check=True, capture_output=True)

    program = Program(home, folder)
    try:
        favourites = [games[1]["title"], games[3]["title"]]
        for title in favourites:
            program.add_favourite(title)
        xdo("key", "ctrl+f")
        wait_for("the find bar", lambda: one(program.app, "text", "查找："))
        click(one(program.app, "check box", "我的收藏"))
        wait_for("the favourites", lambda: program.shown_titles() == favourites)
        time.sleep(SETTLE)
        check(program.list_node() is not None, "我的收藏 started %r" % program.status())
        check(program.status()[1] == "找到 2 个游戏（共 2000 个）", "count %r" % program.status())
        xdo("key", "Escape")

        popup = program.menu("游戏菜单")
        time.sleep(0.5)
        screenshot("user-paths-big-menu")
        x, y, w, h = extents(popup)
        check(w < 400, "the game menu is %d pixels wide (columns?)" % w)
        check(y >= 0 and y + h <= 1024, "the game menu runs off the screen: %d..%d" % (y, y + h))
        xdo("key", "End")
        xdo("key", "Return")
        last = games[-1]["title"]
        wait_for("the last game playing", lambda: program.playing() == last)
    finally:
        program.quit()

# The sample collection in title order, worked out by hand from the titles' pinyin: numbers
# first, by value; a variant's "（...）" left out, its words after the title's.
TITLE_ORDER = [
    "2048", "2048（5×5 大棋盘）", "2048（夜色主题）",
    "打地鼠", "打地鼠（快速）", "打地鼠（小心炸弹）",
    "打砖块", "打砖块（大砖块）", "打砖块（困难）",
    "翻牌配对", "翻牌配对（6×4）", "翻牌配对（限时挑战）",
    "反应速度", "反应速度（小靶子）", "反应速度（移动靶 30 秒）",
    "迷宫探险", "迷宫探险（大迷宫）", "迷宫探险（黑暗模式）",
    "贪吃蛇", "贪吃蛇（穿墙版）", "贪吃蛇（极速）",
    "跳跃小子", "跳跃小子（横版奔跑）", "跳跃小子（极速攀登）",
]


def statistics(home):
    """The play statistics file of the collection, or None while there is none."""
    found = []
    for folder, _, files in os.walk(os.path.join(home, "data", "gamebox", "collections")):
        found += [os.path.join(folder, name) for name in files if name == "play-statistics.json"]
    if not found:
        return None
    with open(found[0], encoding="utf-8") as stream:
        return json.load(stream)


def order_and_statistics(home):
    """游戏菜单 › 排序 › 标题 puts the list in pinyin order, starts no game, and the next start keeps
    it. A game played counts one start and the seconds it showed, not those it spent minimised;
    its thumbnail's tip says so."""
    program = Program(home)
    try:
        catalogue = program.shown_titles()
        check(sorted(catalogue) == sorted(TITLE_ORDER), "the sample games %r" % catalogue)
        popup = program.menu("游戏菜单")
        first = popup.getChildAtIndex(0).name
        check(first == "排序", "the game menu begins with %r" % first)
        click(one(popup, "menu item", "排序"))
        order = wait_for("排序 open", lambda: one(program.app, "menu item", "标题")
                         if len([m for m in nodes(program.app, "popup menu")
                                 if extents(m)[3] > 0]) >= 2 else None)
        click(order)
        wait_for("the list in title order", lambda: program.shown_titles() == TITLE_ORDER)
        time.sleep(SETTLE)
        check(program.list_node() is not None, "choosing an order started %r" % program.status())
    finally:
        program.quit()

    program = Program(home)
    try:
        check(program.shown_titles() == TITLE_ORDER, "after a restart: %r" % program.shown_titles())
        popup = program.menu("游戏菜单")
        click(one(popup, "menu item", "排序"))
        chosen = wait_for("排序 open", lambda: one(program.app, "menu item", "标题")
                          if len([m for m in nodes(program.app, "popup menu")
                                  if extents(m)[3] > 0]) >= 2 else None)
        check(pyatspi.STATE_CHECKED in states(chosen), "标题 is not checked after a restart")
        xdo("key", "Escape")
        xdo("key", "Escape")
        wait_for("the menus closed", lambda: program.open_popup() is None)

        # Played for a few seconds, minimised for longer, played again, back to the list.
        game = TITLE_ORDER[0]
        click(one(program.list_node(), "list item", game, into_lists=True))
        wait_for("the game playing", lambda: program.playing() == game)
        time.sleep(3)
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", " V1.0$"],
                                check=True, capture_output=True, text=True).stdout.split()[0]
        xdo("windowminimize", "--sync", window)
        time.sleep(8)
        xdo("windowactivate", "--sync", window)
        wait_for("the window back", lambda: showing(program.window))
        time.sleep(2)
        click(wait_for("返回列表", lambda: one(program.app, "push button", "返回列表")))
        wait_for("the list", lambda: program.list_node() is not None)
        kept = wait_for("the statistics file", lambda: statistics(home))
        record = kept["games"].get(game)
        check(record is not None and record["plays"] == 1, "statistics %r" % kept)
        # About five seconds on screen; the eight minimised would make it thirteen or more.
        check(4 <= record["seconds"] <= 10, "counted %r seconds" % record["seconds"])
        check(record["last"].startswith(time.strftime("%Y-%m-%d", time.gmtime())),
              "last played %r" % record["last"])

        # The tip of its thumbnail, as the pointer resting on it shows it.
        item = one(program.list_node(), "list item", game, into_lists=True)
        x, y = centre(item)
        xdo("mousemove", str(x), str(y))
        line = "玩过 1 次，共 不到 1 分，上次 %d月%d日" % (time.localtime().tm_mon,
                                                     time.localtime().tm_mday)
        tip = wait_for("the tip", lambda: [n for n in nodes(program.app, None, None)
                                           if line in (n.name or "")])
        check(tip[0].name == game + "\n" + line, "the tip says %r" % tip[0].name)
    finally:
        program.quit()


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    check(sample_title() == "开心小游戏盒", "the sample collection's title")
    failures = 0
    for case in (typing_finds_without_starting, favourites_and_recents_from_the_menus,
                 key_dialog_takes_pressed_keys, saves_dialog_and_chinese_file_dialog,
                 big_collection, order_and_statistics):
        if ONLY and case.__name__ not in ONLY:
            continue
        home = tempfile.mkdtemp(prefix="gamebox-user-")
        started = time.monotonic()
        try:
            case(home)
            print("PASS: %s (%.1f s)" % (case.__name__, time.monotonic() - started), flush=True)
        except Exception:
            failures += 1
            print("FAIL: %s" % case.__name__, flush=True)
            traceback.print_exc()
            screenshot("user-paths-failed-" + case.__name__)
            with open(os.path.join(home, "program.log"), errors="replace") as log:
                print("--- program output\n" + log.read()[-3000:])
        finally:
            shutil.rmtree(home, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
