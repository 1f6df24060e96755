import flash.display.Sprite;
import flash.text.TextField;
import flash.ui.Keyboard;

// One numbered tile. Its square is drawn around its centre so the pop after a merge scales
// from the middle of the cell; only the square scales, as Ruffle sometimes loses the text of a
// text field whose parent is being scaled.
class Tile {
  public var value:Int;
  public var col:Int;
  public var row:Int;
  public var fromCol:Int;
  public var fromRow:Int;
  // The value the tile shows once the slide ends (a merge doubles it then, not before).
  public var nextValue:Int;
  public var merged:Bool = false;
  public var dying:Bool = false;
  public var born:Int = 0;
  public var pop:Int = 0;
  public var sprite:Sprite = new Sprite();
  public var square:Sprite = new Sprite();
  public var label:TextField;

  public function new(value:Int, col:Int, row:Int) {
    this.value = value;
    this.nextValue = value;
    this.col = fromCol = col;
    this.row = fromRow = row;
    label = Game.label(20, 0xFFFFFF, true);
    sprite.addChild(square);
    sprite.addChild(label);
  }
}

class Main extends Game {
  static inline var VARIANT:String = haxe.macro.Compiler.getDefine("variant");
  // Frames a slide takes: short, so quick players never wait for the board.
  static inline var SLIDE = 4;
  static inline var POP = 6;

  var size:Int;
  var cell:Float;
  var gap:Float;
  var boardX:Float = 24;
  var boardY:Float = 38;
  var boardSize:Float = 306;
  var grid:Array<Tile>;
  var tiles:Array<Tile> = [];
  var slide:Int = 0;
  var tilesLayer:Sprite = new Sprite();
  var panel:Sprite = new Sprite();
  var note:Sprite = new Sprite();
  var noteText:TextField;
  var noteTimer:Int = 0;
  var won:Bool = false;
  var bestTile:Int = 0;
  var demoWait:Int = 0;
  var overWait:Int = 0;
  var pendingOver:Bool = false;
  var idleFrames:Int = 0;

  // Colours: page, top bar, board, empty cell, then tiles 2, 4, 8 ... 2048, and bigger.
  var page:Int;
  var topBar:Int;
  var boardColor:Int;
  var emptyColor:Int;
  var tileColors:Array<Int>;
  var darkText:Int;
  var lightText:Int;
  var darkUpTo:Int;

  static function main() {
    Game.titleFont = "_sans";
    Game.textFont = "_sans";
    Game.run(new Main());
  }

  public function new() {
    size = VARIANT == "big" ? 5 : 4;
    gap = size == 5 ? 7 : 9;
    cell = (boardSize - gap * (size + 1)) / size;
    if (VARIANT == "night") {
      page = 0x161C2C;
      topBar = 0x0E1220;
      boardColor = 0x262F4A;
      emptyColor = 0x333D5E;
      tileColors = [0x3D5A80, 0x4A77A8, 0x2EC4B6, 0x1FA38F, 0xFF9F1C, 0xFF6B35, 0xE71D36, 0xC81D77,
        0x9B5DE5, 0xF15BB5, 0xFEE440, 0xFFFFFF];
      darkText = 0x1B2233;
      lightText = 0xFFFFFF;
      darkUpTo = 0;
    } else {
      page = 0xFAF8EF;
      topBar = 0x776E65;
      boardColor = 0xBBADA0;
      emptyColor = 0xCDC1B4;
      tileColors = [0xEEE4DA, 0xEDE0C8, 0xF2B179, 0xF59563, 0xF67C5F, 0xF65E3B, 0xEDCF72, 0xEDCC61,
        0xEDC850, 0xEDC53F, 0xEDC22E, 0x3C3A32];
      darkText = 0x776E65;
      lightText = 0xF9F6F2;
      darkUpTo = 4;
    }
    super(VARIANT == "big" ? "2048（5×5 大棋盘）" : VARIANT == "night" ? "2048（夜色主题）" : "2048",
      "方向键或 W A S D 推动所有方块\n相同数字的方块相撞后合并\n拼出 2048 就赢了！");
  }

