// The web build as an installed app: its manifest and icons, the service worker that keeps it
// for offline starts, a newer build offered in the menus only, the browser asked to keep the
// progress, and the server sending the build's compressed copies. Run by scripts/test.sh.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, appendFileSync, mkdtempSync, readFileSync, existsSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { servedGame, openGame, waitForState, imageStats, restingPlace, tapOn, root, webDir } from "./harness.mjs";

const env = servedGame();

const store = (page) => page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));
const controlled = (page) => page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
const buildOf = (dir) => /const build = "([0-9a-f]+)"/.exec(readFileSync(join(dir, "sw.js"), "utf8"))[1];

// Another build of the game in a folder of its own, made by the build's own web app step from
// this build's game with `change` applied to its script (a new build) and `after` applied once
// the step has run (a build caught half put in place).
function anotherBuild({ change = "\n// another build\n", after } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "headlong-build-"));
  for (const f of ["headlong.js", "headlong.wasm", "icon-192.png", "icon-512.png"]) copyFileSync(join(webDir, f), join(dir, f));
  appendFileSync(join(dir, "headlong.js"), change);
  execFileSync("cmake", [`-DDIR=${dir}`, `-DSOURCE=${join(root, "app", "web")}`, "-P", join(root, "cmake", "web_app.cmake")], { stdio: "pipe" });
  if (after) after(dir);
  return dir;
}

test("the manifest parses and names its icons, real PNGs of their sizes drawn from the game's art; the page carries the tags iOS reads", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?mute" });
  await waitForState(g.page, (s) => s.frames > 2, "the first frames");
  const head = await g.page.evaluate(() => {
    const attr = (sel, a) => document.querySelector(sel)?.getAttribute(a) ?? null;
    return { manifest: attr('link[rel="manifest"]', "href"), touchIcon: attr('link[rel="apple-touch-icon"]', "href"),
             capable: attr('meta[name="apple-mobile-web-app-capable"]', "content"),
             title: attr('meta[name="apple-mobile-web-app-title"]', "content"),
             bar: attr('meta[name="apple-mobile-web-app-status-bar-style"]', "content") };
  });
  assert.deepEqual(head, { manifest: "manifest.webmanifest", touchIcon: "icon-192.png", capable: "yes", title: "Headlong", bar: "black-translucent" });
  const manifest = JSON.parse(await g.page.evaluate(async (href) => (await fetch(href)).text(), head.manifest));
  assert.equal(manifest.name, "Headlong");
  assert.equal(manifest.short_name, "Headlong");
  assert.equal(manifest.display, "fullscreen");
  assert.equal(manifest.orientation, "landscape");
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
  assert.deepEqual([...new Set(manifest.icons.map((i) => i.sizes))].sort(), ["192x192", "512x512"]);
  for (const icon of manifest.icons) {
    const side = Number(icon.sizes.split("x")[0]);
    const signature = await g.page.evaluate(async (src) => [...new Uint8Array(await (await fetch(src)).arrayBuffer()).slice(0, 8)], icon.src);
    assert.deepEqual(signature, [137, 80, 78, 71, 13, 10, 26, 10], `${icon.src} is a PNG`);
    const img = await imageStats(g.page, icon.src);
    assert.deepEqual([img.width, img.height, img.opaque], [side, side, true], `${icon.src}: ${JSON.stringify(img)}`);
    assert.ok(img.colours > 20, `${icon.src} has only ${img.colours} colours`);
  }
  assert.deepEqual(g.errors, []);
  await g.context.close();
});

test("the service worker takes control; with the network cut a reload reaches the main menu and a level", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?seed=5&mute" });
  await controlled(g.page);
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu", 20000);
  await g.context.setOffline(true);
  env.server.down = true;
  try {
    await g.page.reload();
    await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu with no network", 20000);
    await g.page.goto(env.server.url + "?scene=city&seed=1&mute");
    const s = await waitForState(g.page, (x) => x.scene === "city" && x.countdown === false, "a level with no network", 30000);
    assert.equal(s.paused, false);
  } finally {
    env.server.down = false;
  }
  assert.deepEqual(g.errors, []);
  await g.context.close();
});

