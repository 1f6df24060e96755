import flash.display.Shape;
import Game.GameState;

// Snake on a grid: the snake moves one cell per step, turns with the arrow keys (or WASD) and
// grows when it eats an apple; every fifth apple brings a star worth more while it lasts.
// Variants: "classic" (walls end the game), "fast" (quicker from the start, more points per
// apple), "wrap" (the edges wrap around, but stone blocks stand in the field).
class Main extends Game {
  static inline var CELL = 16;
  static inline var COLS = 28;
  static inline var ROWS = 19;
  static inline var LEFT = 16;
  static inline var TOP = 36;
  static inline var STAR_FRAMES = 180;

  static var DX = [1, 0, -1, 0];
  static var DY = [0, 1, 0, -1];

  var variant:String;
  var wraps:Bool;
  var startSpeed:Float;
  var topSpeed:Float;
  var applePoints:Int;
  var theme:Theme;

  var board = new Shape();
  var layer = new Shape();
  var stones:Array<Bool> = [];

  // The snake's cells as indices (row * COLS + column), head first.
  var body:Array<Int> = [];
  var heading = 0;
  var turns:Array<Int> = [];
  var growth = 0;
  var apple = -1;
  var star = -1;
  var starLeft = 0;
  var apples = 0;
  var travel = 0.0;
  var crashAt = -1;
  var ticks = 0;
  var sparks:Array<Spark> = [];

  static function main() Game.run(new Main());


  public function new() {
    variant = haxe.macro.Compiler.getDefine("variant");
    if (variant == null) variant = "classic";
    wraps = variant == "wrap";
    switch (variant) {
      case "fast":
        startSpeed = 11;
        topSpeed = 18;
        applePoints = 15;
        theme = new Theme(0x2A1A14, 0x30201A, 0xFF9A3C, 0xFFD166, 0x7A3B1F);
      case "wrap":
        startSpeed = 8;
        topSpeed = 14;
        applePoints = 10;
        theme = new Theme(0x1E1A33, 0x241F3D, 0x46D8E0, 0xB8F7FF, 0x6A5F9E);
      default:
        startSpeed = 7;
        topSpeed = 13;
        applePoints = 10;
        theme = new Theme(0x16302A, 0x1A3830, 0x6BD66B, 0xC8FF8A, 0x3E6E5E);
    }
    var help = wraps
      ? "方向键或 W A S D 控制小蛇转向\n吃苹果会变长，场地四边可以穿过去\n但别撞到石块和自己的身体"
      : "方向键或 W A S D 控制小蛇转向\n吃苹果会变长，星星分数更高\n别撞到围墙和自己的身体";
    var title = switch (variant) {
      case "fast": "贪吃蛇（极速）";
      case "wrap": "贪吃蛇（穿墙版）";
      default: "贪吃蛇";
    }
    super(title, help);
    field.addChild(board);
    field.addChild(layer);
  }

  override function reset():Void {
    buildStones();
    drawBoard();
    newSnake();
    crashAt = -1;
    drawLayer();
  }

  override function onStart():Void {
    newSnake();
    crashAt = -1;
    apples = 0;
    sparks = [];
    drawLayer();
  }

  function newSnake():Void {
    var row = Std.int(ROWS / 2);
    body = [for (i in 0...4) row * COLS + 7 - i];
    heading = 0;
    turns = [];
    growth = 0;
    star = -1;
    travel = 0;
    placeApple();
  }

  function buildStones():Void {
    stones = [for (i in 0...COLS * ROWS) false];
    if (!wraps) return;
    // Four bars, mirrored, that leave the starting row and the middle free.
    for (row in [4, ROWS - 5])
      for (col in 5...12) {
        stones[row * COLS + col] = true;
        stones[row * COLS + (COLS - 1 - col)] = true;
      }
  }

  function speed():Float {
    return Math.min(topSpeed, startSpeed + apples * 0.25);
  }

  override function update():Void {
    ticks++;
    travel += speed() / 30;
    while (travel >= 1 && state == Playing) {
      travel -= 1;
      step(false);
    }
    if (star >= 0 && --starLeft <= 0) star = -1;
    drawLayer();
  }

  // A little life on the start screen: the snake steers itself. After a crash the head blinks.
  override function idle():Void {
    ticks++;
    if (state == Ready) {
      travel += 8 / 30;
      while (travel >= 1) {
        travel -= 1;
        autoSteer();
        step(true);
      }
    }
    drawLayer();
  }

  override function onKey(keyCode:Int):Void {
    var wanted = switch (keyCode) {
      case 39 | 68: 0;
      case 40 | 83: 1;
      case 37 | 65: 2;
      case 38 | 87: 3;
      default: -1;
    }
    if (wanted < 0) return;
    // Turns are queued so that two quick presses between steps both count.
    var last = turns.length > 0 ? turns[turns.length - 1] : heading;
    if (wanted == last || wanted == (last + 2) % 4 || turns.length >= 3) return;
    turns.push(wanted);
  }