  override function reset():Void {
    if (tilesLayer.parent == null) {
      field.addChild(tilesLayer);
      field.addChild(panel);
      noteText = Game.label(20, 0xFFFFFF, true);
      note.addChild(noteText);
      note.visible = false;
      field.addChild(note);
    }
    drawBoard();
    drawPanel();
    newBoard();
    overWait = 0;
  }

  override function onStart():Void {
    newBoard();
    won = false;
    note.visible = false;
    pendingOver = false;
  }

  function newBoard():Void {
    for (t in tiles) tilesLayer.removeChild(t.sprite);
    tiles = [];
    grid = [for (i in 0...size * size) null];
    slide = 0;
    bestTile = 0;
    spawn();
    spawn();
    // The board behind the start screen shows a game under way, so it reads as 2048 at once.
    if (state == Ready) for (v in [4, 8, 16, 32, 64, 128]) spawnValue(v);
    demoWait = 20;
    drawTiles();
  }

  function drawBoard():Void {
    var g = field.graphics;
    g.clear();
    g.beginFill(page);
    g.drawRect(0, 0, Game.WIDTH, Game.HEIGHT);
    g.endFill();
    g.beginFill(topBar);
    g.drawRect(0, 0, Game.WIDTH, 26);
    g.endFill();
    g.beginFill(boardColor);
    g.drawRoundRect(boardX, boardY, boardSize, boardSize, 14, 14);
    g.endFill();
    for (r in 0...size) for (c in 0...size) {
      g.beginFill(emptyColor);
      g.drawRoundRect(boardX + gap + c * (cell + gap), boardY + gap + r * (cell + gap), cell, cell, 8, 8);
      g.endFill();
    }
  }

  function drawPanel():Void {
    while (panel.numChildren > 0) panel.removeChildAt(0);
    var left = boardX + boardSize + 18;
    var w = Game.WIDTH - left - 16;
    var g = panel.graphics;
    g.clear();
    g.beginFill(tileColors[10]);
    g.drawRoundRect(left, boardY, w, 74, 10, 10);
    g.endFill();
    var logo = Game.label(34, VARIANT == "night" ? darkText : lightText, true);
    logo.text = "2048";
    logo.x = left + (w - logo.width) / 2;
    logo.y = boardY + (74 - logo.height) / 2;
    panel.addChild(logo);
    var textColor = VARIANT == "night" ? 0xC8D0E8 : 0x776E65;
    var tips = Game.label(13, textColor, true);
    tips.text = "方向键或\nW A S D\n推动方块\n\n相同数字\n合二为一\n\n" + size + "×" + size + " 棋盘";
    tips.x = left + (w - tips.width) / 2;
    tips.y = boardY + 92;
    panel.addChild(tips);
    // Arrow pad picture, so the controls read at a glance on a thumbnail.
    var cx = left + w / 2;
    var cy = boardY + boardSize - 40;
    for (d in 0...4) {
      var ax = cx + [0, 0, -26, 26][d];
      var ay = cy + [-13, 13, 13, 13][d];
      g.beginFill(boardColor);
      g.drawRoundRect(ax - 11, ay - 11, 22, 22, 6, 6);
      g.endFill();
      g.beginFill(VARIANT == "night" ? 0xC8D0E8 : 0xFFFFFF);
      switch (d) {
        case 0:
          g.moveTo(ax, ay - 5); g.lineTo(ax + 5, ay + 3); g.lineTo(ax - 5, ay + 3);
        case 1:
          g.moveTo(ax, ay + 5); g.lineTo(ax + 5, ay - 3); g.lineTo(ax - 5, ay - 3);
        case 2:
          g.moveTo(ax - 5, ay); g.lineTo(ax + 3, ay - 5); g.lineTo(ax + 3, ay + 5);
        default:
          g.moveTo(ax + 5, ay); g.lineTo(ax - 3, ay - 5); g.lineTo(ax - 3, ay + 5);
      }
      g.endFill();
    }
  }

  function spawn():Void {
    spawnValue(Math.random() < 0.9 ? 2 : 4);
  }

