import flash.display.Shape;
import flash.display.Sprite;
import flash.text.TextField;

class Target {
  public var px:Float;
  public var py:Float;
  public var vx:Float = 0;
  public var vy:Float = 0;
  public var radius:Float;
  public var age:Int = 0;
  public var life:Int;

  public function new(px:Float, py:Float, radius:Float, life:Int) {
    this.px = px;
    this.py = py;
    this.radius = radius;
    this.life = life;
  }
}

// A ring that spreads out where a target was hit or missed.
class Burst {
  public var px:Float;
  public var py:Float;
  public var age:Int = 0;
  public var color:Int;
  public var radius:Float;

  public function new(px:Float, py:Float, radius:Float, color:Int) {
    this.px = px;
    this.py = py;
    this.radius = radius;
    this.color = color;
  }
}

class Popup {
  public var text:TextField;
  public var age:Int = 0;

  public function new(text:TextField) {
    this.text = text;
  }
}

class Main extends Game {
  static inline var VARIANT:String = haxe.macro.Compiler.getDefine("variant");
  static inline var TOP = 30;
  static inline var MISS_COST = 20;

  // What the variant changes: target size, how long a target waits, how many make a round
  // (0: the round is a time limit instead), movement and how many may show at once.
  var radius:Float;
  var life:Int;
  var roundTargets:Int;
  var roundFrames:Int;
  var moving:Bool;
  var maxOnScreen:Int;
  var pointScale:Float;

  var targets:Array<Target> = [];
  var bursts:Array<Burst> = [];
  var popups:Array<Popup> = [];
  var layer:Shape = new Shape();
  var popupLayer:Sprite = new Sprite();
  var spawned:Int = 0;
  var resolved:Int = 0;
  var hits:Int = 0;
  var reactionTotal:Int = 0;
  var streak:Int = 0;
  var nextSpawn:Int = 0;
  var idleFrame:Int = 0;
  var mouseX0:Float = 240;
  var mouseY0:Float = 200;

  static function main() Game.run(new Main());

  public function new() {
    moving = VARIANT == "moving";
    radius = VARIANT == "small" ? 14 : moving ? 24 : 28;
    life = VARIANT == "small" ? 42 : moving ? 66 : 48;
    roundTargets = moving ? 0 : 20;
    roundFrames = moving ? 30 * 30 : 0;
    maxOnScreen = moving ? 3 : 1;
    pointScale = VARIANT == "small" ? 1.5 : 1;
    var help = moving
      ? "在靶子溜走之前用鼠标点中它\n点得越快分越高，点空会扣分\n限时 30 秒"
      : "靶子一出现就用鼠标点中它\n点得越快分越高，点空会扣分\n每局 " + roundTargets + " 个靶子";
    super(VARIANT == "small" ? "反应速度（小靶子）" : moving ? "反应速度（移动靶 30 秒）" : "反应速度", help);
  }

  override function reset():Void {
    if (layer.parent == null) {
      field.addChild(layer);
      field.addChild(popupLayer);
    }
    drawBackground();
    targets = [];
    bursts = [];
    for (p in popups) popupLayer.removeChild(p.text);
    popups = [];
    spawned = resolved = hits = reactionTotal = streak = 0;
    // Targets wander over the start screen, so the field is alive before a round.
    for (i in 0...3) {
      var t = new Target(80 + i * 150, 100 + 60 * i, radius, 0);
      t.vx = 1.2 * (i % 2 == 0 ? 1 : -1);
      t.vy = 0.8 * (i == 1 ? 1 : -1);
      targets.push(t);
    }
    drawField();
  }

  override function onStart():Void {
    targets = [];
    bursts = [];
    spawned = resolved = hits = reactionTotal = streak = 0;
    nextSpawn = 25;
    drawField();
  }

  function drawBackground():Void {
    var g = field.graphics;
    g.clear();
    g.beginFill(0x14213D);
    g.drawRect(0, 0, Game.WIDTH, Game.HEIGHT);
    g.endFill();
    g.beginFill(0x0B1429);
    g.drawRect(0, 0, Game.WIDTH, 26);
    g.endFill();
    g.beginFill(0x1F3158);
    var gx = 20;
    while (gx < Game.WIDTH) {
      var gy = 46;
      while (gy < Game.HEIGHT) {
        g.drawCircle(gx, gy, 1.5);
        gy += 30;
      }
      gx += 30;
    }
    g.endFill();
  }

