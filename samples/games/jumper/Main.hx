import flash.display.GradientType;
import flash.display.Graphics;
import flash.display.Shape;
import flash.geom.Matrix;

class Plat {
  public static inline var GRASS = 0;
  public static inline var MOVING = 1;
  public static inline var CRUMBLE = 2;
  public static inline var SPRING = 3;
  public static inline var GROUND = 4;

  public var left:Float;
  public var top:Float;
  public var w:Float;
  public var h:Float;
  public var kind:Int;
  public var vx:Float = 0;
  // Ground blocks stop the player from the side and from below; the others only carry from above.
  public var solid:Bool;
  public var shake:Int = 0;
  public var falling:Bool = false;
  public var fallSpeed:Float = 0;
  public var bounce:Int = 0;

  public function new(left:Float, top:Float, w:Float, h:Float, kind:Int) {
    this.left = left;
    this.top = top;
    this.w = w;
    this.h = h;
    this.kind = kind;
    solid = kind == GROUND;
  }
}

class Coin {
  public var cx:Float;
  public var cy:Float;
  public var phase:Float;

  public function new(cx:Float, cy:Float) {
    this.cx = cx;
    this.cy = cy;
    phase = Math.random() * 6;
  }
}

class Spark {
  public var sx:Float;
  public var sy:Float;
  public var vx:Float;
  public var vy:Float;
  public var age:Int = 0;
  public var color:Int;

  public function new(sx:Float, sy:Float, color:Int) {
    this.sx = sx;
    this.sy = sy;
    this.color = color;
    var a = Math.random() * Math.PI * 2;
    var s = 1 + Math.random() * 2.5;
    vx = Math.cos(a) * s;
    vy = Math.sin(a) * s - 1;
  }
}

class Main extends Game {
  static inline var VARIANT:String = haxe.macro.Compiler.getDefine("variant");
  static inline var GRAVITY = 0.85;
  static inline var JUMP = 12.8;
  static inline var SPRING_JUMP = 19.5;
  static inline var MAX_FALL = 12.0;
  static inline var HALF_W = 10;
  static inline var BODY_H = 24;
  static inline var START_Y = 330.0;
  static inline var KEY_SPACE = 32;
  static inline var KEY_LEFT = 37;
  static inline var KEY_UP = 38;
  static inline var KEY_RIGHT = 39;
  static inline var KEY_A = 65;
  static inline var KEY_D = 68;
  static inline var KEY_W = 87;

  var run:Bool;
  var fast:Bool;

  var plats:Array<Plat> = [];
  var coins:Array<Coin> = [];
  var sparks:Array<Spark> = [];
  // The player: px is the middle, py the feet.
  var px:Float;
  var py:Float;
  var vx:Float = 0;
  var vy:Float = 0;
  var ground:Plat = null;
  var coyote:Int = 0;
  var jumpBuffer:Int = 0;
  var springing:Bool = false;
  var facing:Int = 1;
  var squash:Float = 0;
  var camX:Float = 0;
  var camY:Float = 0;
  var genX:Float = 0;
  var genY:Float = 0;
  var lastTop:Float = 0;
  var lastCentre:Float = 240;
  var sinceCrumble:Int = 0;
  var scroll:Float = 0;
  var rise:Float = 0;
  var topHeight:Float = 0;
  var coinPoints:Int = 0;
  var coinCount:Int = 0;
  var clouds:Array<Array<Float>> = [];
  var idleFrame:Int = 0;
  var skyShade:Int = -1;
  var cloudColor:Int = 0xFFFFFF;

  var cloudLayer:Shape = new Shape();
  var world:Shape = new Shape();
  var strip:Shape = new Shape();

  static function main() Game.run(new Main());

  public function new() {
    run = VARIANT == "run";
    fast = VARIANT == "fast";
    var help = run
      ? "右方向键或 D 加速，左方向键或 A 减速\n空格键或上方向键跳过断崖\n吃金币加分，别掉下去也别被甩在后面"
      : "左右方向键或 A / D 移动，空格键或上方向键跳跃\n踩着平台尽量往高处爬\n吃金币加分，掉出屏幕底部就输了";
    super(run ? "跳跃小子（横版奔跑）" : fast ? "跳跃小子（极速攀登）" : "跳跃小子", help);
  }

