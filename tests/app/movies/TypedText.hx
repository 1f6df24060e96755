// A test movie for the player (AVM2) with a text field the user types into, as a game asks for a
// player's name: an input field in 宋体 under a Chinese label, and below it a row of squares, one
// per character the field holds (up to 20), whose colour spells the character's code: 6 bits in
// each of red, green and blue, each as 4 * bits + 2 (so a reading a little off still tells it).
// The rest of the row is black.
class TypedText {
  public static inline var ROW_TOP = 200;
  public static inline var SQUARE = 20;
  public static inline var STEP = 26;
  public static inline var SQUARES = 20;

  static var squares:flash.display.Shape;
  static var field:flash.text.TextField;

  static function main() {
    var stage = flash.Lib.current.stage;
    stage.align = untyped "";
    var label = new flash.text.TextField();
    label.defaultTextFormat = new flash.text.TextFormat("宋体", 22, 0x000000);
    label.selectable = false;
    label.text = "请输入你的名字：";
    label.x = 20;
    label.y = 40;
    label.width = 300;
    label.height = 34;
    flash.Lib.current.addChild(label);

    field = new flash.text.TextField();
    field.type = flash.text.TextFieldType.INPUT;
    field.defaultTextFormat = new flash.text.TextFormat("宋体", 24, 0x000000);
    field.border = true;
    field.background = true;
    field.backgroundColor = 0xffffff;
    field.x = 20;
    field.y = 90;
    field.width = 400;
    field.height = 36;
    flash.Lib.current.addChild(field);

    squares = new flash.display.Shape();
    flash.Lib.current.addChild(squares);
    field.addEventListener(flash.events.Event.CHANGE, function(_) draw());
    draw();
  }

  static function draw() {
    var g = squares.graphics;
    g.clear();
    var text = field.text;
    for (k in 0...SQUARES) {
      var colour = 0x000000;
      if (k < text.length) {
        var code = text.charCodeAt(k);
        colour = (((code >> 12) & 63) * 4 + 2) << 16 | (((code >> 6) & 63) * 4 + 2) << 8 |
          ((code & 63) * 4 + 2);
      }
      g.beginFill(colour);
      g.drawRect(20 + k * STEP, ROW_TOP, SQUARE, SQUARE);
      g.endFill();
    }
  }
}
