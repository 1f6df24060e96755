import flash.display.CapsStyle;
import flash.display.Graphics;
import flash.display.JointStyle;
import flash.display.LineScaleMode;
import flash.display.Shape;
import flash.display.Sprite;
import flash.text.TextField;
import flash.ui.Keyboard;

class Main extends Game {
  static inline var VARIANT:String = haxe.macro.Compiler.getDefine("variant");
  static inline var TOP = 30;
  static inline var BOTTOM = 352;
  static inline var DOT = 1;
  static inline var CLOCK = 2;
  static inline var CLOCK_SECONDS = 5;
  static var DX = [1, 0, -1, 0];
  static var DY = [0, 1, 0, -1];

  var dark:Bool;
  var firstLevel:Int;
  var timeFactor:Float;
  var stepFrames:Int;

  var level:Int = 1;
  var cols:Int;
  var rows:Int;
  var cell:Float;
  var ox:Float;
  var oy:Float;
  // A wall on the east and on the south side of each cell; west and north are the neighbours'.
  var wallE:Array<Bool>;
  var wallS:Array<Bool>;
  var items:Array<Int>;
  var visited:Array<Bool>;
  var dotsLeft:Int = 0;

  var pc:Int = 0;
  var pr:Int = 0;
  var tc:Int = 0;
  var tr:Int = 0;
  var moving:Int = 0;
  var moveLen:Int = 4;
  var facing:Int = 0;
  var queued:Int = -1;
  var queuedAge:Int = 0;
  var lastDir:Int = 0;
  var timeLeft:Int = 0;
  var pause:Int = 0;
  var idleFrame:Int = 0;

  var mazeLayer:Shape = new Shape();
  var trailLayer:Shape = new Shape();
  var itemLayer:Shape = new Shape();
  var actorLayer:Shape = new Shape();
  var darkLayer:Shape = new Shape();
  var beaconLayer:Shape = new Shape();
  var note:Sprite = new Sprite();
  var noteText:TextField;

  static function main() Game.run(new Main());

  public function new() {
    dark = VARIANT == "dark";
    firstLevel = VARIANT == "big" ? 6 : 1;
    timeFactor = dark ? 1.5 : 1.0;
    stepFrames = VARIANT == "big" ? 3 : 4;
    var help = "方向键或 W A S D 在迷宫中行走\n时间用完前走到右下角的绿色出口\n黄点加分，闹钟加 " + CLOCK_SECONDS + " 秒";
    if (dark) help = "方向键或 W A S D 在漆黑的迷宫中行走\n只有身边的灯光照路，快找出口！\n黄点加分，闹钟加 " + CLOCK_SECONDS + " 秒";
    super(dark ? "迷宫探险（黑暗模式）" : VARIANT == "big" ? "迷宫探险（大迷宫）" : "迷宫探险", help);
  }

  override function reset():Void {
    if (mazeLayer.parent == null) {
      for (s in [mazeLayer, trailLayer, itemLayer, actorLayer, darkLayer, beaconLayer]) field.addChild(s);
      noteText = Game.label(22, 0xFFFFFF, true, Game.titleFont);
      note.addChild(noteText);
      note.visible = false;
      field.addChild(note);
    }
    level = firstLevel;
    newLevel();
  }

  override function onStart():Void {
    level = firstLevel;
    newLevel();
    showNote("第 " + (level - firstLevel + 1) + " 关", 30);
  }

  function newLevel():Void {
    var n = level - 1;
    cols = Std.int(Math.min(11 + 2 * n, 29));
    rows = Std.int(Math.min(Math.round(cols * 0.66), 19));
    cell = Math.floor(Math.min(472 / cols, (BOTTOM - TOP) / rows));
    ox = Math.round((Game.WIDTH - cols * cell) / 2);
    oy = Math.round(TOP + (BOTTOM - TOP - rows * cell) / 2);
    generate();
    pc = pr = tc = tr = 0;
    moving = 0;
    queued = -1;
    facing = 0;
    timeLeft = Math.round((10 + cols * rows * 0.2) * timeFactor) * 30;
    visited = [for (i in 0...cols * rows) false];
    visited[0] = true;
    drawMaze();
    trailLayer.graphics.clear();
    markVisited(0, 0, 0, 0);
    drawItems();
    drawActors();
  }

