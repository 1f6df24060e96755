import flash.display.Graphics;
import flash.display.Shape;
import flash.display.Sprite;
import flash.text.TextField;
import Game.GameState;

// Whack-a-mole: moles pop out of the holes for a moment; hit them (click, or the letter keys laid
// out like the holes) before they duck. Sixty seconds a round; a swing at nothing costs points,
// golden moles are worth more, and they come quicker as the clock runs down.
// Variants: "classic" (3x3 holes), "fast" (4x3 holes, quick moles), "bombs" (some heads are
// bombs: hitting one costs points and five seconds).
class Main extends Game {
  static inline var ROUND_FRAMES = 1800;
  static inline var HIT_POINTS = 10;
  static inline var GOLD_POINTS = 30;
  static inline var MISS_POINTS = 5;
  static inline var BOMB_POINTS = 30;
  static inline var BOMB_FRAMES = 150;

  // Keys for the holes, row by row, as they lie on the keyboard.
  static var KEY_ROWS = [[81, 87, 69, 82], [65, 83, 68, 70], [90, 88, 67, 86]];

  var cols:Int;
  var upFrames:Array<Int>;
  var spawnFrames:Array<Int>;
  var maxUp:Array<Int>;
  var bombChance:Float;

  var holes:Array<Hole> = [];
  var ground = new Shape();
  var hammer = new Sprite();
  var hammerFrames = 0;
  var popups:Array<Popup> = [];
  var timeLeft = ROUND_FRAMES;
  var spawnWait = 0;
  var hits = 0;
  var shake = 0;
  var ticks = 0;

  static function main() {
    Game.titleFont = "微软雅黑";
    Game.textFont = "微软雅黑";
    Game.run(new Main());
  }


  public function new() {
    var variant = haxe.macro.Compiler.getDefine("variant");
    // Each pair is (at the start of a round, at its end): the game speeds up as time runs.
    switch (variant) {
      case "fast":
        cols = 4;
        upFrames = [24, 16];
        spawnFrames = [18, 8];
        maxUp = [3, 4];
        bombChance = 0;
      case "bombs":
        cols = 3;
        upFrames = [36, 22];
        spawnFrames = [24, 12];
        maxUp = [2, 4];
        bombChance = 0.28;
      default:
        cols = 3;
        upFrames = [38, 22];
        spawnFrames = [28, 14];
        maxUp = [2, 3];
        bombChance = 0;
    }
    var keys = cols == 4 ? "Q W E R / A S D F / Z X C V" : "Q W E / A S D / Z X C";
    var help = "地鼠探出头时用鼠标点击它\n也可以用键盘 " + keys + "\n"
      + (bombChance > 0 ? "千万别打炸弹：扣分又扣时间！" : "金色地鼠分数更高")
      + "\n打空会扣分，每局 60 秒";
    var title = switch (variant) {
      case "fast": "打地鼠（快速）";
      case "bombs": "打地鼠（小心炸弹）";
      default: "打地鼠";
    }
    super(title, help);
    field.addChild(ground);
    drawGround();
    var xs = cols == 4 ? [84.0, 188, 292, 396] : [120.0, 240, 360];
    var ys = [128.0, 220, 312];
    for (row in 0...3)
      for (col in 0...cols) {
        var hole = new Hole(xs[col], ys[row]);
        holes.push(hole);
        field.addChild(hole.sprite);
      }
    drawHammer();
    hammer.visible = false;
    field.addChild(hammer);
  }

  override function reset():Void {
    clearRound();
  }

  override function onStart():Void {
    clearRound();
    spawnWait = 15;
  }

  function clearRound():Void {
    for (hole in holes) hole.clear();
    for (p in popups) field.removeChild(p.text);
    popups = [];
    timeLeft = ROUND_FRAMES;
    hits = 0;
    shake = 0;
    field.x = 0;
    field.y = 0;
    hammer.visible = false;
  }

  // How far the round has gone, 0 to 1: the speeds blend from their start to their end values.
  function progress():Float {
    return Math.min(1, Math.max(0, 1 - timeLeft / ROUND_FRAMES));
  }

  function blend(pair:Array<Int>):Int {
    return Math.round(pair[0] + (pair[1] - pair[0]) * progress());
  }

  override function update():Void {
    ticks++;
    timeLeft--;
    if (timeLeft <= 150 && timeLeft > 0 && timeLeft % 30 == 0) Sfx.play("click", 0.3);
    spawnMoles(false);
    animate();
    if (timeLeft <= 0) {
      timeLeft = 0;
      gameOver("时间到！打中 " + hits + " 只");
    }
  }

  // Moles keep popping up on the start and game-over screens, just for show.
  override function idle():Void {
    ticks++;
    if (state == Ready) spawnMoles(true);
    animate();
  }

