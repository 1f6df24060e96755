import flash.display.Graphics;
import flash.display.Shape;
import flash.display.Sprite;
import Game.GameState;

// Memory pairs: all cards lie face down; turn two at a time (click, or arrows and SPACE) and
// find the pairs with the same picture. Matches in a row earn more, and a quick finish a bonus.
// Variants: "4x4" (8 pairs), "6x4" (12 pairs), "6x5" (15 pairs against the clock).
class Main extends Game {
  static inline var SHOW_MISS = 26;
  static inline var BOARD_TOP = 30.0;

  var cols:Int;
  var rows:Int;
  var timeLimit:Int;
  var size:Float;
  var gap:Float;
  var left:Float;
  var top:Float;

  var cards:Array<Card> = [];
  var board = new Sprite();
  var cursorShape = new Shape();
  var backdrop = new Shape();
  var first:Card = null;
  var second:Card = null;
  var missWait = 0;
  var moves = 0;
  var streak = 0;
  var found = 0;
  var cursor = 0;
  var cursorShown = false;
  var hover:Card = null;
  var ticks = 0;

  static function main() {
    Game.titleFont = "楷体";
    Game.run(new Main());
  }


  public function new() {
    var variant = haxe.macro.Compiler.getDefine("variant");
    switch (variant) {
      case "6x4":
        cols = 6;
        rows = 4;
        timeLimit = 0;
      case "6x5":
        cols = 6;
        rows = 5;
        timeLimit = 150;
      default:
        cols = 4;
        rows = 4;
        timeLimit = 0;
    }
    gap = rows > 4 ? 7 : 9;
    size = Math.min(76, Math.min((464 - gap * (cols - 1)) / cols, (316 - gap * (rows - 1)) / rows));
    left = (Game.WIDTH - cols * size - (cols - 1) * gap) / 2;
    top = BOARD_TOP + (Game.HEIGHT - BOARD_TOP - rows * size - (rows - 1) * gap) / 2;
    var help = "点击卡片翻开，每次翻两张\n用最少的步数找出全部 " + Std.int(cols * rows / 2)
      + " 对\n也可以用方向键和空格键翻牌"
      + (timeLimit > 0 ? "\n限时 " + timeLimit + " 秒！" : "");
    super(timeLimit > 0 ? "翻牌配对（限时挑战）" : (cols == 4 ? "翻牌配对" : "翻牌配对（" + cols + "×" + rows + "）"), help);
    field.addChild(backdrop);
    field.addChild(board);
    field.addChild(cursorShape);
    drawBackdrop();
  }

  override function reset():Void {
    deal();
  }

  override function onStart():Void {
    deal();
  }

  // A fresh shuffled board, all face down.
  function deal():Void {
    for (card in cards) board.removeChild(card.sprite);
    var pairs = Std.int(cols * rows / 2);
    var pool = [for (i in 0...Symbols.COUNT) i];
    shuffle(pool);
    var symbols = [];
    for (i in 0...pairs) {
      symbols.push(pool[i]);
      symbols.push(pool[i]);
    }
    shuffle(symbols);
    cards = [];
    for (i in 0...symbols.length) {
      var card = new Card(symbols[i], size);
      card.sprite.x = left + (i % cols) * (size + gap) + size / 2;
      card.sprite.y = top + Std.int(i / cols) * (size + gap) + size / 2;
      board.addChild(card.sprite);
      cards.push(card);
    }
    first = null;
    second = null;
    missWait = 0;
    moves = 0;
    streak = 0;
    found = 0;
    hover = null;
    cursorShown = false;
    drawCursor();
  }

  static function shuffle<T>(list:Array<T>):Void {
    var i = list.length;
    while (i > 1) {
      var j = Std.random(i);
      i--;
      var t = list[i];
      list[i] = list[j];
      list[j] = t;
    }
  }

  override function update():Void {
    ticks++;
    for (card in cards) card.tick();
    if (missWait > 0 && --missWait == 0) hideMiss();
    if (timeLimit > 0 && frame >= timeLimit * 30) timeUp();
  }

