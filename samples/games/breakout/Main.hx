import flash.display.Graphics;
import flash.display.Shape;
import flash.display.Sprite;
import flash.text.TextField;
import Game.GameState;

// Breakout: keep the ball in play with the paddle (mouse or arrow keys) and clear every brick to
// reach the next level, each with another layout and a quicker ball. Some bricks drop capsules:
// W widens the paddle for a while, S slows the ball, + gives a life.
// Variants: "classic", "hard" (narrow paddle, quick ball, armoured top rows),
// "wide" (big bricks and a broad paddle, gentler for young players).
class Main extends Game {
  static inline var LEFT_WALL = 10.0;
  static inline var RIGHT_WALL = 470.0;
  static inline var CEILING = 30.0;
  static inline var PADDLE_Y = 332.0;
  static inline var PADDLE_H = 10.0;
  static inline var RADIUS = 6.0;
  static inline var BRICKS_TOP = 50.0;
  static inline var GAP = 4.0;
  static inline var AUTO_LAUNCH = 90;
  static inline var WIDE_FRAMES = 450;

  var variant:String;
  var cols:Int;
  var rows:Int;
  var brickH:Float;
  var brickW:Float;
  var basePaddle:Float;
  var startSpeed:Float;
  var topSpeed:Float;
  var startLives:Int;
  var armouredTop:Int;
  var palette:Array<Int>;
  var backColor:Int;

  var backdrop = new Shape();
  var wall = new Shape();
  var actors = new Shape();
  var capsuleLayer = new Sprite();
  var notice:TextField;

  // Hits left per brick (0 = gone), row by row.
  var bricks:Array<Int> = [];
  var bricksLeft = 0;
  var wallDirty = true;

  var paddleX = 240.0;
  var paddleW = 76.0;
  var wideLeft = 0;
  var ballX = 240.0;
  var ballY = 300.0;
  var ballVX = 0.0;
  var ballVY = 0.0;
  var ballSpeed = 5.0;
  var stuck = true;
  var stuckFrames = 0;
  var lives = 3;
  var level = 1;
  var noticeFrames = 0;
  var capsules:Array<Capsule> = [];
  var chips:Array<Chip> = [];

  static function main() Game.run(new Main());


  public function new() {
    variant = haxe.macro.Compiler.getDefine("variant");
    if (variant == null) variant = "classic";
    switch (variant) {
      case "hard":
        cols = 10;
        rows = 7;
        brickH = 15;
        basePaddle = 58;
        startSpeed = 6.6;
        topSpeed = 11;
        startLives = 3;
        armouredTop = 2;
        palette = [0xE84855, 0xF46036, 0xF9A03F, 0xF6D55C, 0x9BC53D, 0x3CAEA3, 0x5B8DEF];
        backColor = 0x1B1020;
      case "wide":
        cols = 6;
        rows = 5;
        brickH = 22;
        basePaddle = 100;
        startSpeed = 4.8;
        topSpeed = 8.5;
        startLives = 4;
        armouredTop = 0;
        palette = [0xFF8FAB, 0xFFB86B, 0xFFE27A, 0x8BE09C, 0x7CC6FE];
        backColor = 0x1A2240;
      default:
        cols = 10;
        rows = 6;
        brickH = 16;
        basePaddle = 76;
        startSpeed = 5.4;
        topSpeed = 9.5;
        startLives = 3;
        armouredTop = 0;
        palette = [0xFF5A5F, 0xFF9F1C, 0xFFD23F, 0x3BCEAC, 0x0EAD69, 0x4D9DE0];
        backColor = 0x14213D;
    }
    brickW = (RIGHT_WALL - LEFT_WALL - GAP * (cols + 1)) / cols;
    var title = switch (variant) {
      case "hard": "打砖块（困难）";
      case "wide": "打砖块（大砖块）";
      default: "打砖块";
    }
    super(title, "移动鼠标或按左右方向键控制挡板\n"
      + "点击鼠标、空格键或上方向键发球\n打碎全部砖块，别让球掉下去");
    field.addChild(backdrop);
    field.addChild(wall);
    field.addChild(capsuleLayer);
    field.addChild(actors);
    notice = Game.label(28, 0xFFFFFF, true, Game.titleFont);
    notice.visible = false;
    field.addChild(notice);
    drawBackdrop();
  }

