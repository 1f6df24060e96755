import flash.display.Graphics;

// Drawing helpers more than one game uses.
class Paint {
  // The colour t of the way from a to b (0xRRGGBB; t from 0 to 1).
  public static function mix(a:Int, b:Int, t:Float):Int {
    var r = Std.int(((a >> 16) & 255) * (1 - t) + ((b >> 16) & 255) * t);
    var g = Std.int(((a >> 8) & 255) * (1 - t) + ((b >> 8) & 255) * t);
    var bl = Std.int((a & 255) * (1 - t) + (b & 255) * t);
    return (r << 16) | (g << 8) | bl;
  }

  // The outline of a five-pointed star around (cx, cy), point up; the caller fills it.
  public static function star(g:Graphics, cx:Float, cy:Float, outer:Float, inner:Float):Void {
    for (k in 0...11) {
      var r = k % 2 == 0 ? outer : inner;
      var a = -Math.PI / 2 + k * Math.PI / 5;
      if (k == 0) g.moveTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
      else g.lineTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
    }
  }
}