  // Before a round some cards peek and hide again; after it the found cards wave.
  override function idle():Void {
    ticks++;
    for (card in cards) card.tick();
    if (state == Ready) {
      if (ticks % 24 == 0) {
        var card = cards[Std.random(cards.length)];
        if (!card.busy() && !card.up) card.turn(true);
      }
      for (card in cards)
        if (card.up && !card.busy() && Math.random() < 0.04) card.turn(false);
    } else {
      for (i in 0...cards.length) {
        var wave = Math.sin(ticks * 0.15 - (i % cols) * 0.6 - Std.int(i / cols) * 0.6);
        cards[i].sprite.scaleY = 1 + 0.06 * Math.max(0, wave);
      }
    }
  }

  override function onClick(px:Float, py:Float):Void {
    var card = cardAt(px, py);
    if (card != null) {
      cursor = cards.indexOf(card);
      pick(card);
    }
  }

  override function onMouseMove(px:Float, py:Float):Void {
    var card = cardAt(px, py);
    if (card == hover) return;
    if (hover != null) hover.setHover(false);
    hover = card;
    if (hover != null && state == Playing) hover.setHover(true);
  }

  override function onKey(keyCode:Int):Void {
    var col = cursor % cols;
    var row = Std.int(cursor / cols);
    switch (keyCode) {
      case 37 | 65: col = (col + cols - 1) % cols;
      case 39 | 68: col = (col + 1) % cols;
      case 38 | 87: row = (row + rows - 1) % rows;
      case 40 | 83: row = (row + 1) % rows;
      case 32 | 13:
        if (cursorShown) pick(cards[cursor]);
      default:
        return;
    }
    cursor = row * cols + col;
    cursorShown = true;
    drawCursor();
  }

  function cardAt(px:Float, py:Float):Card {
    var col = Math.floor((px - left) / (size + gap));
    var row = Math.floor((py - top) / (size + gap));
    if (col < 0 || col >= cols || row < 0 || row >= rows) return null;
    if (px - left - col * (size + gap) > size || py - top - row * (size + gap) > size) return null;
    return cards[row * cols + col];
  }

  function pick(card:Card):Void {
    if (card.up || card.matched) return;
    // A third card while a miss still shows: put the miss away at once.
    if (missWait > 0) {
      missWait = 0;
      hideMiss();
    }
    card.turn(true);
    Sfx.play("click", 0.35);
    if (first == null) {
      first = card;
      return;
    }
    second = card;
    moves++;
    if (first.symbol == second.symbol) {
      first.matched = true;
      second.matched = true;
      streak++;
      found++;
      addScore(100 + 50 * (streak - 1));
      Sfx.play(streak > 1 ? "bonus" : "score", 0.5);
      first = null;
      second = null;
      if (found * 2 == cards.length) finish();
    } else {
      streak = 0;
      missWait = SHOW_MISS;
    }
    redrawHud();
  }

  function hideMiss():Void {
    if (first != null) first.turn(false);
    if (second != null) second.turn(false);
    first = null;
    second = null;
  }

  function finish():Void {
    var seconds = Std.int(frame / 30);
    var pairs = Std.int(cards.length / 2);
    // The bonus rewards both: few extra moves and a quick hand.
    var bonus = timeLimit > 0
      ? (timeLimit - seconds) * 20
      : Std.int(Math.max(0, pairs * 12 - seconds) * 10);
    bonus += Std.int(Math.max(0, pairs * 2 - moves) * 25);
    addScore(bonus);
    gameOver("全部找到！共 " + moves + " 步");
  }

  function timeUp():Void {
    for (card in cards)
      if (!card.up) card.turn(true);
    Sfx.play("hit");
    gameOver("时间到！");
  }