  override function reset():Void {
    newGame();
    drawAll();
  }

  override function onStart():Void {
    newGame();
    showNotice("第 1 关");
    drawAll();
  }

  function newGame():Void {
    paddleX = Game.WIDTH / 2;
    lives = startLives;
    level = 1;
    buildLevel();
  }

  function buildLevel():Void {
    bricks = [];
    bricksLeft = 0;
    for (row in 0...rows)
      for (col in 0...cols) {
        var hits = layout(row, col);
        if (hits > 0 && row < armouredTop) hits = 2;
        bricks.push(hits);
        if (hits > 0) bricksLeft++;
      }
    wallDirty = true;
    for (c in capsules) capsuleLayer.removeChild(c.sprite);
    capsules = [];
    chips = [];
    wideLeft = 0;
    paddleW = basePaddle;
    ballSpeed = Math.min(topSpeed, startSpeed + (level - 1) * 0.6);
    holdBall();
  }

  // Hits a brick needs in this level's pattern; the patterns repeat every four levels.
  function layout(row:Int, col:Int):Int {
    var mid = (cols - 1) / 2;
    return switch ((level - 1) % 4) {
      case 0: 1;
      case 1:
        // A triangle that widens downwards, with a hard tip.
        var reach = (row + 1) * (cols / 2) / rows + 0.3;
        Math.abs(col - mid) < reach ? (row == 0 ? 2 : 1) : 0;
      case 2: (row + col) % 2 == 0 ? (row == 0 ? 2 : 1) : 0;
      default:
        // Pillars with a hard band across the middle.
        col % 3 == 2 ? 0 : (row == Std.int(rows / 2) ? 2 : 1);
    }
  }

  function holdBall():Void {
    stuck = true;
    stuckFrames = 0;
    ballX = paddleX;
    ballY = PADDLE_Y - RADIUS - 1;
  }

  function launch():Void {
    if (!stuck) return;
    stuck = false;
    var angle = (Math.random() - 0.5) * 0.8;
    ballVX = ballSpeed * Math.sin(angle);
    ballVY = -ballSpeed * Math.cos(angle);
    Sfx.play("jump", 0.4);
  }

  override function onKey(keyCode:Int):Void {
    if (keyCode == 32 || keyCode == 38 || keyCode == 87) launch();
  }

  override function onClick(px:Float, py:Float):Void {
    launch();
  }

  override function onMouseMove(px:Float, py:Float):Void {
    if (state == Playing) paddleX = px;
  }

  override function hudExtra():String {
    return "　　生命 " + lives + "　　关卡 " + level;
  }

  override function update():Void {
    var move = isDown(37) || isDown(65) ? -1 : (isDown(39) || isDown(68) ? 1 : 0);
    paddleX += move * 9;
    if (wideLeft > 0) wideLeft--;
    var target = wideLeft > 0 ? basePaddle * 1.6 : basePaddle;
    paddleW += (target - paddleW) * 0.25;
    paddleX = Math.max(LEFT_WALL + paddleW / 2, Math.min(RIGHT_WALL - paddleW / 2, paddleX));

    if (stuck) {
      ballX = paddleX;
      ballY = PADDLE_Y - RADIUS - 1;
      if (++stuckFrames >= AUTO_LAUNCH) launch();
    } else {
      moveBall(false);
    }
    if (state != Playing) return;
    moveCapsules();
    if (noticeFrames > 0 && --noticeFrames == 0) notice.visible = false;
    drawAll();
  }

  // The start and game-over screens: the ball bounces on its own, the paddle follows it.
  override function idle():Void {
    if (stuck) {
      stuck = false;
      ballVX = 3.2;
      ballVY = -3.6;
    }
    paddleX += (ballX - paddleX) * 0.3;
    paddleX = Math.max(LEFT_WALL + paddleW / 2, Math.min(RIGHT_WALL - paddleW / 2, paddleX));
    moveBall(true);
    drawAll();
  }

