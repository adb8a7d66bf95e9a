// The simulation built to WebAssembly and run under node (build-web/headlong_node.js) re-drives
// the sixteen levels' runs recorded by the desktop build to the outcome, score and state hashes
// each file claims: the same bits in the browser's arithmetic as on the desktop. The files come
// from the release tests (scripts/test.sh keeps them in build/recorded-replays).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { root, webDir } from "./harness.mjs";

const recorded = process.env.HEADLONG_REPLAY_IN || join(root, "build", "recorded-replays");
const runner = join(webDir, "headlong_node.js");

test("the desktop's recorded runs replay to the same hashes in WebAssembly", { timeout: 600000 }, (t) => {
  if (!existsSync(join(recorded, "level1.hlr"))) {
    t.skip(`no recorded runs in ${recorded}: the release tests keep them there`);
    return;
  }
  assert.ok(existsSync(runner), `${runner} is built by scripts/web.sh --build`);
  const dir = mkdtempSync(join(tmpdir(), "headlong-replays-"));
  for (let n = 1; n <= 16; ++n) {
    const file = join(recorded, `level${n}.hlr`);
    const report = join(dir, `level${n}.json`);
    execFileSync("node", [runner, "--headless", "--replay", file, "--report", report, "--save-dir", "none"], {
      stdio: ["ignore", "ignore", "pipe"],
    });
    const r = JSON.parse(readFileSync(report, "utf8"));
    const what = `level${n}`;
    assert.equal(r.outcome, r.replay.outcome, what);
    assert.equal(r.level_score, r.replay.level_score, what);
    assert.deepEqual(r.second_hashes, r.replay.second_hashes, what);
    assert.equal(r.state_hash, r.replay.state_hash, what);
  }
});
