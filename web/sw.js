// The service worker: keeps every file of the site on the first visit, so that
// the game loads and plays with the network off. The network comes first while
// it answers, so a new build is seen at once and kept in place of the old one.
'use strict';

const kCache = 'dskduel';
const kSite = [
  './', 'index.html', 'page.js', 'gamepad.js', 'page.css', 'dskduel.js', 'dskduel.wasm',
  'manifest.webmanifest', 'icons/32.png', 'icons/48.png', 'icons/64.png', 'icons/128.png',
  'icons/256.png',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kSite)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// The page's address carries the game's options: any address of the page is the page.
async function fromCache(request) {
  const cache = await caches.open(kCache);
  if (request.mode === 'navigate') return (await cache.match('./')) || Response.error();
  return (await cache.match(request, { ignoreSearch: true })) || Response.error();
}

async function answer(request) {
  try {
    const response = await fetch(request);
    if (response.ok && new URL(request.url).search === '') {
      const copy = response.clone();
      caches.open(kCache).then((cache) => cache.put(request, copy));
    }
    return response;
  } catch {
    return fromCache(request);
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(answer(request));
});
