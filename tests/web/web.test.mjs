// The web build in Debian's headless Chromium: it starts and draws, tilting a phone steers as
// the desktop build does, leaving the page or holding the phone upright pauses, the store
// outlives a reload, and a driving scene is a real picture. Run by scripts/test.sh.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { servedGame, openGame, state, waitForState, imageStats, root, webDir } from "./harness.mjs";
import { glErrors } from "./harness.mjs";

const env = servedGame();

const G = 9.80665;
// The countdown and the camera swoop take about 5.3 s; the car drives after them.
const driving = (s) => s.scene === "city" && s.countdown === false;

// Turns the page into a phone held in landscape, its top to the left (the screen turned 90°).
async function holdLikeAPhone(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Emulation.setDeviceMetricsOverride", {
    width: 1280, height: 720, deviceScaleFactor: 1, mobile: true,
    screenOrientation: { type: "landscapePrimary", angle: 90 },
  });
  return cdp;
}

// Keeps the page's motion sensor reading `reading` (m/s², device axes) until stopped.
async function feedMotion(page, reading) {
  await page.evaluate((r) => {
    const fire = () => window.dispatchEvent(new DeviceMotionEvent("devicemotion", {
      accelerationIncludingGravity: { x: r[0], y: r[1], z: r[2] }, interval: 16,
    }));
    // As Chromium does, one empty event first: it must not count as the phone lying level; and
    // one with no values, as a device without the sensor sends.
    window.dispatchEvent(new DeviceMotionEvent("devicemotion", { accelerationIncludingGravity: { x: 0, y: 0, z: 0 } }));
    window.dispatchEvent(new DeviceMotionEvent("devicemotion", {}));
    window.headlongMotion = setInterval(fire, 16);
  }, reading);
}

// A PNG's pixels as the page decodes them (see imageStats).
const pictureStats = (page, png) => imageStats(page, "data:image/png;base64," + png.toString("base64"));

test("the page loads, draws the splash's first frame and runs without errors", async () => {
  const g = await openGame(env.browser, env.server.url);
  const s = await waitForState(g.page, (x) => x.frames > 10, "ten frames");
  assert.equal(s.scene, "splash");
  const first = await g.page.evaluate(() => Module.headlongFirstFrameAt);
  assert.ok(first > 0, "the page was told of the first frame");
  assert.ok(g.lines.some((l) => /^headlong: first frame at \d+ ms$/.test(l)), g.lines.join("\n"));
  assert.ok(g.lines.some((l) => l.includes("WebGL 2.0")), "the game draws through WebGL 2");
  assert.deepEqual(g.errors, []);
  assert.equal(g.lines.filter((l) => l.startsWith("[error]")).length, 0, g.lines.join("\n"));
  await g.context.close();
});

test("a device-motion tilt steers the car the same way as the same tilt given to the desktop build", async () => {
  // The game's tilt: right edge down by a quarter of gravity.
  const tilt = [0.25, 0, -0.97];
  const dir = mkdtempSync(join(tmpdir(), "headlong-web-tilt-"));
  writeFileSync(join(dir, "tilt.jsonl"), `{"t":0,"tilt":[${tilt}]}\n`);
  const report = JSON.parse(execFileSync(join(root, "build", "headlong"), [
    "--headless", "--scene", "city", "--seed", "1", "--save-dir", dir, "--input", join(dir, "tilt.jsonl"),
    "--seconds", "7", "--report", "-"], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] }));
  const desktopX = report.state.car[0];
  assert.ok(Math.abs(desktopX) > 2, `the desktop car moved off the centre line (x = ${desktopX})`);

  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&seed=1&mute" });
  await holdLikeAPhone(g.page);
  // Held with its top to the left, the screen's right is the device's -y and its up the
  // device's +x; the sensor reports the push against gravity (device units, m/s²).
  await feedMotion(g.page, [-tilt[1] * G, tilt[0] * G, -tilt[2] * G]);
  const start = await waitForState(g.page, driving, "the countdown to end");
  assert.ok(Number.isFinite(start.car[0]) && Math.abs(start.car[0]) < 1, `the car starts on the centre line (x = ${start.car[0]})`);
  const moved = await waitForState(g.page, (s) => Math.abs(s.car[0]) > 2, "the car to move off the centre line", 15000);
  assert.equal(Math.sign(moved.car[0]), Math.sign(desktopX), `browser x = ${moved.car[0]}, desktop x = ${desktopX}`);
  await g.context.close();
});