  override function reset():Void {
    if (world.parent == null) {
      field.addChild(cloudLayer);
      field.addChild(world);
      field.addChild(strip);
      var s = strip.graphics;
      s.beginFill(0x000000, 0.3);
      s.drawRect(0, 0, Game.WIDTH, 26);
      s.endFill();
      for (i in 0...6) clouds.push([Math.random() * 560, 40 + Math.random() * 220, 0.6 + Math.random() * 0.8]);
    }
    buildWorld();
    draw();
  }

  override function onStart():Void {
    buildWorld();
    draw();
  }

  function buildWorld():Void {
    plats = [];
    coins = [];
    sparks = [];
    vx = vy = 0;
    ground = null;
    coyote = jumpBuffer = 0;
    springing = false;
    squash = 0;
    coinPoints = coinCount = 0;
    topHeight = 0;
    rise = 0;
    scroll = 0;
    sinceCrumble = 0;
    skyShade = -1;
    if (run) {
      camX = 0;
      genX = 0;
      lastTop = 290;
      px = 90;
      py = 290;
      generateRun(true);
    } else {
      camY = 0;
      px = 240;
      py = START_Y;
      plats.push(new Plat(0, START_Y, Game.WIDTH, 30, Plat.GRASS));
      genY = START_Y;
      lastCentre = 240;
      generateClimb();
    }
    ground = plats[0];
    drawSky();
  }

  // Height in pixels above the start floor; the score counts it in tenths.
  inline function climbed():Float {
    return START_Y - py;
  }

  function generateClimb():Void {
    while (genY > camY - 140) {
      var h = START_Y - genY;
      // A full jump rises 96 pixels: the steps grow with the height but stay below that.
      var gap = 50 + Math.random() * 22 + Math.min(12, h / 600) + (fast ? 4 : 0);
      genY -= gap;
      var w = Math.max(fast ? 40 : 50, 112 - h / 90 - Math.random() * 24 - (fast ? 18 : 0));
      // The next platform stays within a jump's sideways reach of the last (the screen wraps);
      // the higher the step, the less time in the air to cover the distance.
      var reach = 150 - (gap - 50) * 1.2;
      var centre = lastCentre + (Math.random() * 2 - 1) * reach;
      if (centre < w / 2) centre += Game.WIDTH;
      if (centre > Game.WIDTH - w / 2) centre -= Game.WIDTH;
      centre = Math.max(w / 2, Math.min(Game.WIDTH - w / 2, centre));
      lastCentre = centre;
      var kind = Plat.GRASS;
      var roll = Math.random();
      var movingChance = Math.min(fast ? 0.45 : 0.35, h / (fast ? 2000 : 3000));
      var crumbleChance = Math.min(0.22, h / 4000);
      sinceCrumble++;
      if (h > 300 && roll < 0.05) kind = Plat.SPRING;
      else if (roll < 0.05 + movingChance) kind = Plat.MOVING;
      else if (h > 250 && sinceCrumble > 1 && roll < 0.05 + movingChance + crumbleChance) {
        kind = Plat.CRUMBLE;
        sinceCrumble = 0;
      }
      var p = new Plat(centre - w / 2, genY, w, 14, kind);
      if (kind == Plat.MOVING) p.vx = (Math.random() < 0.5 ? -1 : 1) * ((fast ? 1.5 : 1) + Math.random() * 1.2);
      plats.push(p);
      if (Math.random() < 0.38) coins.push(new Coin(centre, genY - 28));
      else if (Math.random() < 0.12) {
        // A little arc of coins in the open air, a detour worth taking.
        var side = centre < Game.WIDTH / 2 ? 1 : -1;
        for (k in 0...3) coins.push(new Coin(centre + side * (50 + k * 24), genY - 40 - [0, 14, 0][k]));
      }
    }
  }