  function spawnMoles(demo:Bool):Void {
    if (--spawnWait > 0) return;
    spawnWait = demo ? 25 : blend(spawnFrames) + Std.random(8);
    var busy = 0;
    for (hole in holes)
      if (hole.kind != Hole.EMPTY) busy++;
    if (busy >= (demo ? 2 : blend(maxUp))) return;
    var free = [for (hole in holes) if (hole.kind == Hole.EMPTY) hole];
    if (free.length == 0) return;
    var hole = free[Std.random(free.length)];
    var roll = Math.random();
    var kind = roll < bombChance ? Hole.BOMB : (roll < bombChance + 0.08 ? Hole.GOLD : Hole.MOLE);
    var stay = demo ? 40 : blend(upFrames);
    if (kind == Hole.GOLD) stay = Std.int(stay * 0.75);
    if (kind == Hole.BOMB) stay = Std.int(stay * 1.3);
    hole.pop(kind, stay);
  }

  function animate():Void {
    for (hole in holes) hole.tick();
    var i = popups.length;
    while (i-- > 0) {
      var p = popups[i];
      p.age++;
      p.text.y -= 1.2;
      p.text.alpha = Math.min(1, (30 - p.age) / 10);
      if (p.age >= 30) {
        field.removeChild(p.text);
        popups.splice(i, 1);
      }
    }
    if (hammerFrames > 0) {
      hammerFrames--;
      hammer.rotation = hammerFrames > 4 ? (hammerFrames - 4) * 15 : 0;
      if (hammerFrames == 0) hammer.visible = false;
    }
    if (shake > 0) {
      shake--;
      field.x = shake > 0 ? (Math.random() - 0.5) * shake * 1.5 : 0;
      field.y = shake > 0 ? (Math.random() - 0.5) * shake * 1.5 : 0;
    }
  }

  override function onClick(px:Float, py:Float):Void {
    swing(px, py);
    for (hole in holes)
      if (hole.covers(px, py) && hole.hittable()) {
        whack(hole);
        return;
      }
    miss(px, py);
  }

  override function onKey(keyCode:Int):Void {
    var index = -1;
    for (row in 0...3)
      for (col in 0...cols)
        if (KEY_ROWS[row][col] == keyCode) index = row * cols + col;
    // On the 3x3 field the digit keys work as well, 1 at the top left.
    if (index < 0 && cols == 3 && keyCode >= 49 && keyCode <= 57) index = keyCode - 49;
    if (index < 0) return;
    var hole = holes[index];
    swing(hole.px, hole.py - 30);
    if (hole.hittable()) whack(hole);
    else miss(hole.px, hole.py - 20);
  }

  function whack(hole:Hole):Void {
    switch (hole.kind) {
      case Hole.BOMB:
        addScore(-Std.int(Math.min(score, BOMB_POINTS)));
        timeLeft = Std.int(Math.max(1, timeLeft - BOMB_FRAMES));
        shake = 12;
        Sfx.play("over", 0.6);
        popup(hole.px, hole.py - 70, "-" + BOMB_POINTS + "  -5 秒", 0xFF5050);
      case Hole.GOLD:
        hits++;
        addScore(GOLD_POINTS);
        Sfx.play("bonus", 0.5);
        popup(hole.px, hole.py - 70, "+" + GOLD_POINTS, 0xFFE060);
      default:
        hits++;
        addScore(HIT_POINTS);
        Sfx.play("hit", 0.5);
        popup(hole.px, hole.py - 70, "+" + HIT_POINTS, 0xFFFFFF);
    }
    hole.whack();
  }

  function miss(px:Float, py:Float):Void {
    var lost = Std.int(Math.min(score, MISS_POINTS));
    addScore(-lost);
    Sfx.play("click", 0.25);
    popup(px, py - 10, "打空了", 0xFFB0B0);
  }

  function swing(px:Float, py:Float):Void {
    hammer.x = px + 50;
    hammer.y = py - 20;
    hammer.rotation = 60;
    hammer.visible = true;
    hammerFrames = 8;
    field.addChild(hammer);
  }

  function popup(px:Float, py:Float, text:String, color:Int):Void {
    var label = Game.label(18, color, true);
    label.text = text;
    label.x = px - label.width / 2;
    label.y = py;
    field.addChild(label);
    popups.push(new Popup(label));
  }

  override function hudExtra():String {
    return "　　时间 " + Math.ceil(timeLeft / 30) + "　　打中 " + hits;
  }