test("a blur pauses the game; leaving and coming back leaves it paused", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&seed=2&mute" });
  const s = await waitForState(g.page, driving, "the countdown to end");
  assert.equal(s.paused, false);
  await g.page.evaluate(() => window.dispatchEvent(new Event("blur")));
  await waitForState(g.page, (x) => x.paused === true && x.focused === false, "the pause after a blur", 5000);
  await g.page.evaluate(() => window.dispatchEvent(new Event("focus")));
  const back = await waitForState(g.page, (x) => x.focused === true, "focus to come back", 5000);
  assert.equal(back.paused, true, "coming back leaves the game paused until the player resumes");
  await g.context.close();
});

test("a touch screen held upright shows \"turn your phone\" and pauses until turned back", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&seed=3&mute", viewport: { width: 720, height: 1280 } });
  await waitForState(g.page, (s) => s.frames > 5, "the first frames");
  assert.equal(await g.page.locator("#turn").isVisible(), true);
  assert.equal(await g.page.locator("#turn").innerText(), "turn your phone");
  await waitForState(g.page, (s) => s.focused === false, "the game to lose focus while upright", 5000);
  await g.page.setViewportSize({ width: 1280, height: 720 });
  await waitForState(g.page, (s) => s.focused === true && s.width === 1280, "landscape again", 5000);
  assert.equal(await g.page.locator("#turn").isVisible(), false);
  // Upright in the countdown paused it, and the countdown holds until the player resumes.
  await waitForState(g.page, (s) => s.paused === true && s.countdown === true, "the countdown held");
  await g.page.keyboard.press("Escape");
  await waitForState(g.page, (s) => s.paused === false, "the resume", 5000);
  // Turning upright mid-run pauses the level as leaving it would.
  await waitForState(g.page, driving, "the countdown to end");
  await g.page.setViewportSize({ width: 720, height: 1280 });
  await waitForState(g.page, (s) => s.paused === true, "the pause while upright", 5000);
  await g.context.close();
});

test("a cleared level's banked points survive a reload", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&level=level1&car=playercar00&seed=1&autopilot&mute" });
  await waitForState(g.page, (s) => s.levelCleared === true, "the autopilot to clear level 1", 150000);
  await g.page.evaluate(() => Module.headlongStoreKept());
  const kept = await g.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));
  assert.ok(kept.TotalScore > 0, JSON.stringify(kept));
  assert.equal(kept.currentUnlockedLevel, "level2");
  await g.page.reload();
  await waitForState(g.page, (s) => s.frames > 2, "the reloaded game");
  const after = await g.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));
  assert.equal(after.TotalScore, kept.TotalScore);
  assert.equal(after.currentUnlockedLevel, "level2");
  await g.context.close();
});

test("a damaged store in the browser's storage is moved aside and the game starts afresh", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&seed=4&mute" });
  await waitForState(g.page, (s) => s.frames > 2, "the game");
  await g.page.evaluate(() => new Promise((ok, fail) => {
    FS.writeFile("/save/progress.db", "this is not a database, only some words in its place");
    FS.syncfs(false, (err) => (err ? fail(err) : ok()));
  }));
  await g.page.reload();
  await waitForState(g.page, (s) => s.frames > 2, "the reloaded game");
  assert.ok(g.lines.some((l) => /store: "\/save\/progress\.db" is damaged .* moved aside to "\/save\/progress\.db\.damaged-/.test(l)),
            g.lines.filter((l) => l.includes("store")).join("\n"));
  const files = await g.page.evaluate(() => FS.readdir("/save"));
  assert.ok(files.some((f) => f.startsWith("progress.db.damaged-")), files.join(" "));
  assert.deepEqual(g.errors, []);
  await g.context.close();
});

