import flash.display.Sprite;
import flash.display.StageAlign;
import flash.display.StageScaleMode;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.net.SharedObject;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.text.TextFormatAlign;
import flash.ui.Keyboard;

enum GameState {
  Ready;
  Playing;
  Over;
}

// What every sample game shares: a fixed-step loop at the movie's frame rate, the keyboard
// state, the score line with the best score kept between runs (a local shared object, as Flash
// games keep their saves), the start and game-over screens, and restart with Space, Enter or a
// click. A game overrides reset(), update() and, for input, the on* hooks.
class Game extends Sprite {
  public static inline var WIDTH = 480;
  public static inline var HEIGHT = 360;
  static inline var HUD_SIZE = 14;

  // The fonts the text fields name. The movie carries no glyphs: the player draws the text with
  // the computer's fonts (device text), as Chinese Flash games did. A game may name others in its
  // main() before it is made.
  public static var titleFont = "黑体";
  public static var textFont = "宋体";

  public var state(default, null):GameState = Ready;
  public var score(default, null):Int = 0;
  public var best(default, null):Int = 0;
  public var frame(default, null):Int = 0;

  var title:String;
  var help:String;
  var lowerIsBetter:Bool;
  var keys:Map<Int, Bool> = new Map();
  var field:Sprite = new Sprite();
  var hud:TextField;
  var banner:Sprite = new Sprite();
  var bannerTitle:TextField;
  var bannerText:TextField;
  var save:SharedObject;
  // Frames left of the pause after a round ends: a click or key meant for the game must not
  // start the next round before the player has seen the score.
  var calm = 0;

  // title and help show on the start screen; help says which keys do what.
  public function new(title:String, help:String, lowerIsBetter:Bool = false) {
    super();
    this.title = title;
    this.help = help;
    this.lowerIsBetter = lowerIsBetter;
    addChild(field);
    hud = label(HUD_SIZE, 0xFFFFFF, false);
    hud.x = 8;
    hud.y = 4;
    addChild(hud);
    addChild(banner);
    bannerTitle = label(28, 0xFFE060, true, titleFont);
    banner.addChild(bannerTitle);
    bannerText = label(16, 0xFFFFFF, true);
    banner.addChild(bannerText);
    try {
      save = SharedObject.getLocal(saveName(title));
      if (save.data.best != null) best = save.data.best;
    } catch (e:Dynamic) {
      save = null;
    }
    if (flash.Lib.current.stage != null) attach();
    else addEventListener(Event.ADDED_TO_STAGE, function(_) attach());
  }

  // Starts a game: the main of each sample calls it with its Game.
  public static function run(game:Game):Void {
    flash.Lib.current.addChild(game);
  }