  // A depth-first maze with a few walls knocked out afterwards: the loops give choices of route,
  // which makes collecting dots against the clock a decision instead of a single corridor.
  function generate():Void {
    var n = cols * rows;
    wallE = [for (i in 0...n) true];
    wallS = [for (i in 0...n) true];
    var seen = [for (i in 0...n) false];
    var stack = [0];
    seen[0] = true;
    while (stack.length > 0) {
      var cur = stack[stack.length - 1];
      var c = cur % cols;
      var r = Std.int(cur / cols);
      var options = [];
      for (d in 0...4) {
        var nc = c + DX[d];
        var nr = r + DY[d];
        if (nc >= 0 && nc < cols && nr >= 0 && nr < rows && !seen[nr * cols + nc]) options.push(d);
      }
      if (options.length == 0) {
        stack.pop();
        continue;
      }
      var d = options[Std.random(options.length)];
      openWall(c, r, d);
      var next = (r + DY[d]) * cols + c + DX[d];
      seen[next] = true;
      stack.push(next);
    }
    for (k in 0...Std.int(n * 0.05)) {
      var c = Std.random(cols - 1);
      var r = Std.random(rows - 1);
      openWall(c, r, Std.random(2));
    }
    items = [for (i in 0...n) 0];
    dotsLeft = 0;
    for (i in 1...n - 1) {
      var exits = 0;
      for (d in 0...4) if (open(i % cols, Std.int(i / cols), d)) exits++;
      // Dead ends always hold a dot, so exploring one is never wasted.
      if (exits == 1 || Math.random() < 0.22) {
        items[i] = DOT;
        dotsLeft++;
      }
    }
    for (k in 0...2) {
      var i = 1 + Std.random(n - 2);
      if (items[i] == DOT) dotsLeft--;
      items[i] = CLOCK;
    }
  }

  function openWall(c:Int, r:Int, d:Int):Void {
    switch (d) {
      case 0: wallE[r * cols + c] = false;
      case 1: wallS[r * cols + c] = false;
      case 2: wallE[r * cols + c - 1] = false;
      default: wallS[(r - 1) * cols + c] = false;
    }
  }

  function open(c:Int, r:Int, d:Int):Bool {
    return switch (d) {
      case 0: c < cols - 1 && !wallE[r * cols + c];
      case 1: r < rows - 1 && !wallS[r * cols + c];
      case 2: c > 0 && !wallE[r * cols + c - 1];
      default: r > 0 && !wallS[(r - 1) * cols + c];
    }
  }

  function drawMaze():Void {
    var g = field.graphics;
    g.clear();
    g.beginFill(0x0B1320);
    g.drawRect(0, 0, Game.WIDTH, Game.HEIGHT);
    g.endFill();
    g.beginFill(0x060B14);
    g.drawRect(0, 0, Game.WIDTH, 26);
    g.endFill();
    var m = mazeLayer.graphics;
    m.clear();
    m.beginFill(0x18263D);
    m.drawRect(ox, oy, cols * cell, rows * cell);
    m.endFill();
    // The start cell.
    m.beginFill(0x2B3F63);
    m.drawRect(ox, oy, cell, cell);
    m.endFill();
    var w = Math.max(2, Math.round(cell / 9));
    m.lineStyle(w, 0x5BC0EB, 1, false, LineScaleMode.NORMAL, CapsStyle.ROUND, JointStyle.ROUND);
    m.drawRect(ox, oy, cols * cell, rows * cell);
    for (r in 0...rows) for (c in 0...cols) {
      var x0 = ox + c * cell;
      var y0 = oy + r * cell;
      if (c < cols - 1 && wallE[r * cols + c]) {
        m.moveTo(x0 + cell, y0);
        m.lineTo(x0 + cell, y0 + cell);
      }
      if (r < rows - 1 && wallS[r * cols + c]) {
        m.moveTo(x0, y0 + cell);
        m.lineTo(x0 + cell, y0 + cell);
      }
    }
  }

  // The way walked leaves a faint track: in a big maze that is the memory of where one was.
  function markVisited(fromC:Int, fromR:Int, c:Int, r:Int):Void {
    var g = trailLayer.graphics;
    g.lineStyle(Math.max(3, cell * 0.3), 0x2A4068, 1, false, LineScaleMode.NORMAL, CapsStyle.ROUND);
    g.moveTo(ox + (fromC + 0.5) * cell, oy + (fromR + 0.5) * cell);
    g.lineTo(ox + (c + 0.5) * cell + 0.01, oy + (r + 0.5) * cell);
    g.lineStyle();
  }