  function spawnTarget():Void {
    var r = radius;
    var t = new Target(r + 12 + Math.random() * (Game.WIDTH - 2 * r - 24),
      TOP + r + 8 + Math.random() * (Game.HEIGHT - TOP - 2 * r - 16), r, life);
    if (moving) {
      // Later targets move faster, so the half minute builds up.
      var speed = 1.4 + Math.random() * 1.6 + frame / 300;
      var a = Math.random() * Math.PI * 2;
      t.vx = Math.cos(a) * speed;
      t.vy = Math.sin(a) * speed;
    }
    targets.push(t);
    spawned++;
  }

  override function update():Void {
    if (moving) {
      if (frame >= roundFrames) {
        finish("时间到！");
        return;
      }
      if (--nextSpawn <= 0 && targets.length < maxOnScreen) {
        spawnTarget();
        nextSpawn = 12 + Std.random(18);
      }
    } else if (targets.length == 0 && spawned < roundTargets && --nextSpawn <= 0) {
      spawnTarget();
    }
    var kept = [];
    for (t in targets) {
      t.age++;
      moveTarget(t);
      if (t.age >= t.life) {
        miss(t.px, t.py, "太慢了");
        resolve();
      } else {
        kept.push(t);
      }
    }
    targets = kept;
    if (!moving && resolved >= roundTargets) {
      finish(rating());
      return;
    }
    step();
  }

  function moveTarget(t:Target):Void {
    t.px += t.vx;
    t.py += t.vy;
    if (t.px < t.radius + 4 && t.vx < 0 || t.px > Game.WIDTH - t.radius - 4 && t.vx > 0) t.vx = -t.vx;
    if (t.py < TOP + t.radius + 4 && t.vy < 0 || t.py > Game.HEIGHT - t.radius - 4 && t.vy > 0) t.vy = -t.vy;
  }

  function resolve():Void {
    resolved++;
    // A short, unpredictable pause before the next one: the wait is what tests the reflex.
    nextSpawn = 10 + Std.random(28);
  }

  function rating():String {
    if (hits == 0) return "本局结束";
    var avg = reactionTotal / hits;
    if (hits >= roundTargets - 1 && avg < 420) return "闪电般的反应！";
    if (hits >= roundTargets * 0.8 && avg < 520) return "神枪手！";
    if (hits >= roundTargets * 0.6) return "反应不错";
    return "本局结束";
  }

  function finish(message:String):Void {
    gameOver(message);
  }

  override function onClick(px:Float, py:Float):Void {
    mouseX0 = px;
    mouseY0 = py;
    // The nearest target under the pointer wins, should two overlap.
    var best:Target = null;
    var bestDist = 1e9;
    for (t in targets) {
      var d = Math.sqrt((px - t.px) * (px - t.px) + (py - t.py) * (py - t.py));
      if (d <= t.radius + 3 && d < bestDist) {
        best = t;
        bestDist = d;
      }
    }
    if (best == null) {
      miss(px, py, "没打中");
      return;
    }
    targets.remove(best);
    var ms = Math.round(best.age * 1000 / 30);
    hits++;
    streak++;
    reactionTotal += ms;
    var points = Math.round(Math.max(20, Math.min(100, 125 - ms / 10)) * pointScale);
    var bull = bestDist < best.radius * 0.3;
    if (bull) points += Math.round(25 * pointScale);
    var times = streak >= 10 ? 3 : streak >= 5 ? 2 : 1;
    points *= times;
    addScore(points);
    Sfx.play(bull ? "bonus" : "score", 0.5);
    bursts.push(new Burst(best.px, best.py, best.radius, bull ? 0xFFD166 : 0xFFFFFF));
    popup(best.px, best.py - best.radius - 10, (bull ? "正中靶心 " : "") + "+" + points + "\n" + ms + " 毫秒",
      bull ? 0xFFD166 : 0x8AFFC1);
    if (!moving) resolve();
    step();
  }

  function miss(px:Float, py:Float, why:String):Void {
    streak = 0;
    setScore(Std.int(Math.max(0, score - MISS_COST)));
    Sfx.play("hit", 0.45);
    bursts.push(new Burst(px, py, 8, 0xFF5A5F));
    popup(px, py - 24, why + " -" + MISS_COST, 0xFF7A7F);
  }

