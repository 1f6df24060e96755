import flash.media.Sound;
import flash.media.SoundTransform;

// Sound effects, embedded when a game is compiled (the WAV files come from make_sounds.py).
@:sound("click.wav") class ClickSound extends Sound {}
@:sound("score.wav") class ScoreSound extends Sound {}
@:sound("hit.wav") class HitSound extends Sound {}
@:sound("jump.wav") class JumpSound extends Sound {}
@:sound("bonus.wav") class BonusSound extends Sound {}
@:sound("over.wav") class OverSound extends Sound {}

class Sfx {
  static var sounds:Map<String, Sound> = new Map();

  public static function play(name:String, volume:Float = 0.6):Void {
    var sound = sounds.get(name);
    if (sound == null) {
      sound = switch (name) {
        case "click": new ClickSound();
        case "score": new ScoreSound();
        case "hit": new HitSound();
        case "jump": new JumpSound();
        case "bonus": new BonusSound();
        case "over": new OverSound();
        default: null;
      }
      if (sound == null) return;
      sounds.set(name, sound);
    }
    sound.play(0, 0, new SoundTransform(volume));
  }
}
