// Shared by the browser tests: a small static server for build-web/ and Debian's Chromium,
// headless, rendering WebGL 2 in software, driven through playwright-core.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { extname, join, normalize, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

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

// Every console line of every page opened that tells of a WebGL or GL error: the tests end by
// checking that there is none.
export const glErrors = [];
const glError = /WebGL: |GL error|GL_INVALID|INVALID_OPERATION|INVALID_ENUM|INVALID_VALUE|INVALID_FRAMEBUFFER/;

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
