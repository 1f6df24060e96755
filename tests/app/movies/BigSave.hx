// A test movie for the player (AVM2) that saves two shared objects in one frame, as a game saves
// its settings and its progress: a small one, then one larger than the program keeps of a game
// (17 MiB). Its stage shows what each flush() told it: red 0x40 always, green 0x80 when the small
// one was flushed, blue 0x80 when the large one was refused (an error, or any status but
// "flushed").
class BigSave {
  static function flushed(save:flash.net.SharedObject):Bool {
    try {
      return Std.string(save.flush()) == "flushed";
    } catch (error:Dynamic) {
      return false;
    }
  }

  static function main() {
    flash.Lib.current.stage.align = untyped "";
    var small = flash.net.SharedObject.getLocal("small");
    small.data.level = 3;
    var smallKept = flushed(small);
    var big = flash.net.SharedObject.getLocal("big");
    var blob = "0123456789abcdef";
    while (blob.length < 17 * 1024 * 1024) blob += blob;
    big.data.blob = blob;
    var bigKept = flushed(big);
    var background = new flash.display.Shape();
    background.graphics.beginFill(0x400000 | (smallKept ? 0x8000 : 0) | (bigKept ? 0 : 0x80));
    background.graphics.drawRect(0, 0, 550, 400);
    background.graphics.endFill();
    flash.Lib.current.addChild(background);
  }
}
