"use strict";

// Ruffle makes an audio context for every movie. This web engine keeps a few MiB of every
// audio output it ever opened until the program ends, so memory grew with every game played.
// All movies share one context instead, each behind an output of its own that is cut when the
// movie goes.
//
// Between movies the context is suspended: running, it keeps the web engine's audio service
// busy (3 % of a core on the game list, with nothing to play). The next movie resumes it. Ruffle
// holds a new movie back for 200 ms when it finds its context not "running" (time for the
// context to resume by itself), so a context that this page is resuming says "running" already:
// the movie starts at once, and its first sound waits the few milliseconds the resume takes.
const sharedAudio = {
  context: null,
  output: null,
  resting: false,  // suspended by this page (or about to be)

  open(NativeAudioContext, options) {
    if (this.context === null) this.context = new NativeAudioContext(options);
    const context = this.context;
    this.cut();
    this.wake();
    const output = context.createGain();
    output.connect(context.destination);
    this.output = output;
    return new Proxy(context, {
      get(target, name) {
        if (name === "destination") return output;
        if (name === "state") return sharedAudio.state();
        if (name === "close") {
          return () => {
            output.disconnect();
            return Promise.resolve();
          };
        }
        const value = Reflect.get(target, name, target);
        return typeof value === "function" ? value.bind(target) : value;
      },
      set(target, name, value) {
        return Reflect.set(target, name, value, target);
      },
    });
  },

  // The context's state as a movie should see it: one being resumed counts as running.
  state() {
    const state = this.context.state;
    return state === "suspended" && !this.resting ? "running" : state;
  },

  // Silences the movie that plays.
  cut() {
    if (this.output !== null) this.output.disconnect();
    this.output = null;
  },

  // No movie plays: silent, and the sound output stopped.
  rest() {
    this.cut();
    if (this.context === null || this.resting) return;
    this.resting = true;
    this.context.suspend().catch(() => {});
  },

  // Called in the order of rest: a suspension still under way is followed by this resumption.
  wake() {
    if (!this.resting) return;
    this.resting = false;
    this.context.resume().catch((error) => console.error(error));
  },
};
{
  const NativeAudioContext = window.AudioContext;
  const SharedAudioContext = function AudioContext(options) {
    return sharedAudio.open(NativeAudioContext, options);
  };
  SharedAudioContext.prototype = NativeAudioContext.prototype;
  window.AudioContext = SharedAudioContext;
}