test("a newer build is offered in the main menu, not during a level; Restart runs it with the progress kept; a build half in place is not offered", async () => {
  const first = buildOf(webDir);
  const whole = anotherBuild();
  const next = buildOf(whole);
  assert.notEqual(next, first);
  // A script that changed after its worker was written: what a host mid-upload serves.
  const half = anotherBuild({ change: "\n// a third build\n", after: (d) => appendFileSync(join(d, "headlong.js"), "\n// more\n") });

  const g = await openGame(env.browser, env.server.url, { query: "?seed=5&mute" });
  await controlled(g.page);
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu", 20000);
  const sound = await restingPlace(g.page, "btnsound");
  await g.page.touchscreen.tap(sound.x, sound.y);
  await g.page.waitForFunction(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())).sound === 0, null, { timeout: 5000 });
  const offer = g.page.locator("#update");
  // The browser's own look for a newer worker, as it does on its own from time to time.
  const browserLooks = () => g.page.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    await r.update().catch(() => {});
    const w = r.installing;
    if (w) await new Promise((ok) => { const done = () => ["installed", "redundant"].includes(w.state) && ok(); w.addEventListener("statechange", done); done(); });
    return { waiting: !!r.waiting, caches: await caches.keys() };
  });

  env.server.dir = half;
  assert.deepEqual(await browserLooks(), { waiting: false, caches: [`headlong-${first}`] }, "a build that is not whole is not taken");
  assert.equal(await offer.isVisible(), false);

  env.server.dir = whole;
  assert.equal((await tapOn(g.page, "btnPlay")).scene, "levelselection");
  assert.equal((await tapOn(g.page, "level1")).scene, "carselection");
  await tapOn(g.page, "playercar00");
  await waitForState(g.page, (s) => s.scene === "city" && s.countdown === false, "the level", 30000);
  assert.equal((await browserLooks()).waiting, true, "the new build is installed beside the running one");
  await new Promise((ok) => setTimeout(ok, 1000));
  assert.equal(await offer.isVisible(), false, "no offer during a level");
  assert.equal(await g.page.evaluate(() => headlongBuild), first);

  await g.page.keyboard.press("Escape");
  await waitForState(g.page, (s) => s.paused === true, "the pause menu", 5000);
  await tapOn(g.page, "PMainMenu");
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu", 20000);
  await offer.waitFor({ state: "visible", timeout: 5000 });
  assert.equal(await g.page.locator("#update span").innerText(), "A new version is ready");
  const progress = await store(g.page);
  assert.equal(progress.sound, 0);
  const box = await g.page.locator("#restart").boundingBox();
  await g.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);

  const until = Date.now() + 20000;
  let running = first;
  while (running !== next && Date.now() < until) {
    running = await g.page.evaluate(() => (typeof headlongBuild === "string" ? headlongBuild : null)).catch(() => null);
    await new Promise((ok) => setTimeout(ok, 100));
  }
  assert.equal(running, next, "the page runs the new build after Restart");
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the new build's main menu", 20000);
  assert.deepEqual(await store(g.page), progress);
  assert.deepEqual(await g.page.evaluate(() => caches.keys()), [`headlong-${next}`], "the old build's files go once the new one runs");
  assert.equal(await offer.isVisible(), false);
  await g.context.close();
});