  function drawGround():Void {
    var g = ground.graphics;
    g.beginFill(0x14261A);
    g.drawRect(-20, -20, Game.WIDTH + 40, 50);
    g.endFill();
    // Bands of grass, lighter towards the front.
    var bands = [0x5FAE4E, 0x66B553, 0x6DBC58, 0x74C35D];
    for (i in 0...bands.length) {
      g.beginFill(bands[i]);
      g.drawRect(-20, 30 + i * 85, Game.WIDTH + 40, 90);
      g.endFill();
    }
    g.beginFill(0x4E9A40);
    g.drawRect(-20, 28, Game.WIDTH + 40, 4);
    g.endFill();
    // Tufts and flowers, placed the same every time.
    var seed = 7;
    for (i in 0...40) {
      seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
      var tx = seed % Game.WIDTH;
      seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
      var ty = 40 + seed % (Game.HEIGHT - 40);
      g.lineStyle(2, 0x3F8A34);
      g.moveTo(tx - 4, ty);
      g.lineTo(tx - 6, ty - 7);
      g.moveTo(tx, ty);
      g.lineTo(tx, ty - 9);
      g.moveTo(tx + 4, ty);
      g.lineTo(tx + 6, ty - 7);
      g.lineStyle();
      if (i % 5 == 0) {
        g.beginFill(i % 10 == 0 ? 0xFFF4A8 : 0xFFB3C6);
        g.drawCircle(tx + 8, ty - 4, 3);
        g.endFill();
      }
    }
  }

  function drawHammer():Void {
    // The sprite's origin is the hand; at rotation 0 the head's face rests 50 px to the left and
    // 20 px below it, and a positive rotation lifts the head.
    var g = hammer.graphics;
    g.beginFill(0x9C6B3C);
    g.drawRoundRect(-44, -4, 46, 8, 4, 4);
    g.endFill();
    g.beginFill(0xC0392B);
    g.drawRoundRect(-62, -22, 22, 42, 8, 8);
    g.endFill();
    g.beginFill(0xE74C3C);
    g.drawRoundRect(-59, -19, 7, 36, 5, 5);
    g.endFill();
    g.beginFill(0x7F241B);
    g.drawRoundRect(-62, 14, 22, 6, 4, 4);
    g.endFill();
  }
}

// One hole with whatever pops out of it. The creature is masked so that it shows above the
// ground and inside the opening only.
class Hole {
  public static inline var EMPTY = 0;
  public static inline var MOLE = 1;
  public static inline var GOLD = 2;
  public static inline var BOMB = 3;
  static inline var RISE = 5;
  static inline var DEPTH = 62.0;

  public var sprite = new Sprite();
  public var px:Float;
  public var py:Float;
  public var kind = EMPTY;

  var creature = new Shape();
  var cover = new Shape();
  var phase = 0; // 0 rising, 1 up, 2 going down, 3 hit
  var timer = 0;
  var lift = 0.0;
  var age = 0;

  public function new(px:Float, py:Float) {
    this.px = px;
    this.py = py;
    sprite.x = px;
    sprite.y = py;
    var back = new Shape();
    var g = back.graphics;
    g.beginFill(0x7A5230);
    g.drawEllipse(-54, -20, 108, 40);
    g.endFill();
    g.beginFill(0x946A40);
    g.drawEllipse(-50, -18, 100, 30);
    g.endFill();
    g.beginFill(0x2B1A10);
    g.drawEllipse(-42, -13, 84, 26);
    g.endFill();
    g.beginFill(0x1A0F08);
    g.drawEllipse(-36, -9, 72, 16);
    g.endFill();
    sprite.addChild(back);
    sprite.addChild(creature);
    var m = cover.graphics;
    m.beginFill(0x000000);
    m.drawRect(-60, -110, 120, 110);
    m.endFill();
    m.beginFill(0x000000);
    m.drawEllipse(-42, -13, 84, 26);
    m.endFill();
    sprite.addChild(cover);
    creature.mask = cover;
    creature.y = DEPTH;
  }

  public function clear():Void {
    kind = EMPTY;
    lift = 0;
    creature.graphics.clear();
    creature.y = DEPTH;
  }

  public function pop(what:Int, stay:Int):Void {
    kind = what;
    phase = 0;
    timer = stay;
    age = 0;
    draw(false);
  }

  public function hittable():Bool {
    return kind != EMPTY && phase != 3 && lift > 0.35;
  }

  // The click area: the opening and the space the creature fills above it.
  public function covers(cx:Float, cy:Float):Bool {
    return Math.abs(cx - px) <= 46 && cy >= py - 72 && cy <= py + 18;
  }

  public function whack():Void {
    phase = 3;
    timer = 14;
    draw(true);
  }

  public function tick():Void {
    if (kind == EMPTY) return;
    age++;
    switch (phase) {
      case 0:
        lift = Math.min(1, lift + 1 / RISE);
        if (lift >= 1) phase = 1;
      case 1:
        if (--timer <= 0) phase = 2;
      case 2:
        lift -= 1 / RISE;
      default:
        // Hit: a short daze, then down quickly.
        if (--timer <= 0) lift -= 1.6 / RISE;
    }
    if (lift <= 0 && (phase == 2 || phase == 3)) {
      clear();
      return;
    }
    creature.y = DEPTH * (1 - lift);
    if (kind == BOMB && phase != 3 && age % 4 == 0) draw(false);
  }

