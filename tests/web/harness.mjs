// Shared by the browser tests: a small static server for build-web/ and Debian's Chromium,
// headless, rendering WebGL 2 in software, driven through playwright-core.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { extname, join, normalize, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { before, after } from "node:test";
import { chromium } from "playwright-core";

export const root = normalize(join(dirname(fileURLToPath(import.meta.url)), "..", ".."));
export const webDir = process.env.HEADLONG_WEB_DIR || join(root, "build-web");
export const chromiumPath = process.env.HEADLONG_CHROMIUM || "/usr/bin/chromium";

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".webmanifest": "application/manifest+json", ".png": "image/png" };
const shipped = new Set(["index.html", "headlong.js", "headlong.wasm", "sw.js", "manifest.webmanifest", "icon-192.png", "icon-512.png"]);

// Serves the web build's files from build-web/. `site.dir = other` serves another
// build under the same address from then on; `site.down = true` answers every request with 503,
// as a host out of reach would fail.
export async function serve() {
  if (!existsSync(join(webDir, "headlong.wasm"))) throw new Error(`no web build in ${webDir}: run scripts/web.sh --build`);
  const site = { dir: webDir, down: false };
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    const name = path === "/" ? "index.html" : path.slice(1);
    if (site.down) {
      res.writeHead(503).end();
      return;
    }
    if (!shipped.has(name)) {
      res.writeHead(404).end();
      return;
    }
    const body = await readFile(join(site.dir, name));
    res.writeHead(200, { "Content-Type": types[extname(name)], "Cache-Control": "no-store" }).end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  site.url = `http://127.0.0.1:${server.address().port}/`;
  site.close = () => new Promise((ok) => { server.closeAllConnections(); server.close(ok); });
  return site;
}

export async function launch() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist", "--autoplay-policy=no-user-gesture-required"],
  });
}

// Every console line of every page opened that tells of a WebGL or GL error: the tests end by
// checking that there is none.
export const glErrors = [];
const glError = /WebGL: |GL error|GL_INVALID|INVALID_OPERATION|INVALID_ENUM|INVALID_VALUE|INVALID_FRAMEBUFFER/;
// The served build and a browser for one file's tests: started before them, stopped after them.
export function servedGame() {
  const env = { server: null, browser: null };
  before(async () => {
    env.server = await serve();
    env.browser = await launch();
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

// A page of the game with its console kept: `lines` (text), `trace` (parsed trace records).
export async function openGame(browser, url, { query = "", viewport = { width: 1280, height: 720 }, context } = {}) {
  const ctx = context || (await browser.newContext({ viewport, hasTouch: true }));
  const page = await ctx.newPage();
  const game = { page, context: ctx, lines: [], trace: [], errors: [] };
  page.on("console", (m) => {
    const text = m.text();
    game.lines.push(text);
    if (glError.test(text)) glErrors.push(text);
    if (text.startsWith("{")) {
      try { game.trace.push(JSON.parse(text)); } catch { /* not a trace line */ }
    }
  });
  page.on("pageerror", (e) => game.errors.push(String(e)));
  await page.goto(url + query);
  return game;
}

export async function state(page) {
  return page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_state())));
}

// Waits until `test(state)` holds, polling the game's state record.
export async function waitForState(page, test, what, timeout = 30000) {
  const until = Date.now() + timeout;
  let last = null;
  while (Date.now() < until) {
    last = await page.evaluate(() => (typeof Module !== "undefined" && Module.calledRun
      ? JSON.parse(Module.UTF8ToString(Module._headlong_state())) : null));
    if (last && test(last)) return last;
    await new Promise((ok) => setTimeout(ok, 100));
  }
  throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(last)}`);
}

// An image (an address the page can load) as the page decodes it: its size, how many colours
// (5 bits a channel) and how much the commonest covers, the mean brightness of the top and
// bottom thirds, and whether every pixel is opaque.
export async function imageStats(page, src) {
  return page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const counts = new Map();
    let top = 0, bottom = 0, n = 0, opaque = true;
    for (let i = 0; i < d.length; i += 4) {
      const key = (d[i] >> 3) << 10 | (d[i + 1] >> 3) << 5 | (d[i + 2] >> 3);
      counts.set(key, (counts.get(key) || 0) + 1);
      const y = Math.floor(i / 4 / c.width), lum = (d[i] + d[i + 1] + d[i + 2]) / 3;
      if (y < c.height / 3) top += lum;
      if (y >= (2 * c.height) / 3) bottom += lum;
      if (d[i + 3] !== 255) opaque = false;
      n++;
    }
    const third = n / 3;
    return { width: c.width, height: c.height, colours: counts.size, opaque,
             commonest: Math.max(...counts.values()) / n, top: top / third, bottom: bottom / third };
  }, src);
}

// Where a finger would tap `name`, in the page's CSS pixels (the game answers in the canvas's,
// which are more on a screen of a high pixel ratio), once a finger could (on screen, active,
// nothing over it) and it has stopped moving: menus slide and grow in, and a player waits for them.
export async function restingPlace(page, name, timeout = 20000) {
  const until = Date.now() + timeout;
  let last = null, since = 0, why = "it is not in the scene";
  while (Date.now() < until) {
    let at = await page.evaluate((n) => {
      const at = JSON.parse(Module.UTF8ToString(Module.ccall("headlong_locate", "number", ["string"], [n])));
      if (!at || at.refusal) return at;
      const c = document.getElementById("canvas"), r = c.getBoundingClientRect();
      return { x: r.left + (at.x * r.width) / c.width, y: r.top + (at.y * r.height) / c.height };
    }, name);
    if (at && at.refusal) {
      why = at.refusal;
      at = null;
    }
    if (at && last && Math.abs(at.x - last.x) < 0.5 && Math.abs(at.y - last.y) < 0.5) {
      if (Date.now() - since > 400) return at;
    } else {
      since = Date.now();
    }
    last = at;
    await new Promise((ok) => setTimeout(ok, 50));
  }
  throw new Error(`no finger could tap '${name}': ${why}`);
}

// Taps `name` once a finger could, and waits for its scene to give way to the next.
export async function tapOn(page, name) {
  const here = (await waitForState(page, () => true, "the state")).scene;
  const at = await restingPlace(page, name);
  await page.touchscreen.tap(at.x, at.y);
  return waitForState(page, (s) => s.scene !== here, `the tap on '${name}' to lead out of '${here}'`, 5000);
}
