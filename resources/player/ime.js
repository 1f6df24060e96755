// Typing into a game's text fields with an input method (pinyin and the like).
//
// Ruffle takes a game's typed text through a hidden <input> of its own (#virtual-keyboard in the
// player's shadow root), which it focuses while a game's editable text field has the focus. Its
// input handler turns every character of that input's value into a key press for the game and
// empties the input, at every input event. During a composition that takes the input method's
// pre-edit ("n", "ni", ...) as typed letters and, by emptying the input under it, cuts the
// composition short: the letters reach the game and the chosen characters are lost or doubled.
//
// So while a composition is open here, Ruffle's handler sees none of it: the input keeps the
// pre-edit, shown as a small box where the user clicked into the game's field (the input method
// puts its candidate window beside the focused input's caret, which is there too). When the
// composition ends, what the input method committed is handed to Ruffle's handler as one input,
// the way it takes any typed text: each character once. A cancelled composition hands nothing.
"use strict";

const gameTyping = {
  keyboard: null,      // the input a composition is open in, else null
  pointer: null,       // where the last press in the page was, in the page's coordinates
  measure: null,       // a canvas context that measures the pre-edit's width

  // The pre-edit box's look; its font as the web engine's default Chinese sans face.
  fontSize: 16,
  fontFamily: '"Noto Sans CJK SC", sans-serif',

  install() {
    const capture = { capture: true };
    window.addEventListener("pointerdown", (event) => {
      this.pointer = { x: event.clientX, y: event.clientY };
    }, capture);
    window.addEventListener("compositionstart", (event) => {
      const input = this.keyboardOf(event);
      if (input === null) return;
      this.keyboard = input;
      this.place(input);
      this.show(input);
      this.report("start");
    }, capture);
    window.addEventListener("compositionupdate", (event) => {
      const input = this.keyboardOf(event);
      if (input !== null) this.show(input, event.data);
    }, capture);
    window.addEventListener("compositionend", (event) => {
      const input = this.keyboardOf(event);
      if (input === null) return;
      this.keyboard = null;
      this.hide(input);
      this.report(`end, ${[...input.value].length} characters`);
      // The value is what was committed (Ruffle empties the input after each input it takes);
      // an event that stays inside the player reaches only Ruffle's own handler. Not from here:
      // a composition also ends when Ruffle itself moves the focus, and Ruffle refuses to be
      // called back while it runs.
      queueMicrotask(() => {
        if (input.value !== "" && this.keyboard === null) input.dispatchEvent(new Event("input"));
      });
    }, capture);
    // Capture on the window comes before the input's own listeners (Ruffle's handler).
    window.addEventListener("input", (event) => {
      if (this.keyboardOf(event) !== null && (event.isComposing || this.keyboard !== null)) {
        event.stopImmediatePropagation();
      }
    }, capture);
    // Keys the input method takes for a composition are no key presses for the game (Ruffle
    // listens on the window).
    for (const type of ["keydown", "keyup", "keypress"]) {
      window.addEventListener(type, (event) => {
        if (this.keyboard !== null || event.isComposing || event.keyCode === 229) {
          event.stopImmediatePropagation();
        }
      }, capture);
    }
  },

  // The event's input when it is Ruffle's text input, else null.
  keyboardOf(event) {
    const target = event.composedPath()[0];
    return target instanceof HTMLInputElement && target.id === "virtual-keyboard" ? target : null;
  },

  // Puts the (still invisible) input where the user pressed inside the player, its height one
  // line of text, so that the input method's candidate window opens below the game's field.
  place(input) {
    const container = input.offsetParent;
    if (container === null || this.pointer === null) return;
    const box = container.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) return;
    const x = this.pointer.x - box.left;
    const y = this.pointer.y - box.top;
    if (x < 0 || y < 0 || x > box.width || y > box.height) return;
    // The page may be scaled (gamebox.setScale): the box is in the page's pixels, the input's
    // place in the container's own.
    const scale = box.width / container.offsetWidth;
    const height = this.fontSize + 8;
    Object.assign(input.style, {
      left: `${Math.round(x / scale)}px`,
      top: `${Math.round(y / scale - height / 2)}px`,
      height: `${height}px`,
    });
  },

  // The pre-edit box at the input's place: the input itself, made visible and as wide as text.
  show(input, text = input.value) {
    if (this.measure === null) this.measure = document.createElement("canvas").getContext("2d");
    this.measure.font = `${this.fontSize}px ${this.fontFamily}`;
    const width = Math.ceil(this.measure.measureText(text).width) + this.fontSize;
    Object.assign(input.style, {
      opacity: "1",
      width: `${width}px`,
      padding: "0 4px",
      border: "1px solid #7a7a7a",
      background: "#ffffff",
      color: "#000000",
      font: `${this.fontSize}px ${this.fontFamily}`,
      outline: "none",
      zIndex: "10",
    });
  },

  hide(input) {
    for (const name of ["opacity", "width", "padding", "border", "background", "color", "font",
                        "outline", "zIndex"]) {
      input.style[name] = "";
    }
  },

  // The program's debug log shows the page's messages; what was typed stays out of it.
  report(what) {
    console.debug(`composition ${what}`);
  },
};
gameTyping.install();