  // Moves the ball in small steps so that it cannot pass through a brick at speed.
  function moveBall(demo:Bool):Void {
    var steps = Math.ceil(Math.max(Math.abs(ballVX), Math.abs(ballVY)) / 3);
    for (i in 0...steps) {
      var lastX = ballX;
      var lastY = ballY;
      ballX += ballVX / steps;
      ballY += ballVY / steps;
      if (ballX < LEFT_WALL + RADIUS) {
        ballX = LEFT_WALL + RADIUS;
        ballVX = Math.abs(ballVX);
      } else if (ballX > RIGHT_WALL - RADIUS) {
        ballX = RIGHT_WALL - RADIUS;
        ballVX = -Math.abs(ballVX);
      }
      if (ballY < CEILING + RADIUS) {
        ballY = CEILING + RADIUS;
        ballVY = Math.abs(ballVY);
      }
      if (demo) {
        // The demo ball stays below the bricks and never misses.
        var floor = BRICKS_TOP + rows * (brickH + GAP) + RADIUS;
        if (ballY < floor) {
          ballY = floor;
          ballVY = Math.abs(ballVY);
        }
        if (ballY > PADDLE_Y - RADIUS) {
          ballY = PADDLE_Y - RADIUS;
          ballVY = -Math.abs(ballVY);
        }
        continue;
      }
      if (ballVY > 0 && lastY + RADIUS <= PADDLE_Y + 1 && ballY + RADIUS >= PADDLE_Y
        && Math.abs(ballX - paddleX) <= paddleW / 2 + RADIUS) {
        bounceOffPaddle();
      } else if (hitBrick(lastX, lastY)) {
        // A cleared level puts the ball back on the paddle.
        if (stuck) return;
      }
      if (ballY - RADIUS > Game.HEIGHT) {
        loseBall();
        return;
      }
    }
  }

  // The further from the middle the ball lands, the flatter it leaves: that is the player's aim.
  function bounceOffPaddle():Void {
    var offset = (ballX - paddleX) / (paddleW / 2 + RADIUS);
    var angle = Math.max(-1, Math.min(1, offset)) * 1.05;
    ballSpeed = Math.min(topSpeed, ballSpeed + 0.03);
    ballVX = ballSpeed * Math.sin(angle);
    ballVY = -ballSpeed * Math.cos(angle);
    ballY = PADDLE_Y - RADIUS;
    Sfx.play("click", 0.35);
  }

  function hitBrick(lastX:Float, lastY:Float):Bool {
    var col = Std.int((ballX - LEFT_WALL - GAP / 2) / (brickW + GAP));
    var row = Std.int((ballY - BRICKS_TOP + GAP / 2) / (brickH + GAP));
    // Only the bricks around the ball can touch it.
    for (r in row - 1...row + 2) {
      if (r < 0 || r >= rows) continue;
      for (c in col - 1...col + 2) {
        if (c < 0 || c >= cols || bricks[r * cols + c] == 0) continue;
        var bx = brickX(c);
        var by = brickY(r);
        var nearX = Math.max(bx, Math.min(bx + brickW, ballX));
        var nearY = Math.max(by, Math.min(by + brickH, ballY));
        var dx = ballX - nearX;
        var dy = ballY - nearY;
        if (dx * dx + dy * dy > RADIUS * RADIUS) continue;
        // Bounce on the side the ball came from.
        var wasBeside = lastX < bx || lastX > bx + brickW;
        var wasAboveOrBelow = lastY < by || lastY > by + brickH;
        if (wasBeside && !wasAboveOrBelow) ballVX = -ballVX;
        else ballVY = -ballVY;
        ballX = lastX;
        ballY = lastY;
        breakBrick(r, c);
        return true;
      }
    }
    return false;
  }

  function breakBrick(row:Int, col:Int):Void {
    var index = row * cols + col;
    bricks[index]--;
    wallDirty = true;
    if (bricks[index] > 0) {
      Sfx.play("hit", 0.4);
      addScore(5);
      return;
    }
    bricksLeft--;
    Sfx.play("score", 0.45);
    addScore(10 * (1 + Std.int((rows - 1 - row) / 2)) + (row < armouredTop ? 10 : 0));
    ballSpeed = Math.min(topSpeed, ballSpeed + 0.04);
    rescale();
    var color = palette[row % palette.length];
    for (i in 0...6)
      chips.push(new Chip(brickX(col) + Math.random() * brickW, brickY(row) + Math.random() * brickH,
        (Math.random() - 0.5) * 4, -Math.random() * 3, color));
    if (Math.random() < 0.12) dropCapsule(brickX(col) + brickW / 2, brickY(row) + brickH / 2);
    if (bricksLeft == 0) nextLevel();
  }

