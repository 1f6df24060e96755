// A test movie for the player (AVM2): rows of Chinese device text, one row per font name, as
// make_test_movie.py --text-rows writes them for AVM1: the same text, size, place and colour, on
// a white stage of the same size. The names (-D fonts=NAME|NAME|...) become string literals of
// the movie's code, as a game's own code has them.
class DeviceText {
  static macro function fontNames() {
    return macro $v{haxe.macro.Context.definedValue("fonts").split("|")};
  }

  #if !macro
  static function main() {
    // In the middle of the player, as make_test_movie.py's movies are (Haxe puts it top left).
    flash.Lib.current.stage.align = untyped "";
    var background = new flash.display.Shape();
    background.graphics.beginFill(0xffffff);
    background.graphics.drawRect(0, 0, 550, 400);
    background.graphics.endFill();
    flash.Lib.current.addChild(background);
    var fonts:Array<String> = fontNames();
    for (row in 0...fonts.length) {
      var field = new flash.text.TextField();
      field.embedFonts = false;
      field.selectable = false;
      field.defaultTextFormat = new flash.text.TextFormat(fonts[row], 24, 0x000000);
      field.width = 530;
      field.height = 38;
      field.x = 10;
      field.y = 10 + row * 38;
      field.text = "游戏结束重新开始";
      flash.Lib.current.addChild(field);
    }
  }
  #end
}
