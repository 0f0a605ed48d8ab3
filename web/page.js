// The page around the game: the screen's scale in device pixels, the on-screen
// keys of a touch screen, the "click to play" note, full screen, mute and
// volume, play again, what the page says when the game ends or cannot start,
// the service worker that keeps the site for offline play, and the game's words
// for a screen reader (live regions) with their transcript. The game and
// its host are dskduel.js (host.js inside it), loaded from here.
'use strict';

var Module = (function () {
  const byId = (id) => document.getElementById(id);
  const stage = byId('stage');
  const frame = byId('frame');
  const side = byId('side');
  const canvas = byId('screen');
  const pad = byId('pad');
  const focusNote = byId('focus-note');
  const volume = byId('volume');
  const kVolumeKey = 'dskduel-volume';
  const kMargin = 4;
  const pageTitle = document.title;

  const host = () => Module.ddHost;
  const playing = () => window.dskduel && (dskduel.state === 'running' || dskduel.state === 'waiting');

  // A touch screen gets the on-screen keys; so does any page touched once.
  let touch = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
  let failed = false;

  // Every game pixel a whole square of device pixels when that fills at least
  // two thirds of the room (always so from two device pixels on); otherwise, on
  // a small or odd screen, the largest fractional scale that fits.
  function fit() {
    pad.hidden = !touch || failed || (window.dskduel && dskduel.state === 'ended');
    const beside = touch && window.innerWidth > window.innerHeight;
    stage.classList.toggle('beside', beside);
    stage.classList.toggle('touch', touch);
    const room = side.getBoundingClientRect();
    // The layout viewport: a phone's zoomed-out view of a page too wide is no room.
    const view = document.documentElement;
    let width = Math.min(window.innerWidth, view.clientWidth) - 2 * kMargin;
    let height = Math.min(window.innerHeight, view.clientHeight) - 2 * kMargin;
    if (beside) width -= room.width + kMargin;
    else height -= room.height + kMargin;
    const ratio = window.devicePixelRatio || 1;
    const most = Math.max(0.05, Math.min(width / 640, height / 480)) * ratio;
    const whole = Math.floor(most);
    const device = whole >= 2 || (whole === 1 && most < 1.5) ? whole : most;
    canvas.style.width = (640 * device) / ratio + 'px';
    canvas.style.height = (480 * device) / ratio + 'px';
    // Centring can leave the screen between device pixels, which would blur
    // every one of them: move it onto the nearest. At a whole ratio the browser
    // puts boxes on whole pixels itself.
    frame.style.transform = '';
    const at = frame.getBoundingClientRect();
    const nudge = (v) => (Number.isInteger(ratio) ? 0 : Math.round(v * ratio) / ratio - v);
    frame.style.transform = `translate(${nudge(at.left)}px, ${nudge(at.top)}px)`;
  }

  // The screen lost the keys: say so over it, until a click gives them back.
  function showFocus() {
    focusNote.hidden = touch || failed || !playing() || document.activeElement === canvas;
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
    canvas.focus();
  }

  // Where the game is, from the keys it has taken: the title's choices are
  // offered at the title, yes and no when the game asks for another match in
  // an online room, the keys for numbers everywhere else.
  let at = 'title';
  function keyTaken(code) {
    if (at === 'title') at = code === 0x69 || code === 0x49 ? 'instructions' : 'match';
    else if (at === 'instructions') at = 'title';
    showKeys();
  }
  function showKeys() {
    byId('menu-keys').hidden = at !== 'title';
    byId('offer-keys').hidden = at !== 'offer';
    byId('number-keys').hidden = at === 'title' || at === 'offer';
    fit();
  }

  // A new game from the same address, less the keys typed ahead, which would
  // end it again at once, and less a replay; a seed in the address stays, so
  // does its skyline.
  function playAgain() {
    const query = new URLSearchParams(location.search);
    query.delete('keys');
    query.delete('replay');
    const rest = query.toString();
    location.assign(location.pathname + (rest ? '?' + rest : ''));
  }

  function storedVolume() {
    try {
      const value = Number(localStorage.getItem(kVolumeKey));
      return localStorage.getItem(kVolumeKey) !== null && value >= 0 && value <= 100 ? value : 100;
    } catch {
      return 100;
    }
  }

  function say(box, text) {
    box.hidden = false;
    box.textContent = text;
  }

  // The game cannot run here at all: say why and what to do, in its place.
  function fail(text) {
    if (failed) return;
    failed = true;
    frame.hidden = true;
    say(byId('message'), text);
    if (host()) host().failed(text);
    showFocus();
    fit();
  }

  let policyRefusedWasm = false;
  document.addEventListener('securitypolicyviolation', (e) => {
    if (e.blockedURI === 'wasm-eval' || /wasm/.test(e.sample || '')) policyRefusedWasm = true;
  });

  function explainAbort(what) {
    const text = String(what);
    if (policyRefusedWasm || /Content Security Policy|unsafe-eval/i.test(text)) {
      return "The game cannot start: this site's Content-Security-Policy does not let the page run " +
        "WebAssembly. Whoever serves the site: add 'wasm-unsafe-eval' to the policy's script-src " +
        "(script-src 'self' 'wasm-unsafe-eval').";
    }
    if (/fetch|status|404|failed to load/i.test(text)) {
      if (!navigator.onLine) {
        return 'The game cannot start: you are offline and this browser has not kept the game yet. ' +
          'Open the page once while online; after that it plays offline too.';
      }
      return "The game cannot start: its code, dskduel.wasm, could not be fetched from the server. " +
        'Whoever serves the site: put dskduel.wasm beside index.html (all of build-web/site/), then reload.';
    }
    return 'The game stopped with an error (' + text + '). Reload the page to play again.';
  }

  function loadGame() {
    if (location.protocol === 'file:') {
      fail('The game cannot start from a file: browsers do not let a page opened from a file load ' +
        'its WebAssembly. Serve the folder with a web server instead, for example ' +
        "'python3 -m http.server 8000 --bind 127.0.0.1' in it (or scripts/play-web.sh), " +
        'then open http://127.0.0.1:8000/.');
      return;
    }
    const script = document.createElement('script');
    script.src = 'dskduel.js';
    script.async = true;
    script.onerror = () => fail('The game cannot start: its script, dskduel.js, could not be fetched ' +
      'from the server. Whoever serves the site: put all of build-web/site/ in place, then reload.');
    document.body.appendChild(script);
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  document.addEventListener('focusin', showFocus);
  document.addEventListener('focusout', () => setTimeout(showFocus));
  focusNote.addEventListener('click', () => { canvas.focus(); showFocus(); });
  byId('full-screen').addEventListener('click', toggleFullScreen);
  byId('mute').addEventListener('click', () => {
    if (!host()) return;
    host().startSound();
    host().toggleMute();
  });
  volume.value = String(storedVolume());
  volume.addEventListener('input', () => {
    if (host()) host().setVolume(Number(volume.value) / 100);
    try {
      localStorage.setItem(kVolumeKey, volume.value);
    } catch {
      // A browser that keeps nothing keeps the volume for this visit only.
    }
  });
  byId('play-again').addEventListener('click', playAgain);
  // The on-screen keys keep the focus where it was and type as the keyboard does.
  pad.addEventListener('mousedown', (e) => e.preventDefault());
  pad.addEventListener('click', (e) => {
    const button = e.target.closest('button[data-key]');
    if (button && host()) host().press(button.dataset.key);
  });
  window.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'touch' || touch) return;
    touch = true;
    showFocus();
    fit();
  });
  // --- The game in words ---
  // Each sentence goes to a live region of its own kind (a hit and the result
  // cut in, the rest waits its turn) as a new element, so that a sentence said
  // twice ("5" and "5") is read twice, and onto the end of the transcript.
  const kWordsKept = 20;
  function sayWords(text, assertive) {
    const region = byId(assertive ? 'say-assertive' : 'say-polite');
    const said = document.createElement('p');
    said.textContent = text;
    if (assertive) region.replaceChildren(said);
    else region.append(said);
    while (region.childElementCount > kWordsKept) region.firstElementChild.remove();
    const line = document.createElement('li');
    line.textContent = text;
    byId('transcript').append(line);
    if (byId('words').open) line.scrollIntoView({ block: 'nearest' });
  }

  // --- Keeping and sharing the match ---
  // The game answers at its next key wait, or at once after the match, with the
  // match so far: its replay file's text, its ?replay= link and, when asked, its GIF.
  const keepNote = byId('keep-note');
  const keepAddress = byId('keep-address');

  function keptName(extension) {
    const seed = window.dskduel && dskduel.seed !== null ? dskduel.seed : 'match';
    return 'dskduel-' + seed + extension;
  }

  function download(data, type, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([data], { type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function keepAsked(what, done) {
    if (!window.dskduel || !dskduel.keep) return;
    keepNote.textContent = what === 'gif' ? 'Making the GIF ...' :
      dskduel.state === 'running' ? 'At the next key wait ...' : '';
    // The note is drawn before a GIF's making holds the page.
    requestAnimationFrame(() => setTimeout(() => dskduel.keep(what).then((kept) => {
      keepNote.textContent = '';
      done(kept);
    })));
  }

  byId('keep-link').addEventListener('click', () => keepAsked('replay', (kept) => {
    keepAddress.hidden = false;
    keepAddress.value = location.origin + location.pathname + '?replay=' + kept.link;
    keepAddress.focus();
    keepAddress.select();
    if (navigator.clipboard) {
      navigator.clipboard.writeText(keepAddress.value)
        .then(() => { keepNote.textContent = 'The link is copied.'; }, () => {});
    }
    fit();
  }));
  byId('keep-replay').addEventListener('click', () => keepAsked('replay', (kept) => {
    download(kept.replay, 'text/plain', keptName('.ddr'));
    canvas.focus();
  }));
  byId('keep-gif').addEventListener('click', () => keepAsked('gif', (kept) => {
    download(kept.gif, 'image/gif', keptName('.gif'));
    canvas.focus();
  }));

  // The match's seed, with the address that builds its skyline again.
  function seedShown(seed) {
    const query = new URLSearchParams(location.search);
    for (const name of ['keys', 'replay', 'online', 'room']) query.delete(name);
    query.set('seed', String(seed));
    const link = byId('seed-link');
    link.textContent = 'seed ' + seed;
    link.href = location.pathname + '?' + query.toString();
    byId('seed-line').hidden = false;
    byId('keep').hidden = false;
    fit();
  }

  // --- A replay file dropped on the page, or opened ---
  // The page starts again to play it: the file's text waits for the game in
  // the tab's session storage.
  const kDroppedKey = 'dskduel-dropped-replay';
  const kMostReplayBytes = 16 << 20;

  function playReplayFile(file) {
    if (!file) return;
    const refuse = (text) => Module.page.notice(text);
    if (file.size > kMostReplayBytes) {
      refuse("'" + file.name + "' is too large to be a replay.");
      return;
    }
    file.text().then((text) => {
      try {
        sessionStorage.setItem(kDroppedKey, text);
      } catch {
        refuse('This browser keeps nothing for the page, so it cannot play a file: ' +
          'play it with dskduel --replay instead.');
        return;
      }
      const mute = new URLSearchParams(location.search).get('mute');
      location.assign(location.pathname + (mute !== null ? '?mute=' + encodeURIComponent(mute) : ''));
    });
  }

  const carriesFiles = (e) => e.dataTransfer && [...e.dataTransfer.types].includes('Files');
  document.addEventListener('dragover', (e) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
    stage.classList.add('dropping');
  });
  document.addEventListener('dragleave', (e) => {
    if (!e.relatedTarget) stage.classList.remove('dropping');
  });
  document.addEventListener('drop', (e) => {
    stage.classList.remove('dropping');
    if (!carriesFiles(e) || !e.dataTransfer.files.length) return;
    e.preventDefault();
    playReplayFile(e.dataTransfer.files[0]);
  });
  byId('open-replay').addEventListener('click', () => byId('replay-file').click());
  byId('replay-file').addEventListener('change', (e) => playReplayFile(e.target.files[0]));

  showKeys();
  loadGame();

  return {
    print: (text) => console.log(text),
    // The game's own notes are not page faults.
    printErr: (text) => console.warn(text),
    onAbort: (what) => fail(explainAbort(what)),
    page: {
      toggleFullScreen,
      keyTaken,
      say: sayWords,
      seedShown,
      // Where the game is (title, instructions, match, offer), for the gamepad's buttons.
      where: () => at,
      fit,
      offering(on) {
        at = on ? 'offer' : 'match';
        showKeys();
      },
      // Another match in the room begins at its title.
      newMatch() {
        at = 'title';
        showKeys();
      },
      started() {
        host().setVolume(Number(volume.value) / 100);
        showFocus();
      },
      muteChanged(on) { byId('mute').textContent = on ? 'Sound on' : 'Mute'; },
      // Where a match over the network stands: under the game and in the tab's title.
      status(text) {
        const line = byId('status-line');
        const shown = !line.hidden;
        line.textContent = text;
        line.hidden = !text;
        document.title = text || pageTitle;
        if (shown !== !!text) fit();
      },
      notice(text) {
        const notes = byId('notes');
        say(notes, (notes.textContent ? notes.textContent + '\n' : '') + text);
        fit();
      },
      ended() {
        showFocus();
        fit();
        if (!byId('message').hidden) return; // the same address would be refused again
        const again = byId('play-again');
        again.hidden = false;
        again.focus();
      },
      refused(message) {
        frame.hidden = true;
        say(byId('message'), 'The game cannot start with this address: ' + message + '.\n' +
          'It takes ?seed=N, ?words=trace,maccheat, ?keys=SCRIPT, ?skill=N and ?mute=1, joined with &, ' +
          'or a kept match, ?replay=LINK.');
        fit();
      },
    },
  };
})();
