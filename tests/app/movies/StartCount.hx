// A test movie for the player (AVM2) that keeps a game's save: how many times it was started, in
// a shared object, as a game keeps its progress. Each start adds one and saves at once. The stage
// shows the count twice: as text in a Chinese device font, and as its colour (red 40 a start, up
// to six; green 0x80, blue 0x40), which a test reads back.
class StartCount {
  static function main() {
    flash.Lib.current.stage.align = untyped "";
    var save = flash.net.SharedObject.getLocal("starts");
    var count:Int = save.data.count == null ? 1 : save.data.count + 1;
    save.data.count = count;
    save.flush();
    var background = new flash.display.Shape();
    background.graphics.beginFill((Std.int(Math.min(count, 6)) * 40) << 16 | 0x8040);
    background.graphics.drawRect(0, 0, 550, 400);
    background.graphics.endFill();
    flash.Lib.current.addChild(background);
    var field = new flash.text.TextField();
    field.embedFonts = false;
    field.selectable = false;
    field.defaultTextFormat = new flash.text.TextFormat("宋体", 32, 0xffffff);
    field.width = 530;
    field.height = 60;
    field.x = 10;
    field.y = 20;
    field.text = "已启动 " + count + " 次";
    flash.Lib.current.addChild(field);
  }
}