  function generateRun(first:Bool):Void {
    while (genX < camX + Game.WIDTH + 240) {
      var gap = first && genX == 0 ? 0.0 : 40 + Math.random() * (30 + scroll * 10);
      var x = genX + gap;
      if (gap > 0) {
        if (gap > 90 && Math.random() < 0.45) {
          // A stepping stone over a wide gap, with a coin on it.
          var sw = 44 + Math.random() * 20;
          var sy = lastTop - 40 - Math.random() * 40;
          plats.push(new Plat(genX + (gap - sw) / 2, sy, sw, 12, Plat.GRASS));
          coins.push(new Coin(genX + gap / 2, sy - 26));
        } else {
          for (k in 0...3) coins.push(new Coin(genX + gap * (k + 1) / 4, lastTop - 44 - [0, 18, 0][k]));
        }
      }
      var top = first && genX == 0 ? 290 : Math.max(210, Math.min(305, lastTop + (Math.random() * 2 - 1) * 55));
      var w = first && genX == 0 ? 420 : 130 + Math.random() * 200;
      plats.push(new Plat(x, top, w, 420 - top, Plat.GROUND));
      if (Math.random() < 0.4) {
        var n = 3 + Std.random(3);
        for (k in 0...n) coins.push(new Coin(x + 30 + k * 26, top - 26));
      }
      if (w > 220 && Math.random() < 0.35) {
        var lw = 60 + Math.random() * 30;
        var ly = top - 70 - Math.random() * 20;
        plats.push(new Plat(x + 40 + Math.random() * (w - lw - 80), ly, lw, 12, Plat.GRASS));
        coins.push(new Coin(x + 60 + lw / 2, ly - 26));
      }
      genX = x + w;
      lastTop = top;
    }
  }

  override function onKey(keyCode:Int):Void {
    if (keyCode == KEY_SPACE || keyCode == KEY_UP || keyCode == KEY_W) jumpBuffer = 6;
  }

  function jumpHeld():Bool {
    return isDown(KEY_SPACE) || isDown(KEY_UP) || isDown(KEY_W);
  }

  override function update():Void {
    var dir = (isDown(KEY_RIGHT) || isDown(KEY_D) ? 1 : 0) - (isDown(KEY_LEFT) || isDown(KEY_A) ? 1 : 0);
    if (run) scroll = Math.min(7.5, 2.6 + frame / 700);
    physics(dir, jumpHeld());
    if (run) {
      camX += scroll;
      if (px > camX + 400) {
        px = camX + 400;
        if (vx > scroll) vx = scroll;
      }
      generateRun(false);
      plats = plats.filter(function(p) return p.left + p.w > camX - 40);
      coins = coins.filter(function(c) return c.cx > camX - 40);
      setScore(Std.int(camX / 10) + coinPoints);
      if (py - BODY_H > Game.HEIGHT + 10) {
        lose("掉下去了！");
        return;
      }
      if (px + HALF_W < camX) {
        lose("被甩在后面了！");
        return;
      }
    } else {
      var h = climbed();
      if (h > topHeight) topHeight = h;
      // The screen starts rising once the climb is under way, and rises faster the higher it is.
      if (topHeight > 60) rise = Math.min(fast ? 2.6 : 1.6, (fast ? 0.7 : 0.35) + topHeight / (fast ? 3000 : 6000));
      camY -= rise;
      if (py - camY < 150) camY += (py - 150 - camY) * 0.25;
      generateClimb();
      plats = plats.filter(function(p) return p.top < camY + Game.HEIGHT + 60);
      coins = coins.filter(function(c) return c.cy < camY + Game.HEIGHT + 60);
      setScore(Std.int(topHeight / 10) + coinPoints);
      if (py - BODY_H > camY + Game.HEIGHT + 10) {
        lose("掉下去了！");
        return;
      }
    }
    collectCoins();
    draw();
  }

