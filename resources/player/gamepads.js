"use strict";

// Ruffle asks for the gamepads at every frame, and the web engine then reads the computer's
// gamepads sixty times a second for as long as the page lives, even while no game plays. Ruffle
// turns no gamepad button into a key here (it is given no mapping), so it is given no gamepads.
if (navigator.getGamepads) navigator.getGamepads = () => [];
