// A gamepad in the page types keys through the same path as the keyboard, so
// the game cannot tell them apart and its screen never changes: the d-pad dials
// a digit that the line under the game shows, a button types it, one erases,
// one is Enter, one is Esc; at the title the face buttons type the menu's
// letters. The pads are read each animation frame, and only while one is there.
'use strict';

(function () {
  // The buttons of the Gamepad API's standard layout.
  const A = 0, B = 1, X = 2, Y = 3, BACK = 8, START = 9, UP = 12, DOWN = 13, LEFT = 14, RIGHT = 15;

  // What a button does at the title, when an online room offers another match,
  // and everywhere else: a key's name as a keyboard event gives it, 'digit' for
  // the dialled digit, 'up' and 'down' to turn the dial. Start at the title
  // plays against the computer, the menu's first choice; the instructions take
  // any key, so they have the numbers' buttons.
  const kTable = [
    [A, 'c', 'y', 'digit'],
    [X, 't', null, null],
    [Y, 'd', null, null],
    [B, 'i', null, 'Backspace'],
    [START, 'c', 'y', 'Enter'],
    [BACK, 'Escape', 'Escape', 'Escape'],
    [UP, null, null, 'up'],
    [DOWN, null, null, 'down'],
    [RIGHT, null, null, 'digit'],
    [LEFT, null, null, 'Backspace'],
  ];
  const kColumn = { title: 1, offer: 2 };

  // The key a pressed button types, or null; turns the dial in state.
  function padKey(state, button, where) {
    const row = kTable.find((r) => r[0] === button);
    const what = row ? row[kColumn[where] || 3] : null;
    if (what === 'up' || what === 'down') {
      state.digit = (state.digit + (what === 'up' ? 1 : 9)) % 10;
      return null;
    }
    return what === 'digit' ? String(state.digit) : what;
  }

  function announcement(state, where) {
    if (where === 'title') return 'Gamepad: A Computer, X Two players, Y Demo, B Instructions, Back Esc';
    if (where === 'offer') return 'Gamepad: A or Start plays again, Back leaves';
    return `Gamepad digit ${state.digit}: up/down dials, A types it, B erases, Start is Enter, Back is Esc`;
  }

  const state = { digit: 0 };
  const held = new Map(); // each pad's buttons held at the last look, by its index
  const line = document.getElementById('pad-line');
  let looking = false;

  const where = () => (!window.Module || !Module.page || !Module.page.where ? 'title' : Module.page.where());

  function pads() {
    return navigator.getGamepads ? [...navigator.getGamepads()].filter((p) => p && p.connected) : [];
  }

  function show(text) {
    if (!line) return;
    const hidden = text === null;
    if (line.hidden === hidden && line.textContent === (text || '')) return;
    line.hidden = hidden;
    line.textContent = text || '';
    if (Module.page && Module.page.fit) Module.page.fit();
  }

  // One look at every pad: a button pressed since the last look types its key.
  function look() {
    const now = pads();
    if (now.length === 0) {
      looking = false;
      held.clear();
      show(null);
      return;
    }
    for (const pad of now) {
      const before = held.get(pad.index) || [];
      const pressed = pad.buttons.map((b) => b.pressed);
      pressed.forEach((down, button) => {
        if (!down || before[button]) return;
        const key = padKey(state, button, where());
        if (key !== null && Module.ddHost) Module.ddHost.press(key);
      });
      held.set(pad.index, pressed);
    }
    show(announcement(state, where()));
    requestAnimationFrame(look);
  }

  function startLooking() {
    if (looking) return;
    looking = true;
    requestAnimationFrame(look);
  }

  // Browsers name a pad only once one of its buttons is pressed; a pad already
  // named when the page opens is looked at from the start.
  window.addEventListener('gamepadconnected', startLooking);
  if (pads().length) startLooking();

})();