  function next(cell:Int, dir:Int):Int {
    var col = cell % COLS + DX[dir];
    var row = Std.int(cell / COLS) + DY[dir];
    if (wraps) {
      col = (col + COLS) % COLS;
      row = (row + ROWS) % ROWS;
    } else if (col < 0 || col >= COLS || row < 0 || row >= ROWS) {
      return -1;
    }
    return row * COLS + col;
  }

  // Whether the head may enter cell on the next step (the tail moves away unless growing).
  function free(cell:Int):Bool {
    if (cell < 0 || stones[cell]) return false;
    var last = growth > 0 ? body.length : body.length - 1;
    for (i in 0...last)
      if (body[i] == cell) return false;
    return true;
  }

  function step(demo:Bool):Void {
    if (turns.length > 0) heading = turns.shift();
    var cell = next(body[0], heading);
    if (!free(cell)) {
      if (demo) {
        newSnake();
        return;
      }
      crashAt = body[0];
      Sfx.play("hit");
      var bitten = cell >= 0 && !stones[cell];
      gameOver(bitten ? "咬到自己了！" : cell < 0 ? "撞墙了！" : "撞到石块了！");
      return;
    }
    body.unshift(cell);
    if (growth > 0) growth--;
    else body.pop();
    if (cell == apple) {
      growth += 2;
      if (demo) {
        if (body.length > 14) growth = 0;
      } else {
        apples++;
        addScore(applePoints);
        Sfx.play("score", 0.5);
        addSpark(cell, theme.apple);
        if (apples % 5 == 0) placeStar();
      }
      placeApple();
    } else if (cell == star && !demo) {
      var points = 30 + Std.int(starLeft / 6);
      addScore(points);
      growth += 1;
      Sfx.play("bonus", 0.5);
      addSpark(cell, 0xFFE060);
      star = -1;
    }
  }

  // The start screen's snake: go for the apple when safe, otherwise any safe way.
  function autoSteer():Void {
    var best = -1;
    var bestDistance = 1e9;
    for (dir in 0...4) {
      if (dir == (heading + 2) % 4) continue;
      var cell = next(body[0], dir);
      if (!free(cell)) continue;
      var dc = Math.abs(cell % COLS - apple % COLS);
      var dr = Math.abs(Std.int(cell / COLS) - Std.int(apple / COLS));
      var distance = dc + dr + Math.random() * 0.5;
      if (distance < bestDistance) {
        bestDistance = distance;
        best = dir;
      }
    }
    if (best >= 0) heading = best;
  }

  function randomFreeCell():Int {
    var taken = stones.copy();
    for (cell in body) taken[cell] = true;
    if (apple >= 0) taken[apple] = true;
    if (star >= 0) taken[star] = true;
    var open = [for (i in 0...taken.length) if (!taken[i]) i];
    return open.length == 0 ? -1 : open[Std.random(open.length)];
  }

  function placeApple():Void {
    apple = -1;
    apple = randomFreeCell();
  }

  function placeStar():Void {
    star = -1;
    star = randomFreeCell();
    starLeft = STAR_FRAMES;
  }

  function addSpark(cell:Int, color:Int):Void {
    sparks.push(new Spark(cellX(cell) + CELL / 2, cellY(cell) + CELL / 2, color));
  }

  static inline function cellX(cell:Int):Float {
    return LEFT + (cell % COLS) * CELL;
  }

  static inline function cellY(cell:Int):Float {
    return TOP + Std.int(cell / COLS) * CELL;
  }

  override function hudExtra():String {
    return "　　长度 " + body.length;
  }

  function drawBoard():Void {
    var g = board.graphics;
    g.clear();
    g.beginFill(0x0B1118);
    g.drawRect(0, 0, Game.WIDTH, TOP - 6);
    g.endFill();
    var w = COLS * CELL;
    var h = ROWS * CELL;
    if (wraps) {
      // Open edges: a dashed frame says the field goes on at the other side.
      g.lineStyle(2, theme.edge);
      var i = 0.0;
      while (i < w) {
        g.moveTo(LEFT + i, TOP - 3);
        g.lineTo(LEFT + Math.min(w, i + 8), TOP - 3);
        g.moveTo(LEFT + i, TOP + h + 3);
        g.lineTo(LEFT + Math.min(w, i + 8), TOP + h + 3);
        i += 16;
      }
      i = 0;
      while (i < h) {
        g.moveTo(LEFT - 3, TOP + i);
        g.lineTo(LEFT - 3, TOP + Math.min(h, i + 8));
        g.moveTo(LEFT + w + 3, TOP + i);
        g.lineTo(LEFT + w + 3, TOP + Math.min(h, i + 8));
        i += 16;
      }
      g.lineStyle();
    } else {
      g.beginFill(theme.edge);
      g.drawRoundRect(LEFT - 6, TOP - 6, w + 12, h + 12, 10, 10);
      g.endFill();
    }
    for (row in 0...ROWS)
      for (col in 0...COLS) {
        g.beginFill((row + col) % 2 == 0 ? theme.light : theme.dark);
        g.drawRect(LEFT + col * CELL, TOP + row * CELL, CELL, CELL);
        g.endFill();
      }
    for (cell in 0...stones.length)
      if (stones[cell]) {
        var px = cellX(cell);
        var py = cellY(cell);
        g.beginFill(0x8C8AA0);
        g.drawRoundRect(px + 1, py + 1, CELL - 2, CELL - 2, 5, 5);
        g.endFill();
        g.beginFill(0xB4B2C8);
        g.drawRoundRect(px + 3, py + 2, CELL - 8, 4, 3, 3);
        g.endFill();
      }
  }