  function drawItems():Void {
    var g = itemLayer.graphics;
    g.clear();
    for (i in 0...cols * rows) {
      var cx = ox + (i % cols + 0.5) * cell;
      var cy = oy + (Std.int(i / cols) + 0.5) * cell;
      if (items[i] == DOT) {
        g.beginFill(0xFFD166);
        g.drawCircle(cx, cy, Math.max(2, cell * 0.1));
        g.endFill();
      } else if (items[i] == CLOCK) {
        var rr = cell * 0.28;
        g.beginFill(0xF1FAEE);
        g.drawCircle(cx, cy, rr);
        g.endFill();
        g.lineStyle(Math.max(1, cell / 16), 0xE63946);
        g.drawCircle(cx, cy, rr);
        g.moveTo(cx, cy);
        g.lineTo(cx, cy - rr * 0.7);
        g.moveTo(cx, cy);
        g.lineTo(cx + rr * 0.5, cy);
        g.lineStyle();
      }
    }
  }

  function playerPos():Array<Float> {
    var k = moving > 0 ? 1 - moving / moveLen : 0.0;
    return [ox + (pc + (tc - pc) * k + 0.5) * cell, oy + (pr + (tr - pr) * k + 0.5) * cell];
  }

  function drawExit(g:Graphics, glow:Float):Void {
    var ex = ox + (cols - 0.5) * cell;
    var ey = oy + (rows - 0.5) * cell;
    var half = cell * 0.38;
    g.beginFill(0x06D6A0, 0.25 + 0.2 * glow);
    g.drawCircle(ex, ey, cell * (0.55 + 0.1 * glow));
    g.endFill();
    g.beginFill(0x06D6A0);
    g.drawRoundRect(ex - half, ey - half, half * 2, half * 2, half * 0.6, half * 0.6);
    g.endFill();
    // A little flag on the exit pad.
    g.lineStyle(Math.max(1, cell / 18), 0x0B1320);
    g.moveTo(ex - half * 0.4, ey + half * 0.6);
    g.lineTo(ex - half * 0.4, ey - half * 0.6);
    g.lineStyle();
    g.beginFill(0x0B1320);
    g.moveTo(ex - half * 0.4, ey - half * 0.6);
    g.lineTo(ex + half * 0.55, ey - half * 0.3);
    g.lineTo(ex - half * 0.4, ey);
    g.endFill();
  }

  function drawActors():Void {
    var glow = 0.5 + 0.5 * Math.sin((state == Playing ? frame : idleFrame) * 0.2);
    var g = actorLayer.graphics;
    g.clear();
    if (!dark) drawExit(g, glow);
    var p = playerPos();
    var r = cell * 0.34;
    g.beginFill(0x000000, 0.3);
    g.drawCircle(p[0] + 2, p[1] + 2, r);
    g.endFill();
    g.beginFill(0xFF6B6B);
    g.drawCircle(p[0], p[1], r);
    g.endFill();
    // Eyes look the way the player last moved.
    var fx = DX[facing] * r * 0.35;
    var fy = DY[facing] * r * 0.35;
    for (side in [-1, 1]) {
      var ex = p[0] + fx + (DY[facing] != 0 ? side * r * 0.38 : 0);
      var ey = p[1] + fy + (DX[facing] != 0 ? side * r * 0.38 : 0) - (DX[facing] != 0 ? r * 0.1 : 0);
      g.beginFill(0xFFFFFF);
      g.drawCircle(ex, ey, r * 0.28);
      g.endFill();
      g.beginFill(0x1B1B2F);
      g.drawCircle(ex + DX[facing] * r * 0.1, ey + DY[facing] * r * 0.1, r * 0.14);
      g.endFill();
    }
    var d = darkLayer.graphics;
    d.clear();
    var b = beaconLayer.graphics;
    b.clear();
    if (dark) {
      // Darkness everywhere but a lamp round the player; the even-odd fill cuts the holes.
      var lamp = Math.max(cell * 2.4, 58) * (0.97 + 0.03 * glow);
      d.beginFill(0x000000);
      d.drawRect(0, 0, Game.WIDTH, Game.HEIGHT);
      d.drawCircle(p[0], p[1], lamp);
      d.endFill();
      d.beginFill(0x000000, 0.65);
      d.drawCircle(p[0], p[1], lamp);
      d.drawCircle(p[0], p[1], lamp * 0.8);
      d.endFill();
      d.beginFill(0x000000, 0.3);
      d.drawCircle(p[0], p[1], lamp * 0.8);
      d.drawCircle(p[0], p[1], lamp * 0.6);
      d.endFill();
      // The exit shines through the dark, so there is always a direction to head for.
      drawExit(b, glow);
    }
  }

