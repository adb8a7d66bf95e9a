// The front end in the browser, driven by real touches where the game draws its buttons, each
// tapped once a finger could and it has come to rest, as a player waits for a menu to settle.
import { test } from "node:test";
import assert from "node:assert/strict";
import { servedGame, openGame, waitForState, restingPlace, tapOn } from "./harness.mjs";
import { glErrors } from "./harness.mjs";

const env = servedGame();

test("a tap on Play and the following taps lead to a driving scene", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?seed=5&mute" });
  await waitForState(g.page, (s) => s.scene === "splash", "the splash");
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu", 15000);
  assert.equal((await tapOn(g.page, "btnPlay")).scene, "levelselection");
  assert.equal((await tapOn(g.page, "level1")).scene, "carselection");
  assert.match((await tapOn(g.page, "playercar00")).scene, /^(loading|city)$/);
  const s = await waitForState(g.page, (x) => x.scene === "city" && x.countdown === false, "the city's countdown to end", 30000);
  assert.equal(s.paused, false);
  const stored = await g.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));
  assert.ok(Object.keys(stored).length > 0, "the selections were stored");
  assert.deepEqual(g.errors, []);
  await g.context.close();
});

// Two fingers, as a player's two thumbs: down on the level's card and on "next", both lifted in
// the one touch event. The card's choice is taken once, and car selection then works as ever.
test("two fingers lifted together on a level and next choose the level once", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?scene=levelselection&seed=5&mute" });
  await waitForState(g.page, (s) => s.scene === "levelselection", "level selection");
  const card = await restingPlace(g.page, "level1");
  const next = await restingPlace(g.page, "buttonnext");
  const cdp = await g.page.context().newCDPSession(g.page);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: card.x, y: card.y, id: 1 }, { x: next.x, y: next.y, id: 2 }] });
  await new Promise((ok) => setTimeout(ok, 100));
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await waitForState(g.page, (s) => s.scene === "carselection", "car selection");
  assert.match((await tapOn(g.page, "playercar00")).scene, /^(loading|city)$/);
  assert.deepEqual(g.errors, []);
  await g.context.close();
});

test("the menu's rate button opens the store page in a new tab", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?seed=7&mute" });
  // Nothing leaves the machine: the store page is answered here.
  await g.context.route("https://headlong.example/**", (r) => r.fulfill({ status: 200, contentType: "text/html", body: "store" }));
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu", 15000);
  const at = await restingPlace(g.page, "btnRate");
  const [tab] = await Promise.all([g.context.waitForEvent("page", { timeout: 5000 }), g.page.touchscreen.tap(at.x, at.y)]);
  await tab.waitForLoadState();
  assert.equal(tab.url(), "https://headlong.example/store");
  assert.equal(await tab.evaluate(() => window.opener), null, "no way back to the game's page");
  assert.equal((await waitForState(g.page, () => true, "the state")).scene, "mainmenu");
  assert.deepEqual(g.errors, []);
  await g.context.close();
});

test("the menu's sound switch is kept in the browser's storage across a reload", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?seed=6&mute" });
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu", 15000);
  const store = () => g.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));
  const before = (await store()).sound;
  assert.equal(before, 1, "sound starts on");
  const at = await restingPlace(g.page, "btnsound");
  await g.page.touchscreen.tap(at.x, at.y);
  const until = Date.now() + 3000;
  while ((await store()).sound === before && Date.now() < until) await new Promise((ok) => setTimeout(ok, 100));
  assert.equal((await store()).sound, 0, "the tap switched the sound off");
  await g.page.evaluate(() => Module.headlongStoreKept());
  await g.page.reload();
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu after the reload", 15000);
  assert.equal((await store()).sound, 0);
  await g.context.close();
});

test("the menu's back key ends the game in the page, with its progress kept, and a tap starts it again", async () => {
  const g = await openGame(env.browser, env.server.url, { query: "?seed=8&mute" });
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu", 15000);
  await restingPlace(g.page, "btnPlay");
  await g.page.keyboard.press("Escape");
  const ended = g.page.locator("#ended");
  await ended.waitFor({ state: "visible", timeout: 10000 });
  assert.equal(await ended.innerText(), "Headlong has ended. Tap to play again.");
  await g.page.evaluate(() => Module.headlongStoreKept());
  await ended.click();
  await waitForState(g.page, (s) => s.scene === "splash", "the splash again", 15000);
  const stored = await g.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));
  assert.equal(stored.sound, 1, "the menu's first write outlived the end");
  assert.deepEqual(g.errors, []);
  await g.context.close();
});

test("at a pixel ratio of 3 the canvas has twice its CSS pixels, and a finger and the mouse land on their buttons", async () => {
  const ctx = await env.browser.newContext({ viewport: { width: 800, height: 480 }, deviceScaleFactor: 3, hasTouch: true });
  const g = await openGame(env.browser, env.server.url, { query: "?scene=mainmenu&seed=9&mute", context: ctx });
  const s = await waitForState(g.page, (x) => x.frames > 2, "the main menu");
  const canvas = await g.page.evaluate(() => {
    const c = document.getElementById("canvas");
    return { width: c.width, height: c.height, cssWidth: c.clientWidth, cssHeight: c.clientHeight };
  });
  assert.deepEqual(canvas, { width: 1600, height: 960, cssWidth: 800, cssHeight: 480 });
  assert.deepEqual([s.width, s.height], [1600, 960], "the game draws the canvas's pixels");
  assert.equal((await tapOn(g.page, "btnPlay")).scene, "levelselection");
  // The mouse goes another way into the game than a finger: its own scaling to canvas pixels.
  const at = await restingPlace(g.page, "level1");
  await g.page.mouse.click(at.x, at.y);
  await waitForState(g.page, (x) => x.scene === "carselection", "the click on level 1 to lead to the car selection", 5000);
  assert.deepEqual(g.errors, []);
  await ctx.close();
});

// Last in the file: no page any test opened told of a WebGL or GL error in its console.
test("no WebGL or GL error in any page's console", () => {
  assert.deepEqual(glErrors, []);
});
