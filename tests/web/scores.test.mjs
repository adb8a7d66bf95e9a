// The online client in the browser, through the page's fetch: against a real scores server on
// loopback that allows the page's origin, the main menu signs the player in (the token kept in
// the store, hidden from what the page can read of it) and the Scores button reads the world's
// board. Run by scripts/test.sh.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { servedGame, openGame, waitForState, restingPlace, root } from "./harness.mjs";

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
