// The web build's figures, measured in Debian's headless Chromium (software WebGL):
//   node bench/web/figures.mjs        (after scripts/web.sh --build; installs tests/web's packages if missing)
// - the page's download, gzipped;
// - the download over the wire as scripts/web.sh sends it (brotli where the build made copies);
// - navigation to the first frame, in a fresh browser profile, median of five loads;
// - the first frame of a reload served by the service worker from its cache, and the same with
//   the network cut (min / median / max of ten reloads each; the target is under 300 ms);
// - the city at 1280 x 720 while driving: the frame rate the browser holds, the game's own
//   work per frame on the page's thread, and the whole frame's cost with the GPU's share
//   waited for (a one-pixel read after each frame).
import { existsSync, readFileSync, statSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { gzipSync } from "node:zlib";
import { dirname, join } from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const harness = join(require.resolve("../../tests/web/harness.mjs"));
// The harness drives the browser with tests/web's packages; a fresh clone has not installed them.
const testsWeb = dirname(harness);
if (!existsSync(join(testsWeb, "node_modules", "playwright-core"))) {
  console.log("installing tests/web's packages (npm ci) ...");
  execFileSync("npm", ["ci", "--no-audit", "--no-fund"], { cwd: testsWeb, stdio: "inherit" });
}
const { serve, launch, openGame, waitForState, webDir } = await import(harness);

const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.round(p * (s.length - 1)))]; };
const ms = (x) => `${x.toFixed(1)} ms`;

let total = 0, wire = 0;
for (const f of ["index.html", "headlong.js", "headlong.wasm"]) {
  const raw = readFileSync(join(webDir, f));
  const gz = gzipSync(raw, { level: 9 }).length;
  const br = existsSync(join(webDir, f + ".br")) ? statSync(join(webDir, f + ".br")).size : null;
  total += gz;
  wire += br ?? gz;
  console.log(`${f}: ${(raw.length / 1024).toFixed(0)} KB, ${(gz / 1024).toFixed(0)} KB gzipped` +
              (br === null ? "" : `, ${(br / 1024).toFixed(0)} KB with brotli`));
}
console.log(`download: ${(total / 1024 / 1024).toFixed(2)} MB gzipped, ${(wire / 1024 / 1024).toFixed(2)} MB over the wire`);
const spread = (xs) => `min ${ms(Math.min(...xs))}, median ${ms(pct(xs, 0.5))}, max ${ms(Math.max(...xs))}`;

const server = await serve();
const browser = await launch();
try {
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const g = await openGame(browser, server.url, { query: "?mute" });
    await waitForState(g.page, (s) => s.frames > 2, "the first frames");
    firsts.push(await g.page.evaluate(() => Module.headlongFirstFrameAt));
    await g.context.close();
  }
  console.log(`navigation to first frame: median ${ms(pct(firsts, 0.5))} (${firsts.map((x) => x.toFixed(0)).join(", ")})`);

  {
    const g = await openGame(browser, server.url, { query: "?mute" });
    await g.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
    const reloads = async () => {
      const xs = [];
      for (let i = 0; i < 10; ++i) {
        await g.page.reload();
        await waitForState(g.page, (s) => s.frames > 2, "the first frames");
        xs.push(await g.page.evaluate(() => Module.headlongFirstFrameAt));
      }
      return xs;
    };
    const cached = await reloads();
    console.log(`reload from the service worker's cache to first frame: ${spread(cached)}`);
    await g.context.setOffline(true);
    server.down = true;
    const offline = await reloads();
    server.down = false;
    console.log(`  the same with the network cut: ${spread(offline)}`);
    await g.context.close();
  }

  const g = await openGame(browser, server.url, { query: "?scene=city&seed=1&mute" });
  const s = await waitForState(g.page, (x) => x.countdown === false && x.speed > 30, "the car to get going");
  const sample = (finish) => g.page.evaluate((finish) => new Promise((done) => {
    const work = [], gaps = [];
    let t0 = 0, last = 0;
    Module.preMainLoop = () => { t0 = performance.now(); if (last) gaps.push(t0 - last); last = t0; };
    // A one-pixel read waits for everything drawn so far; a finish alone only flushes here.
    const px = new Uint8Array(4);
    Module.postMainLoop = () => { if (finish) GLctx.readPixels(0, 0, 1, 1, GLctx.RGBA, GLctx.UNSIGNED_BYTE, px); work.push(performance.now() - t0); };
    setTimeout(() => { Module.preMainLoop = Module.postMainLoop = undefined; done({ work, gaps }); }, 5000);
  }), finish);
  const free = await sample(false);
  const held = await sample(true);
  const after = await waitForState(g.page, () => true, "the state");
  const fps = 1000 / (free.gaps.reduce((a, b) => a + b, 0) / free.gaps.length);
  console.log(`city 1280x720: ${fps.toFixed(1)} fps over 5 s (frame gap p50 ${ms(pct(free.gaps, 0.5))}, p99 ${ms(pct(free.gaps, 0.99))}), ` +
              `${after.drawCalls} draw calls, ${after.triangles} triangles`);
  console.log(`  game work per frame on the page's thread: p50 ${ms(pct(free.work, 0.5))}, p99 ${ms(pct(free.work, 0.99))}`);
  console.log(`  whole frame with the GPU's share waited for: p50 ${ms(pct(held.work, 0.5))}, p99 ${ms(pct(held.work, 0.99))}`);
  void s;
  await g.context.close();
} finally {
  await browser.close();
  await server.close();
}