  // One step of the player and the platforms: dir is -1, 0 or 1, jump whether a jump key is held.
  function physics(dir:Int, jump:Bool):Void {
    for (p in plats) {
      if (p.kind == Plat.MOVING) {
        p.left += p.vx;
        if (p.left < 0 && p.vx < 0 || p.left + p.w > Game.WIDTH && p.vx > 0) p.vx = -p.vx;
        if (p == ground) px += p.vx;
      }
      if (p.kind == Plat.CRUMBLE && p.shake > 0 && !p.falling && ++p.shake > 16) p.falling = true;
      if (p.falling) {
        p.fallSpeed = Math.min(10, p.fallSpeed + 0.6);
        p.top += p.fallSpeed;
      }
      if (p.bounce > 0) p.bounce--;
    }
    if (dir != 0) facing = dir;
    var target = run ? scroll + dir * 3.6 : dir * 5.2;
    vx += (target - vx) * (ground != null ? 0.35 : 0.2);
    if (coyote > 0) coyote--;
    if (jumpBuffer > 0) jumpBuffer--;
    if (jumpBuffer > 0 && (ground != null || coyote > 0)) {
      vy = -JUMP;
      jumpBuffer = 0;
      coyote = 0;
      ground = null;
      springing = false;
      squash = -0.25;
      if (state == Playing) Sfx.play("jump", 0.45);
    }
    // Letting go early makes a short hop; a spring's launch cannot be cut.
    if (!jump && !springing && vy < -4) vy = -4;
    vy = Math.min(MAX_FALL, vy + GRAVITY);
    if (vy >= 0) springing = false;

    px += vx;
    if (run) {
      for (p in plats) if (p.solid && overlaps(p, px, py)) {
        if (vx > 0 || px < p.left + p.w / 2) px = p.left - HALF_W - 0.01;
        else px = p.left + p.w + HALF_W + 0.01;
      }
    } else {
      if (px < 0) px += Game.WIDTH;
      if (px >= Game.WIDTH) px -= Game.WIDTH;
    }

    var before = py;
    if (ground != null) {
      // Still standing? Walking off an edge leaves a few frames to jump anyway.
      if (ground.falling || px + HALF_W <= ground.left || px - HALF_W >= ground.left + ground.w) {
        ground = null;
        coyote = 5;
      } else {
        py = ground.top;
        vy = 0;
      }
    }
    if (ground == null) {
      py += vy;
      if (vy >= 0) {
        for (p in plats) {
          if (p.falling || before > p.top + 0.5 || py < p.top) continue;
          if (px + HALF_W <= p.left || px - HALF_W >= p.left + p.w) continue;
          land(p);
          break;
        }
      } else if (run) {
        for (p in plats) if (p.solid && overlaps(p, px, py) && before - BODY_H >= p.top + p.h - 0.5) {
          py = p.top + p.h + BODY_H;
          vy = 0;
        }
      }
    }
    if (squash != 0) squash *= 0.8;
    if (Math.abs(squash) < 0.02) squash = 0;
    for (s in sparks) {
      s.sx += s.vx;
      s.sy += s.vy;
      s.vy += 0.15;
      s.age++;
    }
    sparks = sparks.filter(function(s) return s.age < 20);
  }

  function overlaps(p:Plat, x:Float, feet:Float):Bool {
    return x + HALF_W > p.left && x - HALF_W < p.left + p.w && feet > p.top && feet - BODY_H < p.top + p.h;
  }

  function land(p:Plat):Void {
    py = p.top;
    var impact = vy;
    vy = 0;
    ground = p;
    squash = Math.min(0.35, impact / 30);
    if (p.kind == Plat.SPRING) {
      vy = -SPRING_JUMP;
      ground = null;
      springing = true;
      p.bounce = 10;
      squash = -0.3;
      if (state == Playing) Sfx.play("bonus", 0.4);
    } else if (p.kind == Plat.CRUMBLE && p.shake == 0) {
      p.shake = 1;
      if (state == Playing) Sfx.play("hit", 0.25);
    }
  }

  function collectCoins():Void {
    var kept = [];
    for (c in coins) {
      var dx = c.cx - px;
      if (!run) {
        // Coins near a side edge can be reached from across the wrap.
        if (dx > Game.WIDTH / 2) dx -= Game.WIDTH;
        if (dx < -Game.WIDTH / 2) dx += Game.WIDTH;
      }
      var dy = c.cy - (py - BODY_H / 2);
      if (dx * dx + dy * dy < 20 * 20) {
        coinCount++;
        coinPoints += 10;
        Sfx.play("score", 0.4);
        for (k in 0...7) sparks.push(new Spark(c.cx, c.cy, 0xFFD23F));
      } else {
        kept.push(c);
      }
    }
    coins = kept;
  }

  function lose(message:String):Void {
    draw();
    gameOver(message);
  }

  override function idle():Void {
    idleFrame++;
    if (state == Ready) {
      // Small hops on the spot before the first round (a released jump key makes them short,
      // so the hopper never reaches the platform above).
      if (ground != null && idleFrame % 30 == 0) jumpBuffer = 2;
      physics(0, false);
      if (run) vx = 0;
    }
    for (c in clouds) c[0] -= 0.3 * c[2];
    draw();
  }

