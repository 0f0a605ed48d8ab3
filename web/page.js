// The page around the game: the screen's whole-number scale, full screen, the
// mute and play-again buttons, and what the page says when the game ends or
// cannot start. The game and its host are dskduel.js (host.js inside it).
'use strict';

var Module = (function () {
  const byId = (id) => document.getElementById(id);
  const stage = byId('stage');
  const canvas = byId('screen');

  // The largest whole number that fits, at least 1: every game pixel is the
  // same square of screen pixels.
  function fit() {
    const full = document.fullscreenElement === stage;
    const bar = full ? 0 : byId('bar').offsetHeight + 16;
    const scale = Math.max(1, Math.floor(Math.min(window.innerWidth / 640, (window.innerHeight - bar) / 480)));
    canvas.style.width = 640 * scale + 'px';
    canvas.style.height = 480 * scale + 'px';
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
    canvas.focus();
  }

  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  byId('full-screen').addEventListener('click', toggleFullScreen);
  byId('mute').addEventListener('click', () => {
    Module.ddHost.startSound();
    Module.ddHost.toggleMute();
    canvas.focus();
  });
  byId('play-again').addEventListener('click', () => location.reload());
  fit();

  return {
    print: (text) => console.log(text),
    // The game's own notes are not page faults.
    printErr: (text) => console.warn(text),
    page: {
      toggleFullScreen,
      muteChanged(on) { byId('mute').textContent = on ? 'Sound on' : 'Mute'; },
      ended() {
        if (!byId('message').hidden) return; // the same address would be refused again
        const again = byId('play-again');
        again.hidden = false;
        again.focus();
      },
      refused(message) {
        const box = byId('message');
        box.hidden = false;
        box.textContent = 'The game cannot start with this address: ' + message + '.\n' +
          'It takes ?seed=N, ?words=trace,maccheat, ?keys=SCRIPT and ?mute=1, joined with &.';
      },
    },
  };
})();
