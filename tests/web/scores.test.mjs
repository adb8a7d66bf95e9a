// The online client in the browser, through the page's fetch: against a real scores server on
// loopback that allows the page's origin, the main menu signs the player in (the token kept in
// the store, hidden from what the page can read of it) and the Scores button reads the world's
// board. The player types their name into the page's own field with the keyboard, and "Watch"
// on level selection plays the world's best run of the level. Run by scripts/test.sh.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { servedGame, openGame, waitForState, restingPlace, root, glErrors } from "./harness.mjs";

const env = servedGame();
// A scores server on a free loopback port that lets the served page call it.
async function startScores() {
  const scores = { proc: null, url: "", log: "" };
  const origin = env.server.url.replace(/\/$/, "");
  const db = join(mkdtempSync(join(tmpdir(), "headlong-scores-")), "scores.db");
  scores.proc = spawn(join(root, "build", "headlong-scores"), ["--port", "0", "--db", db, "--cors-origin", origin],
                      { stdio: ["ignore", "pipe", "pipe"] });
  scores.url = await new Promise((ok, fail) => {
    scores.proc.on("exit", (code) => fail(new Error(`headlong-scores exited with ${code}: ${scores.log}`)));
    scores.proc.stdout.on("data", (d) => {
      scores.log += d;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(scores.log);
      if (m) ok(m[1]);
    });
    scores.proc.stderr.on("data", (d) => { scores.log += d; });
  });
  return scores;
}

const store = (page) => page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._headlong_store())));

test("the main menu signs in through fetch, and Scores shows the world's board", async (t) => {
  const scores = await startScores();
  t.after(() => scores.proc.kill("SIGTERM"));
  const g = await openGame(env.browser, env.server.url, { query: `?mute&services=online&scores-url=${encodeURIComponent(scores.url)}` });
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu");
  const until = Date.now() + 15000;
  let kept = {};
  while (Date.now() < until && !kept[`scores_player@${scores.url}`]) {
    kept = await store(g.page);
    await new Promise((ok) => setTimeout(ok, 100));
  }
  const player = kept[`scores_player@${scores.url}`];
  assert.match(player ?? "", /^[0-9a-f]{16}$/, "a player made on the server and kept: " + JSON.stringify(kept));
  assert.equal(kept[`secret.scores_token@${scores.url}`], "(hidden)");
  assert.match(scores.log, /POST \/v1\/players 201/);

  const at = await restingPlace(g.page, "btnHighScore");
  await g.page.touchscreen.tap(at.x, at.y);
  const deadline = Date.now() + 10000;
  while (Date.now() < deadline && !/GET \/v1\/boards\/total 200/.test(scores.log)) await new Promise((ok) => setTimeout(ok, 100));
  assert.match(scores.log, /GET \/v1\/boards\/total 200/, "the board was read from the page");
  assert.deepEqual(g.errors, []);
});

const until = async (what, test, timeout = 15000) => {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const v = await test();
    if (v) return v;
    await new Promise((ok) => setTimeout(ok, 100));
  }
  throw new Error("timed out waiting for " + what);
};