  function drawSky():Void {
    // The sky darkens towards night as the climb (or the run) goes on.
    var progress = run ? camX / 40000 : topHeight / 25000;
    var shade = Std.int(Math.min(1, progress) * 40);
    if (shade == skyShade) return;
    skyShade = shade;
    var k = shade / 40;
    var g = field.graphics;
    g.clear();
    var box = new Matrix();
    box.createGradientBox(Game.WIDTH, Game.HEIGHT, Math.PI / 2);
    g.beginGradientFill(GradientType.LINEAR, [Paint.mix(0x4FA8E8, 0x0E1433, k), Paint.mix(0xBFE6FB, 0x3A3F7A, k)], [1, 1], [0, 255], box);
    g.drawRect(0, 0, Game.WIDTH, Game.HEIGHT);
    g.endFill();
    cloudColor = Paint.mix(0xFFFFFF, 0x5A6390, k);
    if (k > 0.4) {
      g.beginFill(0xFFFFFF, Math.min(1, (k - 0.4) * 2));
      for (i in 0...40) g.drawCircle((i * 97) % Game.WIDTH, 30 + (i * 53) % 300, i % 3 == 0 ? 1.5 : 1);
      g.endFill();
    }
  }


  function draw():Void {
    drawSky();
    var c = cloudLayer.graphics;
    c.clear();
    for (cl in clouds) {
      // Clouds drift by themselves and slide slowly against the camera for depth.
      var cx = cl[0] - (run ? camX * 0.2 * cl[2] : 0);
      var cy = cl[1] - (run ? 0 : camY * 0.15 * cl[2]);
      cx = ((cx % 560) + 560) % 560 - 40;
      cy = ((cy % 380) + 380) % 380 - 10;
      var s = cl[2];
      // Separate fills: one fill of overlapping ellipses would cut a hole where they overlap.
      c.beginFill(cloudColor);
      c.drawEllipse(cx - 30 * s, cy - 8 * s, 60 * s, 18 * s);
      c.endFill();
      c.beginFill(cloudColor);
      c.drawEllipse(cx - 16 * s, cy - 18 * s, 34 * s, 22 * s);
      c.endFill();
    }
    if (run) {
      // Far hills, slower than the ground.
      c.beginFill(0x4E9F6B, 0.5);
      c.moveTo(0, Game.HEIGHT);
      var x = 0.0;
      while (x <= Game.WIDTH + 20) {
        var wx = x + camX * 0.3;
        c.lineTo(x, 250 + Math.sin(wx / 70) * 20 + Math.sin(wx / 23) * 6);
        x += 20;
      }
      c.lineTo(Game.WIDTH, Game.HEIGHT);
      c.endFill();
    }

    var g = world.graphics;
    g.clear();
    var sx = run ? -camX : 0.0;
    var sy = run ? 0.0 : -camY;
    for (p in plats) drawPlat(g, p, p.left + sx, p.top + sy);
    for (cn in coins) {
      var t = (state == Playing ? frame : idleFrame) * 0.15 + cn.phase;
      var w = Math.abs(Math.cos(t)) * 7 + 1.5;
      var cx = cn.cx + sx;
      var cy = cn.cy + sy + Math.sin(t * 0.7) * 2;
      g.beginFill(0xB8860B);
      g.drawEllipse(cx - w, cy - 8, w * 2, 16);
      g.endFill();
      g.beginFill(0xFFD23F);
      g.drawEllipse(cx - w * 0.75, cy - 6.5, w * 1.5, 13);
      g.endFill();
    }
    for (s in sparks) {
      g.beginFill(s.color, 1 - s.age / 20);
      g.drawCircle(s.sx + sx, s.sy + sy, 2.5);
      g.endFill();
    }
    drawPlayer(g, px + sx, py + sy);
    // Across the wrap the player shows on both edges.
    if (!run && px < HALF_W + 4) drawPlayer(g, px + Game.WIDTH, py + sy);
    if (!run && px > Game.WIDTH - HALF_W - 4) drawPlayer(g, px - Game.WIDTH, py + sy);
  }

