// Shared by the browser tests: a small static server for build-web/ and Debian's Chromium,
// headless, rendering WebGL 2 in software, driven through playwright-core.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { extname, join, normalize, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { before, after } from "node:test";

export const root = normalize(join(dirname(fileURLToPath(import.meta.url)), "..", ".."));
export const webDir = process.env.HEADLONG_WEB_DIR || join(root, "build-web");
export const chromiumPath = process.env.HEADLONG_CHROMIUM || "/usr/bin/chromium";

const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

export async function serve() {
  if (!existsSync(join(webDir, "headlong.wasm"))) throw new Error(`no web build in ${webDir}: run scripts/web.sh --build`);
  const server = createServer(async (req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    const name = path === "/" ? "index.html" : path.slice(1);
    if (!(name in { "index.html": 1, "headlong.js": 1, "headlong.wasm": 1 })) {
      res.writeHead(404).end();
      return;
    }
    const body = await readFile(join(webDir, name));
    res.writeHead(200, { "Content-Type": types[extname(name)], "Cache-Control": "no-store" }).end(body);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

export async function launch() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist", "--autoplay-policy=no-user-gesture-required"],
  });
}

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

// Where a finger would tap `name`, once a finger could (on screen, active, nothing over it) and
// it has stopped moving: menus slide and grow in, and a player waits for them.
export async function restingPlace(page, name, timeout = 20000) {
  const until = Date.now() + timeout;
  let last = null, since = 0, why = "it is not in the scene";
  while (Date.now() < until) {
    let at = await page.evaluate((n) => JSON.parse(Module.UTF8ToString(Module.ccall("headlong_locate", "number", ["string"], [n]))), name);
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
