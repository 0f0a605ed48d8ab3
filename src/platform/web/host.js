// The browser host's JavaScript half, run inside the game's module (--pre-js):
// the page's keys as the PC's key codes, the game's waits as promises, the
// canvas drawn from the colour numbers, the speaker on Web Audio's clock, and
// window.dskduel, the page's face for tests and benchmarks.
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
  const kAudioLeadSeconds = 0.05; // how far ahead of the audio clock events are placed

  // The VGA palette as canvas pixels (little-endian RGBA in one 32-bit word).
  const kPalette = [
    0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
  ];
  const lut = new Uint32Array(kPalette.map(
    (rgb) => (0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff)) >>> 0));

  // The BIOS scan codes of keys without a character.
  const kScanCodes = {
    F1: 59, F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
    Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79,
    ArrowDown: 80, PageDown: 81, Insert: 82, Delete: 83,
  };

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const image = context.createImageData(kWidth, kHeight);
  const imageWords = new Uint32Array(image.data.buffer);

  const face = {
    state: 'loading',
    exitCode: null,
    message: null,       // why the game did not start
    firstPictureAt: null, // performance.now() when the first picture was drawn
    startedAt: null,      // ... when the game started
    waitingSince: null,   // ... when the key wait under way began
    screen() { return framePtr ? HEAPU8.slice(framePtr, framePtr + kWidth * kHeight) : new Uint8Array(kWidth * kHeight); },
    soundLog() { return soundLines.map((line) => line + '\n').join(''); },
    pendingKeys() { return keys.length; },
  };
  window.dskduel = face;

  const keys = [];
  let wake = null;
  let framePtr = 0;
  let drawPending = false;
  const soundLines = [];

  // --- Keys ---

  // The codes a key event gives the game, or null for a key the game has no use
  // for, which the browser keeps.
  function codesOf(e) {
    if (e.isComposing) return null;
    const ctrl = e.ctrlKey && !e.altKey; // Ctrl with Alt is AltGr on many layouts: text
    switch (e.key) {
      case 'Enter': return [13];
      case 'Backspace': return [8];
      case 'Escape': return [27];
      case 'Tab': return e.shiftKey ? [0, 15] : [9];
      default: break;
    }
    if (e.ctrlKey && (e.key === 'c' || e.key === 'C' || e.key === 'Cancel' || e.code === 'Pause')) {
      return [kBreak];
    }
    if (ctrl && /^[a-zA-Z]$/.test(e.key)) return [e.key.toLowerCase().charCodeAt(0) - 96];
    if (kScanCodes[e.key]) return [0, kScanCodes[e.key]];
    if (!ctrl && !e.metaKey && [...e.key].length === 1) return [kTextBase + e.key.codePointAt(0)];
    return null;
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
    if (face.state === 'ended') return;
    keys.push(...codes);
    if (wake) wake();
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
    face.state = 'waiting';
    face.waitingSince = performance.now();
    return new Promise((resolve) => {
      let timer = 0;
      wake = () => {
        if (timer) clearTimeout(timer);
        wake = null;
        face.state = 'running';
        resolve(keys.length ? 1 : 0);
      };
      if (timeoutMs >= 0) timer = setTimeout(wake, timeoutMs);
    });
  }

  function sleepUntil(wallMs) {
    return new Promise((resolve) => setTimeout(resolve, Math.max(0, wallMs - performance.now())));
  }

  // --- Pictures ---

  function show(ptr) {
    framePtr = ptr;
    if (!drawPending) {
      drawPending = true;
      requestAnimationFrame(draw);
    }
  }

  function draw() {
    drawPending = false;
    const colours = HEAPU8.subarray(framePtr, framePtr + kWidth * kHeight);
    let lit = false;
    for (let i = 0; i < colours.length; ++i) {
      imageWords[i] = lut[colours[i] & 15];
      lit = lit || colours[i] !== 0;
    }
    context.putImageData(image, 0, 0);
    if (lit && face.firstPictureAt === null) face.firstPictureAt = performance.now();
  }

  // --- Sound ---

  let audio = null;
  let muted = false;

  function soundNote() {
    const line = document.getElementById('sound-line');
    if (!line) return;
    if (face.state === 'ended') {
      line.textContent = '';
    } else if (muted) {
      line.textContent = 'Sound is off.';
    } else if (!audio || audio.context.state !== 'running') {
      line.textContent = 'Sound starts with your first key or click.';
    } else {
      line.textContent = '';
    }
  }

  // Browsers let a page sound only after a gesture; the first key or click calls this.
  function startSound() {
    if (audio) {
      if (audio.context.state === 'suspended') audio.context.resume();
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    const context = new AudioContextClass({ latencyHint: 'interactive' });
    const master = context.createGain();
    master.gain.value = muted ? 0 : 1;
    master.connect(context.destination);
    // The tone goes through duck, which the bell closes while it sounds.
    const duck = context.createGain();
    duck.connect(master);
    const toneGain = context.createGain();
    toneGain.gain.value = 0;
    toneGain.connect(duck);
    const tone = context.createOscillator();
    tone.type = 'square';
    tone.connect(toneGain);
    tone.start();
    const bellGain = context.createGain();
    bellGain.gain.value = 0;
    bellGain.connect(master);
    const bell = context.createOscillator();
    bell.type = 'square';
    bell.connect(bellGain);
    bell.start();
    audio = { context, master, duck, toneGain, tone, bellGain, bell, offset: null, last: 0 };
    context.onstatechange = soundNote;
    if (context.state === 'suspended') context.resume();
    soundNote();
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

  function tone(wallMs, hz) {
    if (!audio || audio.context.state !== 'running') return;
    const t = audioTime(wallMs);
    if (hz > 0) {
      audio.tone.frequency.setValueAtTime(hz, t);
      audio.toneGain.gain.setTargetAtTime(kAmplitude, t, kRampSeconds);
    } else {
      audio.toneGain.gain.setTargetAtTime(0, t, kRampSeconds);
    }
  }

  // The bell sounds over the tone, which goes on underneath and is heard again
  // when the bell ends; a bell during a bell rings on from its own start.
  function beep(wallMs, hz, ms) {
    if (!audio || audio.context.state !== 'running') return;
    const t = audioTime(wallMs);
    const end = t + ms / 1000;
    for (const param of [audio.bellGain.gain, audio.duck.gain]) param.cancelScheduledValues(t);
    audio.bell.frequency.setValueAtTime(hz, t);
    audio.bellGain.gain.setTargetAtTime(kAmplitude, t, kRampSeconds);
    audio.duck.gain.setTargetAtTime(0, t, kRampSeconds);
    audio.bellGain.gain.setTargetAtTime(0, end, kRampSeconds);
    audio.duck.gain.setTargetAtTime(1, end, kRampSeconds);
  }

  function setMute(on) {
    muted = on;
    if (audio) audio.master.gain.setTargetAtTime(on ? 0 : 1, audio.context.currentTime, kRampSeconds);
    if (Module.page) Module.page.muteChanged(on);
    soundNote();
  }

  // --- The run ---

  function ended(code) {
    face.exitCode = code;
    face.state = 'ended';
    keys.length = 0;
    if (audio) audio.toneGain.gain.setTargetAtTime(0, audio.context.currentTime, kRampSeconds);
    soundNote();
    if (Module.page) Module.page.ended(code);
  }

  // A wrong address: the game does not start, and ends as a wrong command line does.
  function refuse(message) {
    face.message = message;
    if (Module.page) Module.page.refused(message);
    ended(2);
  }

  function start(mute) {
    face.startedAt = performance.now();
    face.state = 'running';
    setMute(mute);
  }

  // The stroked fonts are fetched beside the page into /fonts before the game
  // starts; a missing one leaves the game its 8 x 8 font, as on a PC.
  Module.preRun = [].concat(Module.preRun || [], () => {
    FS.mkdir('/fonts');
    for (const name of ['triplex.jhf', 'sansserif.jhf']) {
      addRunDependency('font ' + name);
      fetch(name)
        .then((response) => (response.ok ? response.arrayBuffer() : null))
        .catch(() => null)
        .then((data) => {
          if (data) FS.writeFile('/fonts/' + name, new Uint8Array(data));
          removeRunDependency('font ' + name);
        });
    }
  });

  canvas.focus();
  soundNote();

  return {
    takeKey, waitKey, sleepUntil, show, tone, beep, start, ended, refuse,
    soundLine: (line) => soundLines.push(line),
    toggleMute: () => setMute(!muted),
    isMuted: () => muted,
    startSound,
  };
})();