  function drawPlat(g:Graphics, p:Plat, x:Float, y:Float):Void {
    if (p.kind == Plat.CRUMBLE && p.shake > 0 && !p.falling) x += (p.shake % 2 == 0 ? 1.5 : -1.5);
    switch (p.kind) {
      case Plat.GROUND:
        g.beginFill(0x8B5A2B);
        g.drawRect(x, y, p.w, p.h);
        g.endFill();
        g.beginFill(0x754A22);
        var k = 0.0;
        while (k < p.w - 16) {
          g.drawCircle(x + 12 + k, y + 34 + ((k * 7) % 40), 3);
          k += 37;
        }
        g.endFill();
        g.beginFill(0x5DBB63);
        g.drawRoundRect(x - 2, y - 2, p.w + 4, 12, 8, 8);
        g.endFill();
      case Plat.MOVING:
        g.beginFill(0x3E5C76);
        g.drawRoundRect(x, y, p.w, p.h, 8, 8);
        g.endFill();
        g.beginFill(0x9FC5E8);
        g.drawRoundRect(x + 2, y + 1, p.w - 4, 5, 4, 4);
        g.endFill();
        g.beginFill(0x1D2D44);
        g.drawCircle(x + 8, y + p.h / 2 + 1, 2);
        g.drawCircle(x + p.w - 8, y + p.h / 2 + 1, 2);
        g.endFill();
      case Plat.CRUMBLE:
        g.beginFill(0xC9A66B);
        g.drawRoundRect(x, y, p.w, p.h, 6, 6);
        g.endFill();
        g.lineStyle(1.5, 0x7A5C2E);
        g.moveTo(x + p.w * 0.3, y);
        g.lineTo(x + p.w * 0.38, y + p.h * 0.5);
        g.lineTo(x + p.w * 0.32, y + p.h);
        g.moveTo(x + p.w * 0.7, y);
        g.lineTo(x + p.w * 0.62, y + p.h * 0.6);
        g.lineStyle();
      default:
        g.beginFill(0x8B5A2B);
        g.drawRoundRect(x, y + 3, p.w, p.h - 3, 8, 8);
        g.endFill();
        g.beginFill(0x5DBB63);
        g.drawRoundRect(x - 1, y, p.w + 2, 8, 8, 8);
        g.endFill();
        if (p.kind == Plat.SPRING) {
          var cx = x + p.w / 2;
          var up = p.bounce > 0 ? 4 : 0;
          g.lineStyle(2, 0x555555);
          g.moveTo(cx - 7, y);
          for (i in 0...4) g.lineTo(cx + (i % 2 == 0 ? 7 : -7), y - 2 - i * 2 - up * i / 3);
          g.lineStyle();
          g.beginFill(0xE63946);
          g.drawRoundRect(cx - 10, y - 12 - up, 20, 5, 4, 4);
          g.endFill();
        }
    }
  }

  function drawPlayer(g:Graphics, x:Float, feet:Float):Void {
    // Squashes on landing, stretches on take-off.
    var sw = 1 + squash * 0.6;
    var sh = 1 - squash;
    var w = HALF_W * 2 * sw;
    var h = BODY_H * sh;
    g.beginFill(0x000000, 0.2);
    g.drawEllipse(x - w / 2, feet - 3, w, 6);
    g.endFill();
    g.beginFill(0xFF7F3F);
    g.drawRoundRect(x - w / 2, feet - h, w, h, 12, 12);
    g.endFill();
    g.beginFill(0xFFB37F);
    g.drawRoundRect(x - w / 2 + 3, feet - h + 3, w - 6, h * 0.35, 8, 8);
    g.endFill();
    var eyeY = feet - h * 0.65;
    for (side in [-1, 1]) {
      var ex = x + facing * 3 + side * 4.5;
      g.beginFill(0xFFFFFF);
      g.drawCircle(ex, eyeY, 3.6);
      g.endFill();
      g.beginFill(0x1B1B2F);
      g.drawCircle(ex + facing * 1.3, eyeY + (vy > 3 ? 1 : vy < -3 ? -1 : 0), 1.8);
      g.endFill();
    }
    g.beginFill(0x6B2E0E);
    g.drawEllipse(x - 8 * sw, feet - 3, 7, 4);
    g.drawEllipse(x + 1 * sw, feet - 3, 7, 4);
    g.endFill();
  }

  override function hudExtra():String {
    if (state == Ready) return "";
    return "　　金币 " + coinCount + (run ? "　　速度 " + Math.round(scroll * 10) / 10 : "　　高度 " + Std.int(topHeight / 10) + " 米");
  }
}