  function spawnValue(value:Int):Void {
    var free = [for (i in 0...size * size) if (grid[i] == null) i];
    if (free.length == 0) return;
    var i = free[Std.random(free.length)];
    var t = new Tile(value, i % size, Std.int(i / size));
    t.born = 6;
    grid[i] = t;
    tiles.push(t);
    tilesLayer.addChild(t.sprite);
    paintTile(t);
    if (t.value > bestTile) bestTile = t.value;
  }

  function colorOf(value:Int):Int {
    var k = 0;
    var v = value;
    while (v > 2) {
      v >>= 1;
      k++;
    }
    return tileColors[k < tileColors.length ? k : tileColors.length - 1];
  }

  function paintTile(t:Tile):Void {
    var g = t.square.graphics;
    g.clear();
    g.beginFill(colorOf(t.value));
    g.drawRoundRect(-cell / 2, -cell / 2, cell, cell, 8, 8);
    g.endFill();
    var digits = Std.string(t.value).length;
    var big = cell * (digits <= 2 ? 0.5 : digits == 3 ? 0.4 : digits == 4 ? 0.32 : 0.26);
    var format = t.label.defaultTextFormat;
    format.size = Std.int(big);
    format.color = t.value <= darkUpTo ? darkText : lightText;
    if (VARIANT == "night" && t.value >= 2048) format.color = darkText;
    t.label.defaultTextFormat = format;
    t.label.text = Std.string(t.value);
    t.label.x = -t.label.width / 2;
    t.label.y = -t.label.height / 2;
  }

  function cellX(c:Float):Float {
    return boardX + gap + c * (cell + gap) + cell / 2;
  }

  function cellY(r:Float):Float {
    return boardY + gap + r * (cell + gap) + cell / 2;
  }

  // Places every sprite for the current moment of the slide and of the pops.
  function drawTiles():Void {
    var k = slide > 0 ? 1 - slide / SLIDE : 1.0;
    var e = 1 - (1 - k) * (1 - k);
    for (t in tiles) {
      t.sprite.x = cellX(t.fromCol + (t.col - t.fromCol) * e);
      t.sprite.y = cellY(t.fromRow + (t.row - t.fromRow) * e);
      var s = 1.0;
      if (t.born > 0 && slide == 0) s = 1 - t.born / 7;
      else if (t.born > 0) s = 0;
      if (t.pop > 0) s = 1 + 0.18 * Math.sin(Math.PI * t.pop / POP);
      t.square.scaleX = t.square.scaleY = s;
      t.label.visible = s > 0.5;
    }
  }

  // One step of the animations: the slide first, then the merged tiles pop and the new one grows.
  function animate():Void {
    if (slide > 0) {
      slide--;
      if (slide == 0) finishSlide();
    } else {
      for (t in tiles) {
        if (t.born > 0) t.born--;
        if (t.pop > 0) t.pop--;
      }
    }
    drawTiles();
  }

  function finishSlide():Void {
    var kept = [];
    for (t in tiles) {
      if (t.dying) {
        tilesLayer.removeChild(t.sprite);
        continue;
      }
      t.fromCol = t.col;
      t.fromRow = t.row;
      if (t.nextValue != t.value) {
        t.value = t.nextValue;
        t.pop = POP;
        paintTile(t);
        tilesLayer.addChild(t.sprite);
        if (t.value > bestTile) bestTile = t.value;
      }
      t.merged = false;
      kept.push(t);
    }
    tiles = kept;
    spawn();
    if (state == Playing) {
      if (!won && bestTile >= 2048) {
        won = true;
        Sfx.play("bonus");
        showNote("2048！你赢了\n继续挑战更大的数字", 150);
      }
      if (!canMove()) pendingOver = true;
    }
  }

  function showNote(text:String, frames:Int):Void {
    noteText.text = text;
    noteText.x = boardX + (boardSize - noteText.width) / 2;
    noteText.y = boardY + (boardSize - noteText.height) / 2;
    var g = note.graphics;
    g.clear();
    g.beginFill(0x000000, 0.55);
    g.drawRoundRect(noteText.x - 14, noteText.y - 8, noteText.width + 28, noteText.height + 16, 12, 12);
    g.endFill();
    note.visible = true;
    noteTimer = frames;
  }

