// A test movie for the player (AVM2) that shows which keys the game holds: a square per key it
// watches (up, down, left, right, Space, Enter, Z, X, W, in rows of three), green while held and
// red while not, its blue 16 for each key-down the game has had (repeats included, up to 15);
// and the held keys' names as text in a Chinese device font.
class HeldKeys {
  static var codes = [38, 40, 37, 39, 32, 13, 90, 88, 87];
  static var names = ["上", "下", "左", "右", "空格", "回车", "Z", "X", "W"];
  static var held = new Map<Int, Bool>();
  static var downs = new Map<Int, Int>();
  static var squares:flash.display.Shape;
  static var field:flash.text.TextField;

  static function main() {
    var stage = flash.Lib.current.stage;
    stage.align = untyped "";
    squares = new flash.display.Shape();
    flash.Lib.current.addChild(squares);
    field = new flash.text.TextField();
    field.embedFonts = false;
    field.selectable = false;
    field.defaultTextFormat = new flash.text.TextFormat("宋体", 24, 0xffffff);
    field.width = 530;
    field.height = 40;
    field.x = 10;
    field.y = 8;
    flash.Lib.current.addChild(field);
    stage.addEventListener(flash.events.KeyboardEvent.KEY_DOWN, function(e) {
      held.set(e.keyCode, true);
      downs.set(e.keyCode, (downs.exists(e.keyCode) ? downs.get(e.keyCode) : 0) + 1);
      draw();
    });
    stage.addEventListener(flash.events.KeyboardEvent.KEY_UP, function(e) {
      held.remove(e.keyCode);
      draw();
    });
    draw();
  }

  static function draw() {
    var g = squares.graphics;
    g.clear();
    g.beginFill(0x000000);
    g.drawRect(0, 0, 550, 400);
    g.endFill();
    var shown = [];
    for (i in 0...codes.length) {
      var code = codes[i];
      var down = held.exists(code);
      if (down) shown.push(names[i]);
      var count = downs.exists(code) ? downs.get(code) : 0;
      var blue = Std.int(Math.min(count, 15)) * 16;
      g.beginFill((down ? 0x00c800 : 0xc80000) | blue);
      g.drawRect(10 + (i % 3) * 180, 60 + Std.int(i / 3) * 110, 170, 100);
      g.endFill();
    }
    field.text = "按住的键：" + (shown.length == 0 ? "无" : shown.join(" "));
  }
}