  override function hudExtra():String {
    var seconds = Std.int(frame / 30);
    if (timeLimit > 0) seconds = Std.int(Math.max(0, timeLimit - seconds));
    var clock = Std.int(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") + (seconds % 60);
    return "　　步数 " + moves + "　　配对 " + found + "/" + Std.int(cards.length / 2)
      + (timeLimit > 0 ? "　　剩余 " : "　　用时 ") + clock;
  }

  function drawCursor():Void {
    var g = cursorShape.graphics;
    g.clear();
    if (!cursorShown || cards.length == 0) return;
    var cx = left + (cursor % cols) * (size + gap);
    var cy = top + Std.int(cursor / cols) * (size + gap);
    g.lineStyle(3, 0xFFE060);
    g.drawRoundRect(cx - 4, cy - 4, size + 8, size + 8, 16, 16);
  }

  function drawBackdrop():Void {
    var g = backdrop.graphics;
    g.beginFill(0x0E1A2B);
    g.drawRect(0, 0, Game.WIDTH, BOARD_TOP - 4);
    g.endFill();
    g.beginFill(0x1F4E5F);
    g.drawRect(0, BOARD_TOP - 4, Game.WIDTH, Game.HEIGHT - BOARD_TOP + 4);
    g.endFill();
    // A quiet table-cloth pattern.
    g.beginFill(0x245868);
    var row = 0;
    var py = BOARD_TOP;
    while (py < Game.HEIGHT) {
      var px = row % 2 == 0 ? 0.0 : 20.0;
      while (px < Game.WIDTH) {
        g.drawCircle(px, py, 3);
        px += 40;
      }
      py += 20;
      row++;
    }
    g.endFill();
  }
}

// One card: a sprite at its centre with a back and a face; turning squeezes it sideways and
// swaps the sides at the middle of the turn.
class Card {
  public var sprite = new Sprite();
  public var symbol:Int;
  public var up = false;
  public var matched = false;

  var back = new Shape();
  var face = new Shape();
  var glow = new Shape();
  var turning = 0;
  var size:Float;

  public function new(symbol:Int, size:Float) {
    this.symbol = symbol;
    this.size = size;
    sprite.addChild(glow);
    sprite.addChild(back);
    sprite.addChild(face);
    face.visible = false;
    drawBack(false);
    drawFace();
  }

  public function busy():Bool {
    return turning > 0;
  }

  public function turn(faceUp:Bool):Void {
    if (faceUp == up && turning == 0) return;
    up = faceUp;
    turning = FLIP_FRAMES;
  }

  static inline var FLIP_FRAMES = 8;

  public function tick():Void {
    if (turning > 0) {
      turning--;
      var half = FLIP_FRAMES / 2;
      sprite.scaleX = Math.max(0.02, Math.abs(turning - half) / half);
      if (turning < half) {
        face.visible = up;
        back.visible = !up;
      }
      if (turning == 0) sprite.scaleX = 1;
    }
    var g = glow.graphics;
    g.clear();
    if (matched && turning == 0) {
      g.beginFill(0xFFE060, 0.45);
      g.drawRoundRect(-size / 2 - 4, -size / 2 - 4, size + 8, size + 8, 18, 18);
      g.endFill();
    }
  }

  public function setHover(on:Bool):Void {
    drawBack(on);
  }

  function drawBack(lit:Bool):Void {
    var g = back.graphics;
    var h = size / 2;
    g.clear();
    g.beginFill(0x0B2233, 0.5);
    g.drawRoundRect(-h + 2, -h + 4, size, size, 14, 14);
    g.endFill();
    g.beginFill(lit ? 0x4F7BE8 : 0x3D63C9);
    g.drawRoundRect(-h, -h, size, size, 14, 14);
    g.endFill();
    g.lineStyle(2, 0xA9C1FF, 0.8);
    g.drawRoundRect(-h + 5, -h + 5, size - 10, size - 10, 10, 10);
    g.lineStyle();
    // A small emblem: a diamond with a dot.
    var e = size * 0.18;
    g.beginFill(0xA9C1FF, 0.9);
    g.moveTo(0, -e);
    g.lineTo(e, 0);
    g.lineTo(0, e);
    g.lineTo(-e, 0);
    g.lineTo(0, -e);
    g.endFill();
    g.beginFill(lit ? 0x4F7BE8 : 0x3D63C9);
    g.drawCircle(0, 0, e * 0.35);
    g.endFill();
  }