  function canMove():Bool {
    for (r in 0...size) for (c in 0...size) {
      var t = grid[r * size + c];
      if (t == null) return true;
      if (c + 1 < size && grid[r * size + c + 1] != null && grid[r * size + c + 1].nextValue == t.nextValue) return true;
      if (r + 1 < size && grid[(r + 1) * size + c] != null && grid[(r + 1) * size + c].nextValue == t.nextValue) return true;
    }
    return false;
  }

  // Slides every line towards (dx, dy); returns whether anything moved. Tiles that merge both
  // travel to the meeting cell; one of them vanishes when the slide ends.
  function move(dx:Int, dy:Int):Bool {
    if (slide > 0) {
      slide = 1;
      animate();
    }
    var moved = false;
    var gained = 0;
    for (line in 0...size) {
      var cells = [];
      for (i in 0...size) {
        // Cells ordered from the edge the tiles slide towards.
        var along = (dx > 0 || dy > 0) ? size - 1 - i : i;
        cells.push(dx != 0 ? line * size + along : along * size + line);
      }
      var target = 0;
      var last:Tile = null;
      for (i in 0...size) {
        var t = grid[cells[i]];
        if (t == null) continue;
        if (last != null && !last.merged && last.value == t.value) {
          grid[cells[i]] = null;
          t.dying = true;
          t.col = last.col;
          t.row = last.row;
          last.merged = true;
          last.nextValue = last.value * 2;
          gained += last.nextValue;
          moved = true;
          tilesLayer.addChild(last.sprite);
          continue;
        }
        var dest = cells[target];
        if (dest != cells[i]) {
          grid[dest] = t;
          grid[cells[i]] = null;
          t.col = dest % size;
          t.row = Std.int(dest / size);
          moved = true;
        }
        last = t;
        target++;
      }
    }
    if (!moved) return false;
    slide = SLIDE;
    if (state == Playing) {
      if (gained > 0) {
        addScore(gained);
        Sfx.play(gained >= 128 ? "bonus" : "score", gained >= 128 ? 0.4 : 0.35);
      } else {
        Sfx.play("click", 0.2);
      }
    }
    return true;
  }

  override function onKey(keyCode:Int):Void {
    if (pendingOver) return;
    switch (keyCode) {
      case Keyboard.LEFT | 65: move(-1, 0);
      case Keyboard.RIGHT | 68: move(1, 0);
      case Keyboard.UP | 87: move(0, -1);
      case Keyboard.DOWN | 83: move(0, 1);
      default:
    }
  }

  override function update():Void {
    animate();
    if (noteTimer > 0 && --noteTimer == 0) note.visible = false;
    // The board stays on screen for a moment once it locks, so the player sees why it ended.
    if (pendingOver && slide == 0) {
      if (++overWait > 20) {
        pendingOver = false;
        overWait = 0;
        note.visible = false;
        gameOver("无法移动了");
      }
    }
  }

  // Before a round the board plays itself a little; after one, the best tile breathes.
  override function idle():Void {
    if (state == Ready) {
      animate();
      if (slide == 0 && --demoWait <= 0) {
        demoWait = 18;
        var dirs = [[-1, 0], [0, 1], [1, 0], [0, 1], [0, -1]];
        var start = Std.random(dirs.length);
        var moved = false;
        for (i in 0...dirs.length) {
          var d = dirs[(start + i) % dirs.length];
          if (move(d[0], d[1])) {
            moved = true;
            break;
          }
        }
        if (!moved || tiles.length > size * size - 3) newBoard();
      }
    } else {
      animate();
      idleFrames++;
      for (t in tiles) {
        if (t.value == bestTile) t.square.scaleX = t.square.scaleY = 1 + 0.05 * Math.sin(idleFrames * 0.15);
      }
    }
  }

  override function hudExtra():String {
    return "　　最大方块 " + bestTile;
  }
}
