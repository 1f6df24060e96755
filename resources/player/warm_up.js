"use strict";

// What the page does before its first game so that the game starts sooner.
const warmUp = {
  frameCount: 2,
  // The size Ruffle draws device text's glyphs at, and characters common in games' texts.
  fontSizes: ["64px", "bold 64px"],
  characters:
    " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz:.,!?%/-+()" +
    "游戏开始结束重新再玩暂停继续返回菜单帮助说明操作方法选择难度简单普通困难关卡第级分数得最高" +
    "记录时间生命体力金币奖励胜利失败过成功按键空格方向左右上下鼠标点击移动跳跃射击发子弹吃" +
    "的一是不了人我在有他这中大来个到说们为你出也年就要以会着去过可里后小么心多天能好都没" +
    "起还发事只作当想看无手十用主行方又如前所本见头面同三已从动两长请将把被让进入退确定取消",

  // Ruffle asks for its frames with requestAnimationFrame, and a hidden page gets none (and its
  // timers wait a second each): while this lasts, a message the page sends itself stands for the
  // next frame. done settles after count frames.
  frames(count) {
    const own = Object.getOwnPropertyDescriptor(window, "requestAnimationFrame");
    const channel = new MessageChannel();
    let callbacks = [];
    let framesRun = 0;
    let settle = null;
    const done = new Promise((resolve) => (settle = resolve));
    channel.port1.onmessage = () => {
      const due = callbacks;
      callbacks = [];
      const now = performance.now();
      for (const callback of due) {
        try {
          callback(now);
        } catch (error) {
          console.error(error);
        }
      }
      if (++framesRun >= count) settle();
    };
    window.requestAnimationFrame = (callback) => {
      if (callbacks.length === 0) channel.port2.postMessage(null);
      callbacks.push(callback);
      return 0;
    };
    return {
      done,
      end() {
        callbacks = [];
        channel.port1.close();
        if (own) {
          Object.defineProperty(window, "requestAnimationFrame", own);
        } else {
          delete window.requestAnimationFrame;
        }
      },
    };
  },

  // The web engine opens a face, and each glyph of it, the first time text needs them: in the
  // first game that took 40-50 ms of its first frame. One face list at a time, so that a game
  // asked for meanwhile waits for one at most.
  fontsLeft: [],
  fonts() {
    const context = new OffscreenCanvas(8, 8).getContext("2d");
    if (context === null) return;
    this.fontsLeft = Object.keys(deviceFonts.kinds).flatMap((kind) =>
      this.fontSizes.map((size) => `${size} ${deviceFonts.familiesOf(kind)}`),
    );
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const font = this.fontsLeft.shift();
      if (font === undefined) {
        channel.port1.close();
        return;
      }
      context.font = font;
      for (const character of this.characters) context.measureText(character);
      channel.port2.postMessage(null);
    };
    channel.port2.postMessage(null);
  },

  stopFonts() {
    this.fontsLeft = [];
  },
};

// The smallest movie Ruffle plays: an uncompressed header (FWS, version 10, 20 bytes long), a
// stage of half a pixel square, 12 frames a second, one frame; then ShowFrame and End.
const emptyMovie = [70, 87, 83, 10, 20, 0, 0, 0, 48, 10, 0, 160, 0, 12, 1, 0, 64, 0, 0, 0];