  function drawFace():Void {
    var g = face.graphics;
    var h = size / 2;
    g.beginFill(0x0B2233, 0.5);
    g.drawRoundRect(-h + 2, -h + 4, size, size, 14, 14);
    g.endFill();
    g.beginFill(0xFAF6EC);
    g.drawRoundRect(-h, -h, size, size, 14, 14);
    g.endFill();
    Symbols.draw(g, symbol, size * 0.32, 0xFAF6EC);
  }
}

// The pictures on the cards: a shape and a colour each, all different.
class Symbols {
  public static inline var COUNT = 15;

  static var SHAPES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 4, 2, 1];
  static var COLORS = [
    0xE63946, 0x457B9D, 0x2A9D8F, 0x8E5BD9, 0xF4B400, 0xF06595, 0xF77F00, 0x20B2AA,
    0x3A86FF, 0xD62828, 0x9B5DE5, 0x06A77D, 0xE63946, 0xF06595, 0xF4B400
  ];

  public static function draw(g:Graphics, symbol:Int, r:Float, paper:Int):Void {
    var color = COLORS[symbol];
    g.beginFill(color);
    switch (SHAPES[symbol]) {
      case 0:
        g.drawCircle(0, 0, r);
      case 1:
        g.drawRoundRect(-r * 0.85, -r * 0.85, r * 1.7, r * 1.7, r * 0.4, r * 0.4);
      case 2:
        polygon(g, 3, r * 1.1, -Math.PI / 2, 0.15 * r);
      case 3:
        polygon(g, 4, r * 1.05, -Math.PI / 2, 0);
      case 4:
        Paint.star(g, 0, 0, r * 1.1, r * 0.46);
      case 5:
        heart(g, r);
      case 6:
        polygon(g, 6, r, 0, 0);
      case 7:
        var t = r * 0.34;
        g.drawRect(-t, -r, t * 2, r * 2);
        g.endFill();
        g.beginFill(color);
        g.drawRect(-r, -t, r * 2, t * 2);
      case 8:
        // Crescent: a disc with a paper-coloured disc over one side.
        g.drawCircle(0, 0, r);
        g.endFill();
        g.beginFill(paper);
        g.drawCircle(r * 0.45, -r * 0.3, r * 0.8);
      case 9:
        // Ring: two circles in one fill leave the middle open.
        g.drawCircle(0, 0, r);
        g.drawCircle(0, 0, r * 0.5);
      case 10:
        for (k in 0...5) {
          var a = -Math.PI / 2 + k * Math.PI * 2 / 5;
          g.drawCircle(Math.cos(a) * r * 0.55, Math.sin(a) * r * 0.55, r * 0.42);
          g.endFill();
          g.beginFill(color);
        }
        g.endFill();
        g.beginFill(0xFFE27A);
        g.drawCircle(0, 0, r * 0.3);
      default:
        // Drop.
        g.moveTo(0, -r * 1.1);
        g.curveTo(r * 0.9, r * 0.1, r * 0.7, r * 0.45);
        g.curveTo(0, r * 1.35, -r * 0.7, r * 0.45);
        g.curveTo(-r * 0.9, r * 0.1, 0, -r * 1.1);
    }
    g.endFill();
    if (symbol >= 12) {
      // The repeated shapes carry a white dot so that they differ by more than colour alone.
      g.beginFill(0xFFFFFF);
      g.drawCircle(0, 0, r * 0.22);
      g.endFill();
    }
  }

  static function polygon(g:Graphics, sides:Int, r:Float, start:Float, dy:Float):Void {
    for (k in 0...sides + 1) {
      var a = start + k * Math.PI * 2 / sides;
      if (k == 0) g.moveTo(Math.cos(a) * r, Math.sin(a) * r + dy);
      else g.lineTo(Math.cos(a) * r, Math.sin(a) * r + dy);
    }
  }


  static function heart(g:Graphics, r:Float):Void {
    g.moveTo(0, r * 0.95);
    g.curveTo(-r * 1.2, r * 0.05, -r * 0.95, -r * 0.45);
    g.curveTo(-r * 0.6, -r * 1.05, 0, -r * 0.5);
    g.curveTo(r * 0.6, -r * 1.05, r * 0.95, -r * 0.45);
    g.curveTo(r * 1.2, r * 0.05, 0, r * 0.95);
  }
}