test("a screenshot of a driving scene is a real picture", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&seed=1&mute" });
  await waitForState(g.page, (s) => driving(s) && s.speed > 40, "the car to get going");
  const png = await g.page.screenshot();
  const out = join(webDir, "shots");
  mkdirSync(out, { recursive: true });
  writeFileSync(join(out, "driving_city.png"), png);
  const p = await pictureStats(g.page, png);
  assert.deepEqual([p.width, p.height], [1280, 720]);
  assert.ok(p.colours > 200, `only ${p.colours} colours`);
  assert.ok(p.commonest < 0.4, `one colour covers ${Math.round(p.commonest * 100)}% of the frame`);
  assert.ok(Math.abs(p.top - p.bottom) > 10, "the buildings and sky differ from the road");
  await g.context.close();
});

test("a link sets only the flags a link may carry, and a flag the game refuses is said on the page", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?scene=nowhere&save-dir=/etc&input=/etc/passwd" });
  const notice = g.page.locator("#failed");
  await notice.waitFor({ state: "visible", timeout: 20000 });
  assert.match(await notice.innerText(), /Headlong cannot start: .*no scene named 'nowhere'/);
  assert.ok(g.lines.some((l) => l.includes("the link's 'save-dir' is not a flag a link may set")), g.lines.join("\n"));
  assert.ok(g.lines.some((l) => l.includes("the link's 'input' is not a flag a link may set")));
  const bad = await openGame(env.browser, env.server.url, { query: "?seed=tomorrow" });
  const badNotice = bad.page.locator("#failed");
  await badNotice.waitFor({ state: "visible", timeout: 20000 });
  assert.match(await badNotice.innerText(), /--seed/);
  await g.context.close();
  await bad.context.close();
});

test("the first tap asks for motion, starts the sound and goes full screen in landscape; a driving scene keeps the screen awake", async () => {
  const ctx = await env.browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true });
  // Stand-ins for what only some browsers have (iOS's motion permission) or headless lacks.
  await ctx.addInitScript(() => {
    window.asked = { motion: 0, wakeLocks: 0, locks: [] };
    // Headless has no screen to turn; the page's ask is what counts.
    screen.orientation.lock = (o) => { window.asked.locks.push([o, document.fullscreenElement !== null]); return Promise.resolve(); };
    DeviceMotionEvent.requestPermission = () => { window.asked.motion++; return Promise.resolve("granted"); };
    Object.defineProperty(navigator, "wakeLock", { value: { request: () => {
      window.asked.wakeLocks++;
      return Promise.resolve({ addEventListener() {}, release() { return Promise.resolve(); } });
    } } });
  });
  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&seed=7", context: ctx });
  await waitForState(g.page, (s) => s.frames > 5, "the first frames");
  assert.deepEqual(await g.page.evaluate(() => [window.asked.motion, window.asked.locks]), [0, []], "nothing is asked before a tap");
  await g.page.touchscreen.tap(640, 600);
  await g.page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 5000 });
  assert.equal(await g.page.evaluate(() => window.asked.motion), 1);
  await g.page.waitForFunction(() => window.asked.locks.length > 0, null, { timeout: 5000 });
  assert.deepEqual(await g.page.evaluate(() => window.asked.locks), [["landscape", true]], "landscape is held once in full screen");
  await g.page.waitForFunction(() => Module.SDL2 && Module.SDL2.audioContext && Module.SDL2.audioContext.state === "running", null, { timeout: 5000 });
  await g.page.touchscreen.tap(640, 600);
  assert.equal(await g.page.evaluate(() => window.asked.motion), 1, "only the first tap asks");
  // The driving scene asks for the screen never to sleep.
  await g.page.waitForFunction(() => window.asked.wakeLocks > 0, null, { timeout: 5000 });
  await ctx.close();
});

test("paused, the kept picture of the world is put back without a WebGL error", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&seed=3&mute" });
  await waitForState(g.page, driving, "the countdown to end");
  await g.page.keyboard.press("Escape");
  const paused = await waitForState(g.page, (s) => s.paused === true, "the pause after Escape", 5000);
  // A second of paused frames: the picture is taken, then put back frame after frame.
  await waitForState(g.page, (s) => s.frames > paused.frames + 60, "paused frames", 15000);
  const still = g.lines.filter((l) => l.includes("still pictures are off"));
  assert.deepEqual(still, [], "the paused view keeps its picture");
  assert.deepEqual(g.lines.filter((l) => glErrors.includes(l)), []);
  await g.context.close();
});

// Last in the file: no page any test opened told of a WebGL or GL error in its console.
test("no WebGL or GL error in any page's console", () => {
  assert.deepEqual(glErrors, []);
});