  function drawLayer():Void {
    var g = layer.graphics;
    g.clear();
    drawApple(g);
    if (star >= 0 && (starLeft > 45 || Std.int(starLeft / 4) % 2 == 0)) {
      drawStar(g, cellX(star) + CELL / 2, cellY(star) + CELL / 2, 8, 3.6, 0xFFD23C);
    }
    drawSnake(g);
    var i = sparks.length;
    while (i-- > 0) {
      var s = sparks[i];
      s.age++;
      if (s.age > 12) {
        sparks.splice(i, 1);
        continue;
      }
      g.lineStyle(2, s.color, 1 - s.age / 12);
      g.drawCircle(s.px, s.py, 6 + s.age * 1.6);
      g.lineStyle();
    }
  }

  function drawApple(g:flash.display.Graphics):Void {
    if (apple < 0) return;
    var cx = cellX(apple) + CELL / 2;
    var cy = cellY(apple) + CELL / 2 + 1;
    var pulse = 1 + 0.08 * Math.sin(ticks * 0.25);
    g.beginFill(theme.apple);
    g.drawCircle(cx, cy, 6 * pulse);
    g.endFill();
    g.beginFill(0xFFFFFF, 0.5);
    g.drawCircle(cx - 2, cy - 2, 1.6);
    g.endFill();
    g.lineStyle(1.5, 0x6B3E1E);
    g.moveTo(cx, cy - 5);
    g.lineTo(cx + 1, cy - 8);
    g.lineStyle();
    g.beginFill(0x4CC24C);
    g.drawEllipse(cx + 1, cy - 9, 5, 3);
    g.endFill();
  }

  function drawSnake(g:flash.display.Graphics):Void {
    var n = body.length;
    var i = n;
    // Tail first so the head is drawn on top.
    while (i-- > 0) {
      var cell = body[i];
      var px = cellX(cell);
      var py = cellY(cell);
      var color = Paint.mix(theme.head, theme.body, n > 1 ? i / (n - 1) : 0);
      if (i == 0 && crashAt >= 0 && Std.int(ticks / 6) % 2 == 0) color = 0xFF4040;
      if (i + 1 < n) {
        // Bridge to the next segment, unless it lies across a wrapped edge. A fill of its own:
        // overlapping shapes inside one fill would cut holes into each other.
        var other = body[i + 1];
        var dc = other % COLS - cell % COLS;
        var dr = Std.int(other / COLS) - Std.int(cell / COLS);
        if (Math.abs(dc) + Math.abs(dr) == 1) {
          g.beginFill(color);
          g.drawRect(px + 2 + dc * CELL / 2, py + 2 + dr * CELL / 2, CELL - 4, CELL - 4);
          g.endFill();
        }
      }
      g.beginFill(color);
      g.drawRoundRect(px + 1, py + 1, CELL - 2, CELL - 2, 8, 8);
      g.endFill();
    }
    if (n == 0) return;
    var hx = cellX(body[0]) + CELL / 2;
    var hy = cellY(body[0]) + CELL / 2;
    var fx = DX[heading];
    var fy = DY[heading];
    for (side in [-1, 1]) {
      var ex = hx + fx * 2 - fy * side * 3.5;
      var ey = hy + fy * 2 + fx * side * 3.5;
      g.beginFill(0xFFFFFF);
      g.drawCircle(ex, ey, 2.6);
      g.endFill();
      g.beginFill(0x101010);
      g.drawCircle(ex + fx * 0.9, ey + fy * 0.9, 1.3);
      g.endFill();
    }
  }

  public static function drawStar(g:flash.display.Graphics, cx:Float, cy:Float, outer:Float,
      inner:Float, color:Int):Void {
    g.beginFill(color);
    g.lineStyle(1, 0xFFF6C0);
    for (k in 0...11) {
      var r = k % 2 == 0 ? outer : inner;
      var a = -Math.PI / 2 + k * Math.PI / 5;
      if (k == 0) g.moveTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
      else g.lineTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
    }
    g.endFill();
    g.lineStyle();
  }

}

class Theme {
  public var dark:Int;
  public var light:Int;
  public var head:Int;
  public var body:Int;
  public var edge:Int;
  public var apple:Int = 0xFF4D4D;

  public function new(dark:Int, light:Int, body:Int, head:Int, edge:Int) {
    this.dark = dark;
    this.light = light;
    this.body = body;
    this.head = head;
    this.edge = edge;
  }
}

class Spark {
  public var px:Float;
  public var py:Float;
  public var color:Int;
  public var age = 0;

  public function new(px:Float, py:Float, color:Int) {
    this.px = px;
    this.py = py;
    this.color = color;
  }
}