  // Keeps the ball's velocity at the current speed after a change of speed.
  function rescale():Void {
    var length = Math.sqrt(ballVX * ballVX + ballVY * ballVY);
    if (length == 0) return;
    ballVX *= ballSpeed / length;
    ballVY *= ballSpeed / length;
  }

  function nextLevel():Void {
    addScore(100 * level);
    Sfx.play("bonus", 0.6);
    level++;
    buildLevel();
    showNotice("第 " + level + " 关");
  }

  function loseBall():Void {
    lives--;
    Sfx.play("hit", 0.7);
    if (lives <= 0) {
      drawAll();
      gameOver();
      return;
    }
    wideLeft = 0;
    showNotice(lives == 1 ? "最后一个球！" : "还剩 " + lives + " 个球");
    holdBall();
  }

  function dropCapsule(cx:Float, cy:Float):Void {
    var roll = Math.random();
    var kind = roll < 0.45 ? "W" : (roll < 0.8 ? "S" : "+");
    var capsule = new Capsule(kind, cx, cy);
    capsules.push(capsule);
    capsuleLayer.addChild(capsule.sprite);
  }

  function moveCapsules():Void {
    var i = capsules.length;
    while (i-- > 0) {
      var c = capsules[i];
      c.py += 2.2;
      c.sprite.x = c.px;
      c.sprite.y = c.py;
      var caught = c.py + 7 >= PADDLE_Y && c.py - 7 <= PADDLE_Y + PADDLE_H
        && Math.abs(c.px - paddleX) <= paddleW / 2 + 14;
      if (caught) {
        Sfx.play("bonus", 0.5);
        addScore(25);
        switch (c.kind) {
          case "W": wideLeft = WIDE_FRAMES;
          case "S":
            ballSpeed = Math.max(startSpeed * 0.8, ballSpeed - 2);
            rescale();
          default:
            lives++;
        }
      }
      if (caught || c.py > Game.HEIGHT + 10) {
        capsuleLayer.removeChild(c.sprite);
        capsules.splice(i, 1);
      }
    }
  }

  function showNotice(text:String):Void {
    notice.text = text;
    notice.x = (Game.WIDTH - notice.width) / 2;
    notice.y = 230;
    notice.visible = true;
    noticeFrames = 50;
  }

  inline function brickX(col:Int):Float {
    return LEFT_WALL + GAP + col * (brickW + GAP);
  }

  inline function brickY(row:Int):Float {
    return BRICKS_TOP + row * (brickH + GAP);
  }

  function drawBackdrop():Void {
    var g = backdrop.graphics;
    g.clear();
    g.beginFill(0x0B0F1A);
    g.drawRect(0, 0, Game.WIDTH, Game.HEIGHT);
    g.endFill();
    g.beginFill(backColor);
    g.drawRect(LEFT_WALL, CEILING, RIGHT_WALL - LEFT_WALL, Game.HEIGHT - CEILING);
    g.endFill();
    g.lineStyle(1, 0xFFFFFF, 0.05);
    var gx = LEFT_WALL + 20;
    while (gx < RIGHT_WALL) {
      g.moveTo(gx, CEILING);
      g.lineTo(gx, Game.HEIGHT);
      gx += 20;
    }
    var gy = CEILING + 20;
    while (gy < Game.HEIGHT) {
      g.moveTo(LEFT_WALL, gy);
      g.lineTo(RIGHT_WALL, gy);
      gy += 20;
    }
    g.lineStyle();
    g.beginFill(0x5A6788);
    g.drawRect(LEFT_WALL - 4, CEILING - 4, RIGHT_WALL - LEFT_WALL + 8, 4);
    g.drawRect(LEFT_WALL - 4, CEILING, 4, Game.HEIGHT - CEILING);
    g.drawRect(RIGHT_WALL, CEILING, 4, Game.HEIGHT - CEILING);
    g.endFill();
  }