  function draw(hit:Bool):Void {
    var g = creature.graphics;
    g.clear();
    if (kind == BOMB) drawBomb(g, hit);
    else drawMole(g, hit, kind == GOLD);
  }

  function drawMole(g:Graphics, hit:Bool, gold:Bool):Void {
    var fur = gold ? 0xE6B422 : 0x8B5A2B;
    var belly = gold ? 0xFFE48A : 0xC89B6D;
    g.beginFill(fur);
    g.drawEllipse(-25, -52, 50, 76);
    g.endFill();
    g.beginFill(belly);
    g.drawEllipse(-15, -22, 30, 40);
    g.endFill();
    // Paws resting on the rim.
    g.beginFill(0xF2B8A0);
    g.drawEllipse(-24, -8, 14, 9);
    g.endFill();
    g.beginFill(0xF2B8A0);
    g.drawEllipse(10, -8, 14, 9);
    g.endFill();
    g.beginFill(0xE8C39E);
    g.drawEllipse(-12, -33, 24, 15);
    g.endFill();
    g.beginFill(0xFF7A9A);
    g.drawCircle(0, -32, 4.5);
    g.endFill();
    g.beginFill(0xFFFFFF);
    g.drawRect(-3, -25.5, 6, 5);
    g.endFill();
    if (hit) {
      g.lineStyle(2.5, 0x1A1A1A);
      for (side in [-1, 1]) {
        var ex = side * 9;
        g.moveTo(ex - 3.5, -44.5);
        g.lineTo(ex + 3.5, -37.5);
        g.moveTo(ex + 3.5, -44.5);
        g.lineTo(ex - 3.5, -37.5);
      }
      g.lineStyle();
      // Stars round the head.
      for (k in 0...3) {
        var a = k * Math.PI * 2 / 3;
        g.beginFill(0xFFE060);
        Paint.star(g, Math.cos(a) * 22, -62 + Math.sin(a) * 6, 5, 2.2);
        g.endFill();
      }
    } else {
      for (side in [-1, 1]) {
        g.beginFill(0x1A1A1A);
        g.drawCircle(side * 9, -41, 3.6);
        g.endFill();
        g.beginFill(0xFFFFFF);
        g.drawCircle(side * 9 + 1.2, -42.2, 1.2);
        g.endFill();
      }
      if (gold) {
        // A little crown.
        g.beginFill(0xFFF1A0);
        g.lineStyle(1, 0xB8860B);
        g.moveTo(-11, -50);
        g.lineTo(-11, -62);
        g.lineTo(-5, -55);
        g.lineTo(0, -64);
        g.lineTo(5, -55);
        g.lineTo(11, -62);
        g.lineTo(11, -50);
        g.lineTo(-11, -50);
        g.endFill();
        g.lineStyle();
      }
    }
  }

  function drawBomb(g:Graphics, hit:Bool):Void {
    if (hit) {
      // The blast.
      g.beginFill(0xFF8C1A);
      Paint.star(g, 0, -28, 34, 16);
      g.endFill();
      g.beginFill(0xFFE060);
      Paint.star(g, 0, -28, 22, 10);
      g.endFill();
      return;
    }
    g.beginFill(0x23232B);
    g.drawCircle(0, -26, 22);
    g.endFill();
    g.beginFill(0x4A4A58);
    g.drawCircle(-8, -34, 6);
    g.endFill();
    g.beginFill(0x5A5A66);
    g.drawRect(-6, -52, 12, 7);
    g.endFill();
    g.lineStyle(2.5, 0xC8A46A);
    g.moveTo(0, -52);
    g.curveTo(4, -62, 10, -60);
    g.lineStyle();
    // The fuse's spark flickers.
    var big = Math.random() < 0.5;
    g.beginFill(big ? 0xFFD23C : 0xFF7A1A);
    Paint.star(g, 10, -61, big ? 7 : 5, big ? 3 : 2);
    g.endFill();
    // A skull so that nobody mistakes it for a mole.
    g.beginFill(0xF2F2F2);
    g.drawCircle(0, -24, 8);
    g.endFill();
    g.beginFill(0xF2F2F2);
    g.drawRect(-4.5, -19, 9, 6);
    g.endFill();
    g.beginFill(0x23232B);
    g.drawCircle(-3.2, -25, 2.3);
    g.endFill();
    g.beginFill(0x23232B);
    g.drawCircle(3.2, -25, 2.3);
    g.endFill();
  }

}

class Popup {
  public var text:TextField;
  public var age = 0;

  public function new(text:TextField) {
    this.text = text;
  }
}