  function popup(px:Float, py:Float, text:String, color:Int):Void {
    var label = Game.label(14, color, true);
    label.text = text;
    label.x = Math.max(4, Math.min(Game.WIDTH - label.width - 4, px - label.width / 2));
    label.y = Math.max(TOP, py - label.height / 2);
    popupLayer.addChild(label);
    popups.push(new Popup(label));
  }

  // Advances the bursts and popups and draws the whole field.
  function step():Void {
    var keptBursts = [];
    for (b in bursts) if (++b.age < 12) keptBursts.push(b);
    bursts = keptBursts;
    var keptPopups = [];
    for (p in popups) {
      p.age++;
      p.text.y -= 0.8;
      if (p.age < 28) keptPopups.push(p) else popupLayer.removeChild(p.text);
    }
    popups = keptPopups;
    drawField();
  }

  function drawField():Void {
    var g = layer.graphics;
    g.clear();
    for (t in targets) {
      // Grows in over a few frames; the clickable size is the full one from the start.
      var grow = t.life > 0 ? Math.min(1, 0.4 + t.age / 5) : 1;
      var r = t.radius * grow;
      g.lineStyle();
      g.beginFill(0x000000, 0.25);
      g.drawCircle(t.px + 3, t.py + 4, r);
      g.endFill();
      g.beginFill(0xE63946);
      g.drawCircle(t.px, t.py, r);
      g.endFill();
      g.beginFill(0xF1FAEE);
      g.drawCircle(t.px, t.py, r * 0.72);
      g.endFill();
      g.beginFill(0xE63946);
      g.drawCircle(t.px, t.py, r * 0.46);
      g.endFill();
      g.beginFill(0xFFD166);
      g.drawCircle(t.px, t.py, r * 0.2);
      g.endFill();
      // The time left runs round the target as a shrinking arc.
      var left = t.life > 0 ? 1 - t.age / t.life : 0.5 + 0.5 * Math.sin(idleFrame * 0.05);
      var color = left > 0.5 ? 0x8AFFC1 : left > 0.25 ? 0xFFD166 : 0xFF5A5F;
      g.lineStyle(3, color, 0.9);
      arc(g, t.px, t.py, r + 5, left);
    }
    for (b in bursts) {
      var k = b.age / 12;
      g.lineStyle(3 * (1 - k) + 1, b.color, 1 - k);
      g.drawCircle(b.px, b.py, b.radius + 30 * k);
    }
    g.lineStyle();
    if (state == Playing && moving) {
      // Time bar along the bottom edge.
      var left = 1 - frame / roundFrames;
      g.beginFill(0x0B1429);
      g.drawRect(0, Game.HEIGHT - 5, Game.WIDTH, 5);
      g.endFill();
      g.beginFill(left > 0.25 ? 0x8AFFC1 : 0xFF5A5F);
      g.drawRect(0, Game.HEIGHT - 5, Game.WIDTH * left, 5);
      g.endFill();
    }
  }

  function arc(g:flash.display.Graphics, cx:Float, cy:Float, r:Float, part:Float):Void {
    if (part <= 0) return;
    var steps = Math.ceil(40 * part);
    var start = -Math.PI / 2;
    g.moveTo(cx + r * Math.cos(start), cy + r * Math.sin(start));
    for (i in 1...steps + 1) {
      var a = start + Math.PI * 2 * part * i / steps;
      g.lineTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
    }
  }

  override function idle():Void {
    idleFrame++;
    if (state == Ready) {
      for (t in targets) moveTarget(t);
    }
    step();
  }

  override function hudExtra():String {
    var avg = hits > 0 ? "　　平均 " + Math.round(reactionTotal / hits) + " 毫秒" : "";
    var combo = streak >= 5 ? "　　连击 ×" + (streak >= 10 ? 3 : 2) : "";
    if (state == Ready) return "";
    if (moving) return "　　时间 " + Math.ceil(Math.max(0, roundFrames - frame) / 30) + avg + combo;
    return "　　靶子 " + Std.int(Math.min(spawned, roundTargets)) + "/" + roundTargets + avg + combo;
  }
}