test("the browser is asked once to keep the progress, and the credits say what it answered", async () => {
  const cases = [
    { persisted: false, grants: true, asks: 1, says: "Your progress is kept safe by the browser" },
    { persisted: false, grants: false, asks: 1, says: "The browser may clear your progress if space runs low" },
    { persisted: true, grants: true, asks: 0, says: "Your progress is kept safe by the browser" },
  ];
  for (const c of cases) {
    const ctx = await env.browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true });
    await ctx.addInitScript((c) => {
      window.persistAsked = 0;
      navigator.storage.persisted = () => Promise.resolve(c.persisted);
      navigator.storage.persist = () => { window.persistAsked++; return Promise.resolve(c.grants); };
    }, c);
    const g = await openGame(env.browser, env.server.url, { query: "?seed=5&mute&trace", context: ctx });
    await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu", 20000);
    const info = await restingPlace(g.page, "btnInfo");
    await g.page.touchscreen.tap(info.x, info.y);
    const line = () => g.trace.filter((r) => r.path === "credits/storage").map((r) => r.text).pop();
    const until = Date.now() + 5000;
    while (!line() && Date.now() < until) await new Promise((ok) => setTimeout(ok, 100));
    assert.equal(line(), c.says, JSON.stringify(c));
    assert.equal(await g.page.evaluate(() => window.persistAsked), c.asks, JSON.stringify(c));
    await ctx.close();
  }
});

// ---- the server scripts/web.sh starts ----

function get(port, path, encoding) {
  return new Promise((ok, fail) => {
    const req = request({ host: "127.0.0.1", port, path, rejectUnauthorized: false,
                          headers: encoding === null ? {} : { "Accept-Encoding": encoding } }, (res) => {
      const parts = [];
      res.on("data", (d) => parts.push(d));
      res.on("end", () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on("error", fail);
    req.end();
  });
}

test("scripts/web.sh's server sends the build's brotli or gzip copy with the matching Content-Encoding", async () => {
  assert.ok(existsSync(join(webDir, "headlong.wasm.br")) && existsSync(join(webDir, "headlong.wasm.gz")), "the build wrote the copies");
  const tls = mkdtempSync(join(tmpdir(), "headlong-tls-"));
  execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=localhost",
                           "-keyout", join(tls, "key.pem"), "-out", join(tls, "cert.pem")], { stdio: "pipe" });
  const port = 20000 + (process.pid % 20000);
  const server = spawn("python3", [join(root, "scripts", "web_serve.py"), String(port), webDir, join(tls, "cert.pem"), join(tls, "key.pem")], { stdio: "ignore" });
  try {
    const until = Date.now() + 10000;
    for (;;) {
      try { await get(port, "/sw.js", null); break; } catch (e) { if (Date.now() > until) throw e; }
      await new Promise((ok) => setTimeout(ok, 100));
    }
    const decode = { br: brotliDecompressSync, gzip: gunzipSync, none: (b) => b };
    const cases = [
      ["/headlong.wasm", "gzip, deflate, br", "br", "application/wasm"],
      ["/headlong.wasm", "gzip", "gzip", "application/wasm"],
      ["/headlong.wasm", "br;q=0, gzip;q=0.5", "gzip", "application/wasm"],
      ["/headlong.wasm", null, "none", "application/wasm"],
      ["/", "br", "br", "text/html"],
      ["/headlong.js", "identity", "none", "text/javascript"],
      ["/manifest.webmanifest", "gzip", "gzip", "application/manifest+json"],
      ["/icon-192.png", "br, gzip", "none", "image/png"],  // a PNG is compressed already
    ];
    for (const [path, accepts, coding, type] of cases) {
      const r = await get(port, path, accepts);
      const what = `${path} (Accept-Encoding: ${accepts})`;
      assert.equal(r.status, 200, what);
      assert.equal(r.headers["content-encoding"] ?? "none", coding, what);
      assert.equal(r.headers["content-type"], type, what);
      assert.match(r.headers.vary ?? "", /Accept-Encoding/, what);
      const file = join(webDir, path === "/" ? "index.html" : path.slice(1));
      assert.ok(decode[coding](r.body).equals(readFileSync(file)), `${what}: the body is the file`);
    }
    const cert = await get(port, "/headlong.crt", null);
    assert.equal(cert.body.toString(), readFileSync(join(tls, "cert.pem"), "utf8"), "the phone can fetch the certificate to trust");
  } finally {
    server.kill();
  }
});
