// A test movie for the player (AVM2) that shows what it read of its own size, as a preloader or a
// game's size check reads it: loaderInfo.bytesLoaded and bytesTotal, as Chinese text and as two
// pairs of squares on a white stage that a test reads back. Each square's colour spells 18 bits, 6
// in each of red, green and blue, each as 4 * bits + 2 (so a reading a little off still tells it);
// the first square of a pair holds the high bits. The squares are drawn at every frame.
class LoadedBytes {
  public static inline var ROW_TOP = 200;
  public static inline var SQUARE = 40;
  public static inline var STEP = 60;

  static var squares:flash.display.Shape;
  static var field:flash.text.TextField;

  static function main() {
    var stage = flash.Lib.current.stage;
    stage.align = untyped "";
    field = new flash.text.TextField();
    field.defaultTextFormat = new flash.text.TextFormat("宋体", 24, 0x000000);
    field.selectable = false;
    field.x = 20;
    field.y = 40;
    field.width = 510;
    field.height = 40;
    flash.Lib.current.addChild(field);
    squares = new flash.display.Shape();
    flash.Lib.current.addChild(squares);
    flash.Lib.current.addEventListener(flash.events.Event.ENTER_FRAME, function(_) draw());
    draw();
  }

  static function square(k:Int, bits:Int) {
    var g = squares.graphics;
    g.beginFill((((bits >> 12) & 63) * 4 + 2) << 16 | (((bits >> 6) & 63) * 4 + 2) << 8 |
      ((bits & 63) * 4 + 2));
    g.drawRect(20 + k * STEP, ROW_TOP, SQUARE, SQUARE);
    g.endFill();
  }

  static function draw() {
    var info = flash.Lib.current.loaderInfo;
    var loaded:Int = Std.int(info.bytesLoaded);
    var total:Int = Std.int(info.bytesTotal);
    field.text = "已载入 " + loaded + " / " + total + " 字节";
    squares.graphics.clear();
    square(0, loaded >> 18);
    square(1, loaded & 0x3ffff);
    square(2, total >> 18);
    square(3, total & 0x3ffff);
  }
}