test("the player types their name into the page's field, and the server takes it", async (t) => {
  const scores = await startScores();
  t.after(() => scores.proc.kill("SIGTERM"));
  const g = await openGame(env.browser, env.server.url, { query: `?mute&services=online&scores-url=${encodeURIComponent(scores.url)}` });
  await waitForState(g.page, (s) => s.scene === "mainmenu", "the main menu");
  await until("the sign-in", async () => (await store(g.page))[`scores_player@${scores.url}`]);
  const tap = async (name) => {
    const at = await restingPlace(g.page, name);
    await g.page.touchscreen.tap(at.x, at.y);
  };
  await tap("btnsettings");
  // The field is focused inside the finger's tap itself, as a phone that brings up its keyboard
  // only then needs: once the tap's touchend has gone through the page, the field has the focus.
  await g.page.evaluate(() => {
    window.focusedInTap = null;
    window.addEventListener("touchend", () => {
      if (window.focusedInTap === null) window.focusedInTap = document.activeElement?.id === "textfield";
    });
  });
  await tap("settings/name/face0");
  const field = g.page.locator("#textfield");
  await field.waitFor({ state: "visible", timeout: 5000 });
  assert.equal(await g.page.evaluate(() => window.focusedInTap), true, "the field was focused within the tap");
  await g.page.keyboard.type("Web Racer");
  await g.page.keyboard.press("Enter");
  await field.waitFor({ state: "hidden", timeout: 5000 });
  const kept = await until("the name kept", async () => {
    const k = await store(g.page);
    return k[`scores_name@${scores.url}`] ? k : null;
  });
  assert.equal(kept[`scores_name@${scores.url}`], "Web Racer");
  assert.match(scores.log, /PUT \/v1\/players\/[0-9a-f]{16}\/name 200/);

  // Escape gives the typing up: the name stays.
  await tap("settings/name/face0");
  await field.waitFor({ state: "visible", timeout: 5000 });
  assert.equal(await field.inputValue(), "Web Racer", "the field starts with the name as it stands");
  await g.page.keyboard.type("zzz");
  await g.page.keyboard.press("Escape");
  await field.waitFor({ state: "hidden", timeout: 5000 });
  await new Promise((ok) => setTimeout(ok, 500));
  assert.equal((await store(g.page))[`scores_name@${scores.url}`], "Web Racer");
  assert.equal((scores.log.match(/\/name 200/g) || []).length, 1, "nothing sent for the typing given up");
  assert.equal((await waitForState(g.page, () => true, "the state")).scene, "mainmenu", "Escape left the menu alone");

  // The board's Done takes the name as typed, as the keyboard's "done" does.
  await tap("settings/name/face0");
  await field.waitFor({ state: "visible", timeout: 5000 });
  await g.page.keyboard.type(" 2");
  assert.equal(await field.inputValue(), "Web Racer 2");
  await tap("settingsdone");
  await field.waitFor({ state: "hidden", timeout: 5000 });
  await until("the name sent", async () => (await store(g.page))[`scores_name@${scores.url}`] === "Web Racer 2");
  assert.deepEqual(g.errors, []);
});

// "Watch" under the card, tapped as a finger would: the world's best run is fetched and plays in
// the page, in its level, to its finish.
test("Watch on level selection plays the world's best run of the level", { timeout: 300000 }, async (t) => {
  const scores = await startScores();
  t.after(() => scores.proc.kill("SIGTERM"));
  // A cleared run of level 1 on the server, as another player's game sent it.
  const dir = mkdtempSync(join(tmpdir(), "headlong-watch-"));
  execFileSync(join(root, "build", "headlong"), ["--headless", "--scene", "city", "--level", "level1", "--car", "playercar01",
    "--seed", "1", "--seconds", "75", "--autopilot", "--record", join(dir, "run.hlr"), "--save-dir", "none"], { stdio: "ignore" });
  const player = await (await fetch(scores.url + "/v1/players", { method: "POST" })).json();
  const sent = await fetch(scores.url + "/v1/runs", { method: "POST", body: readFileSync(join(dir, "run.hlr")),
    headers: { authorization: "Bearer " + player.token, "content-type": "application/octet-stream" } });
  const answer = await sent.text();
  assert.equal(sent.status, 201, answer);
  const run = JSON.parse(answer).run;

  const glBefore = glErrors.length;
  const g = await openGame(env.browser, env.server.url,
    { query: `?mute&scene=levelselection&services=online&scores-url=${encodeURIComponent(scores.url)}` });
  await waitForState(g.page, (s) => s.scene === "levelselection", "level selection");
  await until("the world's best read", async () => /GET \/v1\/boards\/level\/1 200/.test(scores.log), 30000);
  await new Promise((ok) => setTimeout(ok, 1000));  // drawn in the next frames
  // The world's "Watch" stands right of the bests line under the card: at 1280 x 720, around
  // (970, 623) from the top left.
  await g.page.touchscreen.tap(970, 623);
  await until("the run fetched", async () => scores.log.includes(`GET /v1/runs/${run}/replay 200`));
  await waitForState(g.page, (s) => s.scene === "city", "the run's level", 60000);
  await restingPlace(g.page, "replayexit", 30000);  // the replay's own view: its bar
  await waitForState(g.page, (s) => s.levelCleared === true, "the replay to reach its finish", 240000);
  assert.deepEqual(g.errors, []);
  assert.deepEqual(glErrors.slice(glBefore), [], "no GL error while it played");
});
