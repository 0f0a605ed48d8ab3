// The browser host's JavaScript half, run inside the game's module (--pre-js):
// the page's keys as the PC's key codes, the game's waits as promises, the
// canvas drawn from the pixels the game made, the speaker on Web Audio's clock, a
// hidden tab's pause, and window.dskduel, the page's face for tests and benchmarks.
// Needs a <canvas id="screen"> of 640 x 480 in the page; #sound-line, #message
// and the page's hooks in Module.page are used when they are there.

Module.ddHost = (function () {
  'use strict';
  const kWidth = 640;
  const kHeight = 480;
  const kBreak = 256;       // Ctrl-Break, as web_host.cpp reads it
  const kTextBase = 0x10000; // a typed character's code point above this
  const kAmplitude = 0.18;  // the speaker's loudness, the window's 6000 of 32767
  const kRampSeconds = 0.001; // on and off glide over a few ms: no click
  const kStopAfterSeconds = 0.02; // an oscillator stops once its glide to 0 is over
  const kIdleSeconds = 2; // the audio device rests after this long without a sound
  const kGameNames = ['seed', 'words', 'keys', 'mute', 'skill', 'online', 'room', 'replay', 'watch'];
  const kAudioLeadSeconds = 0.05; // how far ahead of the audio clock events are placed

  // The BIOS scan codes of the keys without a character that the game takes;
  // the function keys stay the browser's (F5 reloads, F11 is full screen).
  const kScanCodes = {
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79,
    ArrowDown: 80, PageDown: 81, Insert: 82, Delete: 83,
  };

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(kWidth, kHeight);

  const face = {
    state: 'loading',
    exitCode: null,
    message: null,       // why the game did not start
    paused: false,       // the tab is hidden and the game held
    firstPictureAt: null, // performance.now() when the first picture was drawn
    startedAt: null,      // ... when the game started
    waitingSince: null,   // ... when the key wait under way began
    screen() {
      if (lastFrame) return lastFrame.slice();
      return framePtr ? HEAPU8.slice(framePtr, framePtr + kWidth * kHeight) : new Uint8Array(kWidth * kHeight);
    },
    soundLog() { return soundLines.map((line) => line + '\n').join(''); },
    match: 1,            // which match in the room this is: each has its own sound log
    earlierSoundLogs: [], // the room's matches before this one's
    offering: false,     // the game asks whether to play another match in the room
    pendingKeys() { return keys.length; },
    seed: null,          // the match's seed, once the game has chosen it
    catchingUp: false,   // a reloaded page replays its online match so far
    caughtUp: null,      // once it has: { sounds, soundLines }, what it had sounded and logged then
    sounds: 0,           // the tones and bells the game has handed to the speaker
    status: '',          // where a match over the network stands, as the status line says it
    kept: null,          // what keep() gave last
    // The match so far, to keep or share: 'replay' (its file's text and link) or 'gif' (and its GIF).
    keep(what) { return askToKeep(what); },
  };
  window.dskduel = face;

  const keys = [];
  let wake = null;
  let framePtr = 0;   // the game's picture: its colour numbers,
  let rgbaPtr = 0;    // the same in the canvas's pixels,
  let lit = false;    // and whether it shows anything but black
  let lastFrame = null;
  let drawPending = false;
  const soundLines = [];

  // --- Keys ---

  // The codes a key event gives the game, or null for a key the game has no use
  // for, which the browser keeps: its shortcuts (Ctrl+R, Ctrl+L, F5, Alt+Left),
  // Tab to reach the page's controls, and the function keys.
  function codesOf(e) {
    if (e.isComposing) return null;
    if (e.ctrlKey && (e.key === 'c' || e.key === 'C' || e.key === 'Cancel' || e.code === 'Pause')) {
      return [kBreak];
    }
    if (e.metaKey) return null;
    // Ctrl with Alt is AltGr on many layouts: it types text and nothing else.
    const altGr = e.ctrlKey && e.altKey;
    if ((e.ctrlKey || e.altKey) && !altGr) return null;
    const text = [...e.key].length === 1;
    if (altGr && !text) return null;
    switch (e.key) {
      case 'Enter': return [13];
      case 'Backspace': return [8];
      case 'Escape': return [27];
      default: break;
    }
    if (kScanCodes[e.key]) return [0, kScanCodes[e.key]];
    if (text) return [kTextBase + e.key.codePointAt(0)];
    return null;
  }

  function give(codes) {
    if (face.state === 'ended' || face.state === 'failed') return;
    keys.push(...codes);
    if (wake) wake();
  }

  function onKeyDown(e) {
    startSound();
    if (e.altKey && e.key === 'Enter') {
      e.preventDefault();
      if (Module.page) Module.page.toggleFullScreen();
      return;
    }
    if (e.key === 'PrintScreen') {
      e.preventDefault();
      savePicture();
      return;
    }
    const codes = codesOf(e);
    if (codes === null) return;
    e.preventDefault();
    give(codes);
  }

  // The page's on-screen keys: a key name as a keyboard event gives it, taken
  // through the same rules as the keyboard's.
  function press(key) {
    startSound();
    const codes = codesOf({ key, code: '', ctrlKey: false, altKey: false, metaKey: false, shiftKey: false });
    if (codes !== null) give(codes);
  }

  // Most desktops take PrtSc for themselves; when only its release reaches the
  // page, that saves the picture.
  let printSeen = false;
  function onKeyUp(e) {
    if (e.key !== 'PrintScreen') return;
    if (!printSeen) savePicture();
    printSeen = false;
  }

  let pictureNumber = 0;
  function savePicture() {
    printSeen = true;
    canvas.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'dskduel-' + String(pictureNumber++).padStart(3, '0') + '.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
  }

  canvas.addEventListener('keydown', onKeyDown);
  canvas.addEventListener('keyup', onKeyUp);
  canvas.addEventListener('pointerdown', () => { startSound(); canvas.focus(); });

  function takeKey() {
    return keys.length ? keys.shift() : -1;
  }

  // The game waits for a key: nothing runs until one comes or the time is up.
  function waitKey(timeoutMs) {
    if (keys.length) return Promise.resolve(1);
    if (asked) return Promise.resolve(kAsked);
    face.state = 'waiting';
    face.waitingSince = performance.now();
    return new Promise((resolve) => {
      let timer = 0;
      wake = () => {
        if (timer) clearTimeout(timer);
        wake = null;
        face.state = 'running';
        resolve(keys.length ? 1 : asked ? kAsked : 0);
      };
      if (timeoutMs >= 0) timer = setTimeout(wake, timeoutMs);
    });
  }

  // A hidden tab holds the game where it is: a sleep that ends while the tab is
  // hidden waits for it to show again, and the game's pace starts anew from then.
  let hidden = false;
  const shownAgain = [];

  async function sleepUntil(wallMs) {
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, wallMs - performance.now())));
    while (hidden) await new Promise((resolve) => shownAgain.push(resolve));
  }

  function onVisibility() {
    hidden = document.hidden;
    face.paused = hidden;
    if (audio) {
      if (hidden) {
        audio.context.suspend();
      } else if (!audio.resting) {
        audio.context.resume();
      }
      // The audio clock stood still while the page's went on: tie them again.
      audio.offset = null;
    }
    if (!hidden) shownAgain.splice(0).forEach((resolve) => resolve());
  }
  document.addEventListener('visibilitychange', onVisibility);

  // --- Pictures ---

  function show(ptr, rgba, anyLit) {
    framePtr = ptr;
    rgbaPtr = rgba;
    lit = anyLit;
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(draw);
    }
  }

  function draw() {
    drawPending = false;
    image.data.set(HEAPU8.subarray(rgbaPtr, rgbaPtr + kWidth * kHeight * 4));
    context.putImageData(image, 0, 0);
    if (lit && face.firstPictureAt === null) face.firstPictureAt = performance.now();
  }

  // --- Sound ---

  // Each tone and each bell has its own oscillator, started when it sounds and
  // stopped when it ends, and the audio device rests after a while of silence:
  // a page that waits at a prompt costs nothing for its sound.
  let audio = null;
  let muted = false;
  let volume = 1;

  function soundNote() {
    const line = document.getElementById('sound-line');
    if (!line) return;
    if (face.state === 'ended' || face.state === 'failed') {
      line.textContent = '';
    } else if (muted) {
      line.textContent = 'Sound is off.';
    } else if (!audio || (audio.context.state !== 'running' && !audio.resting && !hidden)) {
      line.textContent = 'Sound starts with your first key, click or tap.';
    } else {
      line.textContent = '';
    }
  }

  function loudness() { return muted ? 0 : volume; }

  // Browsers let a page sound only after a gesture; the first key or click calls this.
  function startSound() {
    if (audio) {
      if (audio.context.state === 'suspended' && !audio.resting && !hidden) audio.context.resume();
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    const context = new AudioContextClass({ latencyHint: 'interactive' });
    const master = context.createGain();
    master.gain.setValueAtTime(loudness(), 0);
    master.connect(context.destination);
    // The tone goes through duck, which the bell closes while it sounds.
    const duck = context.createGain();
    duck.connect(master);
    audio = { context, master, duck, tone: null, offset: null, last: 0, quietUntil: 0, resting: false, restTimer: 0 };
    context.onstatechange = soundNote;
    if (context.state === 'suspended' && !hidden) context.resume();
    soundNote();
  }

  // The audio device wakes for a sound and rests once the last one is over.
  function rouse() {
    if (audio.resting) {
      audio.resting = false;
      audio.offset = null;
      if (!hidden) audio.context.resume();
    }
    clearTimeout(audio.restTimer);
    audio.restTimer = 0;
  }

  function restLater() {
    clearTimeout(audio.restTimer);
    if (audio.tone) return;
    const quiet = Math.max(0, audio.quietUntil - audio.context.currentTime);
    audio.restTimer = setTimeout(() => {
      audio.restTimer = 0;
      if (audio.tone || audio.context.currentTime < audio.quietUntil) return restLater();
      audio.resting = true;
      audio.context.suspend();
    }, (quiet + kIdleSeconds) * 1000);
  }

  function playable() {
    return audio && !hidden && (audio.context.state === 'running' || audio.resting);
  }

  // The audio clock's time for a moment on the page's clock. The two are tied
  // once, a little ahead, so that every event keeps its distance from the others
  // (a 40 ms tone lasts 40 ms); they are tied again only when an event would
  // fall behind the audio clock.
  function audioTime(wallMs) {
    const context = audio.context;
    const now = context.currentTime - performance.now() / 1000;
    if (audio.offset === null || wallMs / 1000 + audio.offset < context.currentTime + 0.005) {
      audio.offset = now + kAudioLeadSeconds + (context.baseLatency || 0);
    }
    const t = Math.max(wallMs / 1000 + audio.offset, audio.last);
    audio.last = t;
    return t;
  }

  // A square wave through its own gain, silent until it is opened.
  function voice(into, t) {
    const gain = audio.context.createGain();
    gain.gain.setValueAtTime(0, t);
    gain.connect(into);
    const oscillator = audio.context.createOscillator();
    oscillator.type = 'square';
    oscillator.connect(gain);
    oscillator.start(t);
    oscillator.onended = () => { oscillator.disconnect(); gain.disconnect(); };
    return { oscillator, gain };
  }

  function tone(wallMs, hz) {
    ++face.sounds;
    if (!playable()) return;
    rouse();
    const t = audioTime(wallMs);
    if (hz > 0) {
      if (!audio.tone) audio.tone = voice(audio.duck, t);
      audio.tone.oscillator.frequency.setValueAtTime(hz, t);
      audio.tone.gain.gain.setTargetAtTime(kAmplitude, t, kRampSeconds);
    } else if (audio.tone) {
      audio.tone.gain.gain.setTargetAtTime(0, t, kRampSeconds);
      audio.tone.oscillator.stop(t + kStopAfterSeconds);
      audio.tone = null;
      audio.quietUntil = Math.max(audio.quietUntil, t + kStopAfterSeconds);
    }
    restLater();
  }

  // The bell sounds over the tone, which goes on underneath and is heard again
  // when the bell ends; a bell during a bell rings on from its own start.
  function beep(wallMs, hz, ms) {
    ++face.sounds;
    if (!playable()) return;
    rouse();
    const t = audioTime(wallMs);
    const end = t + ms / 1000;
    const bell = voice(audio.master, t);
    bell.oscillator.frequency.setValueAtTime(hz, t);
    bell.gain.gain.setTargetAtTime(kAmplitude, t, kRampSeconds);
    bell.gain.gain.setTargetAtTime(0, end, kRampSeconds);
    bell.oscillator.stop(end + kStopAfterSeconds);
    if (audio.bell) audio.bell.gain.gain.cancelScheduledValues(t);
    if (audio.bell) audio.bell.gain.gain.setTargetAtTime(0, t, kRampSeconds);
    audio.bell = bell;
    audio.duck.gain.cancelScheduledValues(t);
    audio.duck.gain.setTargetAtTime(0, t, kRampSeconds);
    audio.duck.gain.setTargetAtTime(1, end, kRampSeconds);
    audio.quietUntil = Math.max(audio.quietUntil, end + kStopAfterSeconds);
    restLater();
  }

  function setLoudness() {
    if (audio) audio.master.gain.setTargetAtTime(loudness(), audio.context.currentTime, kRampSeconds);
  }

  function setMute(on) {
    muted = on;
    setLoudness();
    if (Module.page) Module.page.muteChanged(on);
    soundNote();
  }

  function setVolume(share) {
    volume = Math.min(1, Math.max(0, share));
    setLoudness();
  }

  // --- Keeping the match ---

  // The page asks for the match so far: its replay and link (bit 1) and its
  // GIF (bit 2). The game answers at its next key wait, or at once when its
  // run is over, through kept() and keptGif().
  const kAsked = 2; // what waitKey gives for an ask
  let asked = 0;
  let askWake = null;
  const answers = []; // the promises of keep(), oldest first

  function ask(bits) {
    asked |= bits;
    if (wake) wake();
    else if (askWake) askWake();
  }

  function takeAsk() {
    const bits = asked;
    asked = 0;
    return bits;
  }

  function waitAsk() {
    if (asked) return Promise.resolve(1);
    return new Promise((resolve) => {
      askWake = () => {
        askWake = null;
        resolve(1);
      };
    });
  }

  // The match: { replay: the file's text, link: the ?replay= value, seed, gif: bytes when asked }.
  function askToKeep(what) {
    return new Promise((resolve) => {
      answers.push({ gif: what === 'gif', resolve });
      ask(what === 'gif' ? 3 : 1);
    });
  }

  function kept(replay, link, final) {
    face.kept = Object.assign({}, face.kept, { replay, link, final });
    for (let i = 0; i < answers.length; ++i) {
      if (answers[i].gif) continue;
      answers.splice(i--, 1)[0].resolve(face.kept);
    }
  }

  function keptGif(ptr, size) {
    face.kept = Object.assign({}, face.kept, { gif: HEAPU8.slice(ptr, ptr + size) });
    answers.splice(0).forEach((answer) => answer.resolve(face.kept));
  }

  // The match's seed, shown so that its skyline can be played again.
  function seedShown(seed) {
    face.seed = seed;
    if (Module.page && Module.page.seedShown) Module.page.seedShown(seed);
  }

  // A replay file dropped on the page, kept across the page's reload that plays it.
  const kDroppedKey = 'dskduel-dropped-replay';
  function dropped() {
    try {
      const text = sessionStorage.getItem(kDroppedKey) || '';
      sessionStorage.removeItem(kDroppedKey);
      return text;
    } catch {
      return '';
    }
  }

  // The address of a replay from a dropped file, so that reloading or sharing it plays it again.
  function replayAddress(link) {
    const query = new URLSearchParams(location.search);
    if (!query.has('replay')) {
      const mute = query.get('mute');
      history.replaceState(null, '', location.pathname + '?' + (mute !== null ? 'mute=' + mute + '&' : '') +
        'replay=' + link);
    }
  }

  // --- An online seat kept across a reload ---

  // The room, seat and token of the online match under way in this tab, for
  // the address that plays it: a reloaded page takes its seat back with them.
  // Only this tab keeps them (session storage), and never in the address, which
  // may be shared.
  const kSeatKey = 'dskduel-seat';
  function seatKept() {
    try {
      const kept = JSON.parse(sessionStorage.getItem(kSeatKey) || 'null');
      return kept && kept.query === query() ? kept.seat + ' ' + kept.code + ' ' + kept.token : '';
    } catch {
      return '';
    }
  }

  function keepSeat(seat, code, token) {
    try {
      sessionStorage.setItem(kSeatKey, JSON.stringify({ query: query(), seat, code, token }));
    } catch {
      // A browser that keeps nothing starts a reloaded page afresh.
    }
  }

  function forgetSeat() {
    try {
      sessionStorage.removeItem(kSeatKey);
    } catch {
      // Nothing was kept.
    }
  }

  // Both players of the room play another match: its sound log starts afresh.
  function newMatch() {
    face.earlierSoundLogs.push(face.soundLog());
    soundLines.length = 0;
    face.caughtUp = null;
    face.match += 1;
    if (Module.page && Module.page.newMatch) Module.page.newMatch();
  }

  function offering(on) {
    face.offering = on;
    if (Module.page && Module.page.offering) Module.page.offering(on);
  }

  function catchingUp(on) {
    face.catchingUp = on;
    if (!on) face.caughtUp = { sounds: face.sounds, soundLines: soundLines.length };
  }

  // --- The run ---

  function ended(code) {
    // The game's memory is freed as its run ends: the last picture is kept here.
    if (framePtr) lastFrame = HEAPU8.slice(framePtr, framePtr + kWidth * kHeight);
    face.exitCode = code;
    face.state = 'ended';
    status('');
    keys.length = 0;
    if (audio) tone(performance.now(), 0);
    soundNote();
    if (Module.page) Module.page.ended(code);
  }

  // A wrong address: the game does not start, and ends as a wrong command line does.
  function refuse(message) {
    face.message = message;
    if (Module.page) Module.page.refused(message);
    ended(2);
  }

  // Another run's note for the player (a word the game ignores), shown beside the game.
  function notice(text) {
    if (Module.page) Module.page.notice(text);
  }

  // Where a match over the network stands ("DisketteDuel - your turn"), in the
  // page's status line; '' when no match is under way.
  function status(text) {
    face.status = text;
    if (Module.page && Module.page.status) Module.page.status(text);
  }

  // A sentence of what the screen shows, for a screen reader and the transcript.
  function say(text, assertive) {
    if (Module.page && Module.page.say) Module.page.say(text, assertive);
  }

  // The page could not load or run the game at all.
  function failed(message) {
    face.state = 'failed';
    face.message = message;
    soundNote();
  }

  // The address's query with only the game's own names: the others belong to
  // whoever made the link (utm_source, fbclid) and are none of the game's business.
  function query() {
    const pairs = location.search.replace(/^\?/, '').split('&').filter((pair) => {
      const name = pair.split('=')[0].replace(/\+/g, ' ');
      try {
        return kGameNames.includes(decodeURIComponent(name));
      } catch {
        return true; // a broken escape: the game says so
      }
    });
    return pairs.length ? '?' + pairs.join('&') : '';
  }

  function start(mute) {
    face.startedAt = performance.now();
    face.state = 'running';
    setMute(mute);
    if (Module.page && Module.page.started) Module.page.started();
  }

  canvas.focus();
  soundNote();

  return {
    takeKey, waitKey, sleepUntil, show, tone, beep, start, ended, refuse, notice, status, say, failed, query, press,
    ask, takeAsk, waitAsk, askToKeep, kept, keptGif, seedShown, dropped, replayAddress,
    seatKept, keepSeat, forgetSeat, catchingUp, newMatch, offering,
    matchSeed: (seed) => { face.seed = seed; },
    soundLine: (line) => soundLines.push(line),
    // Every key the game takes, typed ahead or from the page, in order.
    keyTaken: (code) => { if (Module.page && Module.page.keyTaken) Module.page.keyTaken(code); },
    setVolume,
    toggleMute: () => setMute(!muted),
    isMuted: () => muted,
    startSound,
  };
})();