  function attach():Void {
    var stage = flash.Lib.current.stage;
    stage.scaleMode = StageScaleMode.SHOW_ALL;
    stage.align = StageAlign.TOP;
    stage.addEventListener(KeyboardEvent.KEY_DOWN, keyDown);
    stage.addEventListener(KeyboardEvent.KEY_UP, function(e:KeyboardEvent) keys.remove(e.keyCode));
    stage.addEventListener(MouseEvent.MOUSE_DOWN, mouseDown);
    stage.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent) onMouseMove(e.stageX, e.stageY));
    addEventListener(Event.ENTER_FRAME, function(_) tick());
    stage.focus = stage;
    reset();
    showBanner(title, help + "\n\n按空格键或点击开始");
    redrawHud();
  }

  function keyDown(e:KeyboardEvent):Void {
    keys.set(e.keyCode, true);
    var start = e.keyCode == Keyboard.SPACE || e.keyCode == Keyboard.ENTER;
    if (state == Over && calm > 0) return;
    if (state != Playing) {
      if (start) begin();
      return;
    }
    onKey(e.keyCode);
  }

  function mouseDown(e:MouseEvent):Void {
    if (state == Over && calm > 0) return;
    if (state != Playing) {
      begin();
      return;
    }
    onClick(e.stageX, e.stageY);
  }

  function begin():Void {
    if (state == Over) reset();
    score = 0;
    frame = 0;
    state = Playing;
    banner.visible = false;
    Sfx.play("click");
    onStart();
    redrawHud();
  }

  function tick():Void {
    if (state != Playing) {
      if (calm > 0) calm--;
      idle();
      return;
    }
    frame++;
    update();
    redrawHud();
  }

  public function isDown(keyCode:Int):Bool {
    return keys.exists(keyCode);
  }

  public function addScore(points:Int):Void {
    score += points;
    redrawHud();
  }

  public function setScore(points:Int):Void {
    score = points;
    redrawHud();
  }

  // Ends the round; message shows above the score.
  public function gameOver(message:String = "游戏结束"):Void {
    if (state != Playing) return;
    state = Over;
    calm = 24;
    var better = lowerIsBetter ? (score > 0 && (best == 0 || score < best)) : score > best;
    if (better) {
      best = score;
      if (save != null) {
        save.data.best = best;
        try save.flush() catch (e:Dynamic) {}
      }
    }
    Sfx.play(better ? "bonus" : "over");
    showBanner(message, "得分 " + score + (better ? "  新纪录！" : "  最高分 " + best)
      + "\n\n按空格键或点击重新开始");
    redrawHud();
  }

  // A panel in the middle over the game's field, which stays visible around it.
  function showBanner(heading:String, text:String):Void {
    bannerTitle.text = heading;
    bannerText.text = text;
    var w = Math.max(bannerTitle.width, bannerText.width);
    var h = bannerTitle.height + 8 + bannerText.height;
    var top = (HEIGHT - h) / 2;
    bannerTitle.x = (WIDTH - bannerTitle.width) / 2;
    bannerTitle.y = top;
    bannerText.x = (WIDTH - bannerText.width) / 2;
    bannerText.y = top + bannerTitle.height + 8;
    var g = banner.graphics;
    g.clear();
    g.beginFill(0x000000, 0.6);
    g.drawRoundRect((WIDTH - w) / 2 - 20, top - 12, w + 40, h + 24, 16, 16);
    g.endFill();
    banner.visible = true;
    addChild(banner);
  }

  function redrawHud():Void {
    hud.text = "得分 " + score + "　　最高分 " + best + hudExtra();
    // Big numbers, or a wider face standing in for a missing font, must not push the end of the
    // line off the stage: it gets smaller instead.
    var size = HUD_SIZE;
    while (hud.width > WIDTH - 2 * hud.x && size > 10) {
      hud.setTextFormat(new TextFormat(null, --size));
    }
    addChild(hud);
  }

  // Flash refuses a shared object whose name holds a space or one of ~%&\;:"',<>?# (it gets
  // none, and the best score would be lost): those become "_".
  static function saveName(title:String):String {
    return "gamebox-" + ~/[~%&\\;:"',<>?# ]/g.replace(title, "_");
  }

  // A text field that sizes itself to its text: a computer without the named font draws it in
  // another face, wider or narrower, and nothing may be cut off. font: textFont unless given.
  public static function label(size:Int, color:Int, centred:Bool, ?font:String):TextField {
    var text = new TextField();
    text.embedFonts = false;
    var format = new TextFormat(font != null ? font : textFont, size, color, true);
    if (centred) format.align = TextFormatAlign.CENTER;
    text.defaultTextFormat = format;
    text.selectable = false;
    text.mouseEnabled = false;
    text.autoSize = centred ? TextFieldAutoSize.CENTER : TextFieldAutoSize.LEFT;
    text.multiline = true;
    return text;
  }

  // Hooks for the games.
  function reset():Void {}
  function onStart():Void {}
  function update():Void {}
  // Every frame while no round runs (start and game-over screens): a little life in the field.
  function idle():Void {}
  function onKey(keyCode:Int):Void {}
  function onClick(x:Float, y:Float):Void {}
  function onMouseMove(x:Float, y:Float):Void {}
  // More items for the score line, each led by two ideographic spaces like the line's own.
  function hudExtra():String {
    return "";
  }
}
