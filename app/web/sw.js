// The service worker: keeps one build's files in a cache named after that build and serves them
// from there, so the game starts without a network once it has been loaded. The build writes
// this file with its version and the SHA-256 of every file; a new build is a new worker.
// A new worker fetches all of its files and checks each against its digest before it counts as
// installed: until then, and until the page asks it to take over (the player's Restart), the old
// worker and its cache go on serving the running version.
"use strict";
const build = "@HEADLONG_BUILD@";
const files = @HEADLONG_FILES@;
const cacheName = "headlong-" + build;
const types = { html: "text/html", js: "text/javascript", wasm: "application/wasm", webmanifest: "application/manifest+json", png: "image/png" };

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

async function fetchWhole(name) {
  const response = await fetch(new URL(name, self.registration.scope), { cache: "reload" });
  if (!response.ok) throw new Error(name + ": the server answered " + response.status);
  const body = await response.arrayBuffer();
  const digest = hex(await crypto.subtle.digest("SHA-256", body));
  if (digest !== files[name]) throw new Error(name + " is not this build's (another build is being put in place?)");
  // Kept with its type only: the body is already decoded, whatever encoding it came in.
  return new Response(body, { headers: { "Content-Type": types[name.split(".").pop()] || "application/octet-stream" } });
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const responses = await Promise.all(Object.keys(files).map(async (name) => [name, await fetchWhole(name)]));
    const cache = await caches.open(cacheName);
    await Promise.all(responses.map(([name, r]) => cache.put(new URL(name, self.registration.scope), r)));
    // The first worker takes over at once; a later one waits for the page's word.
    if (!self.registration.active) await self.skipWaiting();
  })().catch(async (err) => {
    await caches.delete(cacheName);
    throw err;
  }));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("headlong-") && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener("message", (event) => {
  if (event.data === "take over") self.skipWaiting();
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  // The page under any query (a link's flags) is the one page.
  const name = url.pathname.slice(scope.pathname.length) || "index.html";
  if (!(name in files)) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    const kept = await cache.match(new URL(name, scope));
    return kept || fetch(request);
  })());
});