  function drawAll():Void {
    if (wallDirty) drawWall();
    var g = actors.graphics;
    g.clear();
    var i = chips.length;
    while (i-- > 0) {
      var chip = chips[i];
      chip.px += chip.vx;
      chip.py += chip.vy;
      chip.vy += 0.35;
      chip.age++;
      if (chip.age > 24) {
        chips.splice(i, 1);
        continue;
      }
      g.beginFill(chip.color, 1 - chip.age / 24);
      g.drawRect(chip.px - 2, chip.py - 2, 4, 4);
      g.endFill();
    }
    // Paddle: a rounded bar with a lighter top edge.
    var left = paddleX - paddleW / 2;
    g.beginFill(wideLeft > 0 ? 0x7CF0C0 : 0xE8ECF5);
    g.drawRoundRect(left, PADDLE_Y, paddleW, PADDLE_H, 10, 10);
    g.endFill();
    g.beginFill(0x8894B0);
    g.drawRoundRect(left + 4, PADDLE_Y + PADDLE_H - 4, paddleW - 8, 3, 3, 3);
    g.endFill();
    if (stuck && state == Playing) {
      // A dotted hint of where the ball will go.
      for (k in 1...5) {
        g.beginFill(0xFFFFFF, 0.5 - k * 0.08);
        g.drawCircle(ballX, ballY - k * 14, 2);
        g.endFill();
      }
    }
    g.beginFill(0xFFFFFF);
    g.drawCircle(ballX, ballY, RADIUS);
    g.endFill();
    g.beginFill(0xC8D4F0);
    g.drawCircle(ballX + 1.5, ballY + 1.5, RADIUS - 3);
    g.endFill();
    g.beginFill(0xFFFFFF);
    g.drawCircle(ballX - 1, ballY - 1, 2);
    g.endFill();
  }

  function drawWall():Void {
    wallDirty = false;
    var g = wall.graphics;
    g.clear();
    for (row in 0...rows)
      for (col in 0...cols) {
        var hits = bricks[row * cols + col];
        if (hits == 0) continue;
        var bx = brickX(col);
        var by = brickY(row);
        var armoured = layout(row, col) == 2 || row < armouredTop;
        var color = armoured ? (hits >= 2 ? 0xB8C2D6 : 0x7D889E) : palette[row % palette.length];
        drawBrick(g, bx, by, color, armoured && hits >= 2);
      }
  }

  function drawBrick(g:Graphics, bx:Float, by:Float, color:Int, rivets:Bool):Void {
    g.beginFill(Paint.mix(color, 0x000000, 0.35));
    g.drawRoundRect(bx, by, brickW, brickH, 6, 6);
    g.endFill();
    g.beginFill(color);
    g.drawRoundRect(bx, by, brickW, brickH - 3, 6, 6);
    g.endFill();
    g.beginFill(0xFFFFFF, 0.35);
    g.drawRoundRect(bx + 3, by + 2, brickW - 6, 3, 3, 3);
    g.endFill();
    if (rivets) {
      g.beginFill(0x5C667A);
      g.drawCircle(bx + 5, by + brickH / 2, 1.6);
      g.drawCircle(bx + brickW - 5, by + brickH / 2, 1.6);
      g.endFill();
    }
  }

}

class Capsule {
  public var kind:String;
  public var px:Float;
  public var py:Float;
  public var sprite = new Sprite();

  public function new(kind:String, px:Float, py:Float) {
    this.kind = kind;
    this.px = px;
    this.py = py;
    var color = switch (kind) {
      case "W": 0x3CCB7F;
      case "S": 0x4D9DE0;
      default: 0xFF5A8A;
    }
    var g = sprite.graphics;
    g.beginFill(color);
    g.lineStyle(1.5, 0xFFFFFF, 0.8);
    g.drawRoundRect(-14, -7, 28, 14, 14, 14);
    g.endFill();
    var label = Game.label(11, 0xFFFFFF, true, "Arial");
    label.text = kind;
    label.x = -label.width / 2;
    label.y = -label.height / 2;
    sprite.addChild(label);
    sprite.x = px;
    sprite.y = py;
  }
}

class Chip {
  public var px:Float;
  public var py:Float;
  public var vx:Float;
  public var vy:Float;
  public var color:Int;
  public var age = 0;

  public function new(px:Float, py:Float, vx:Float, vy:Float, color:Int) {
    this.px = px;
    this.py = py;
    this.vx = vx;
    this.vy = vy;
    this.color = color;
  }
}