  function showNote(text:String, frames:Int):Void {
    noteText.text = text;
    noteText.x = (Game.WIDTH - noteText.width) / 2;
    noteText.y = (Game.HEIGHT - noteText.height) / 2;
    var g = note.graphics;
    g.clear();
    g.beginFill(0x000000, 0.6);
    g.drawRoundRect(noteText.x - 18, noteText.y - 8, noteText.width + 36, noteText.height + 16, 14, 14);
    g.endFill();
    note.visible = true;
    pause = frames;
    field.addChild(note);
  }

  override function onKey(keyCode:Int):Void {
    var d = dirOf(keyCode);
    if (d >= 0) {
      queued = d;
      queuedAge = 0;
    }
  }

  function dirOf(keyCode:Int):Int {
    return switch (keyCode) {
      case Keyboard.RIGHT | 68: 0;
      case Keyboard.DOWN | 83: 1;
      case Keyboard.LEFT | 65: 2;
      case Keyboard.UP | 87: 3;
      default: -1;
    }
  }

  function heldDir():Int {
    // The most recently pressed direction wins when several are held.
    if (isDown(keyOf(lastDir))) return lastDir;
    for (d in 0...4) if (isDown(keyOf(d)) || isDown([68, 83, 65, 87][d])) return d;
    return -1;
  }

  function keyOf(d:Int):Int {
    return [Keyboard.RIGHT, Keyboard.DOWN, Keyboard.LEFT, Keyboard.UP][d];
  }

  override function update():Void {
    if (pause > 0) {
      if (--pause == 0) note.visible = false;
      drawActors();
      return;
    }
    timeLeft--;
    if (timeLeft <= 0) {
      timeLeft = 0;
      drawActors();
      gameOver("第 " + (level - firstLevel + 1) + " 关时间到");
      return;
    }
    if (timeLeft <= 300 && timeLeft % 30 == 0) Sfx.play("click", 0.3);
    if (queued >= 0 && ++queuedAge > 8) queued = -1;
    if (moving > 0) {
      moving--;
      if (moving == 0) arrive();
    }
    if (moving == 0 && state == Playing) {
      var d = -1;
      if (queued >= 0 && open(pc, pr, queued)) {
        d = queued;
        queued = -1;
      } else {
        var h = heldDir();
        if (h >= 0 && open(pc, pr, h)) d = h;
      }
      if (d >= 0) startMove(d);
    }
    drawActors();
  }

  function startMove(d:Int):Void {
    tc = pc + DX[d];
    tr = pr + DY[d];
    facing = d;
    lastDir = d;
    moving = moveLen = stepFrames;
  }

  function arrive():Void {
    var fromC = pc;
    var fromR = pr;
    pc = tc;
    pr = tr;
    var i = pr * cols + pc;
    if (state != Playing) return;
    if (!visited[i]) {
      visited[i] = true;
      markVisited(fromC, fromR, pc, pr);
    }
    if (items[i] == DOT) {
      items[i] = 0;
      dotsLeft--;
      addScore(10);
      Sfx.play("click", 0.35);
      if (dotsLeft == 0) {
        addScore(100);
        Sfx.play("bonus", 0.5);
      }
      drawItems();
    } else if (items[i] == CLOCK) {
      items[i] = 0;
      timeLeft += CLOCK_SECONDS * 30;
      addScore(20);
      Sfx.play("score", 0.5);
      drawItems();
    }
    if (pc == cols - 1 && pr == rows - 1) {
      var secs = Std.int(timeLeft / 30);
      var bonus = 50 * (level - firstLevel + 1) + secs * 5;
      addScore(bonus);
      Sfx.play("bonus");
      level++;
      newLevel();
      showNote("到达出口！+" + bonus + "\n第 " + (level - firstLevel + 1) + " 关", 45);
    }
  }

  // On the start screen the player wanders the maze by itself; after a round it stays put.
  override function idle():Void {
    idleFrame++;
    if (state == Ready) {
      if (moving > 0) {
        moving--;
        if (moving == 0) arrive();
      }
      if (moving == 0) {
        var options = [for (d in 0...4) if (open(pc, pr, d) && d != (facing + 2) % 4) d];
        if (options.length == 0) options = [(facing + 2) % 4];
        startMove(options[Std.random(options.length)]);
        moving = moveLen = 6;
      }
    }
    drawActors();
  }

  override function hudExtra():String {
    if (state == Ready) return "";
    var secs = Math.ceil(timeLeft / 30);
    return "　　关卡 " + (level - firstLevel + 1) + "　　时间 " + secs + "　　黄点 " + dotsLeft;
  }
}
