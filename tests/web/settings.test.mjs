// Steering and settings in the browser: a phone whose page gets no device motion falls back to
// touch steering and a held finger steers; one that gets motion keeps tilt; the settings screen's
// choices outlive a reload. Touches are the page's own, through Chromium's input.
import { test } from "node:test";
import assert from "node:assert/strict";
import { servedGame, openGame, waitForState, restingPlace } from "./harness.mjs";

const env = servedGame();

const G = 9.80665;
const driving = (s) => s.scene === "city" && s.countdown === false;

// A landscape phone's page: a finger is its pointer.
async function phone() {
  return env.browser.newContext({ viewport: { width: 1280, height: 720 }, hasTouch: true, isMobile: true });
}

// A finger held at (x, y) until lifted, as Chromium delivers it to the page.
async function holdFinger(page, x, y) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 1 }] });
  return async () => cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

test("a phone with no device motion falls back to touch steering, and a held right half steers right", async () => {
  const ctx = await phone();
  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&seed=1&mute", context: ctx });
  assert.equal(await g.page.evaluate(() => matchMedia("(pointer: coarse)").matches), true, "the page is a phone's");
  const start = await waitForState(g.page, driving, "the countdown to end");
  assert.equal(start.steering, "tilt");
  const lift = await holdFinger(g.page, 1100, 400);
  const switched = await waitForState(g.page, (s) => s.steering === "touch", "the switch to touch steering", 10000);
  assert.ok(Math.abs(switched.car[0]) < 1, `nothing steered before the switch (x = ${switched.car[0]})`);
  const moved = await waitForState(g.page, (s) => s.car[0] < -2, "the car to go right", 10000);
  assert.ok(moved.tilt > 0.3, `the held half leans the car (tilt ${moved.tilt})`);
  await lift();
  const kept = await g.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));
  assert.equal(kept.settingSteering, "touch", "the device keeps the choice");
  assert.deepEqual(g.errors, []);
  await ctx.close();
});

test("a phone whose page gets device motion keeps tilt steering when touched", async () => {
  const ctx = await phone();
  const g = await openGame(env.browser, env.server.url, { query: "?scene=city&seed=1&mute", context: ctx });
  await waitForState(g.page, driving, "the countdown to end");
  // Lying flat: the sensor pushes up against gravity along the screen's normal.
  await g.page.evaluate((g0) => {
    window.headlongMotion = setInterval(() => window.dispatchEvent(new DeviceMotionEvent("devicemotion", {
      accelerationIncludingGravity: { x: 0, y: 0, z: g0 }, interval: 16 })), 16);
  }, G);
  const lift = await holdFinger(g.page, 1100, 400);
  const t0 = (await waitForState(g.page, () => true, "a state")).levelTime;
  const later = await waitForState(g.page, (s) => s.levelTime < t0 - 2.5, "2.5 s of the level", 20000);
  await lift();
  assert.equal(later.steering, "tilt");
  assert.ok(Math.abs(later.car[0]) < 0.5, `the finger did not steer (x = ${later.car[0]})`);
  await ctx.close();
});

test("the settings screen's choices survive a reload", async () => {
  const ctx = await phone();
  const g = await openGame(env.browser, env.server.url, { query: "?scene=mainmenu&seed=1&mute", context: ctx });
  await waitForState(g.page, (x) => x.frames > 2, "the main menu");
  for (const name of ["btnsettings", "settings/steering/face1", "settings/framerate/face1", "settings/settingsdone"]) {
    const at = await restingPlace(g.page, name);
    await g.page.touchscreen.tap(at.x, at.y);
  }
  const store = () => g.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));
  const until = Date.now() + 3000;  // Done is taken in the next frame or two
  while ((await store()).settingSteering === undefined && Date.now() < until) await new Promise((ok) => setTimeout(ok, 100));
  await g.page.evaluate(() => Module.headlongStoreKept());
  const kept = await store();
  assert.equal(kept.settingSteering, "touch", JSON.stringify(kept));
  assert.equal(kept.settingFps, 30);
  await g.page.reload();
  const s = await waitForState(g.page, (x) => x.frames > 2, "the reloaded game");
  assert.equal(s.steering, "touch");
  const after = await g.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));
  assert.equal(after.settingFps, 30);
  assert.deepEqual(g.errors, []);
  await ctx.close();
});
