#!/usr/bin/env python3
"""The frame budget, measured: the game against the floor (bench/floor) and against its own
driving frame, in alternating runs in one session, so a busy machine weighs on both sides alike.

  bench/frame_budget.py [--build DIR] [--runs N] [--cpus LIST|any] [--only NAME,...]

Every run, the game's and the floor's, is pinned with taskset to --cpus (13,14 by default, the
cores kept quiet for this), and how busy those cores were is printed at the start and the end.

Each figure is printed as min / median / max over the runs, with the ratio taken run by run.
Figures: first (first frame from main, against the floor's), cold (first frame with empty cache
folders, against a warm start), truecold (first frame with the GL driver's shader cache empty too,
against the floor's full-screen fill so cold; and launch to the main menu with a tap on the splash),
cap (CPU at the 60 fps cap: driving, paused, the main menu, the floor's clear and fill),
auto (the city at 2400 x 1080 on two cores with the render scale on Auto: frames a second, scale
changes, and the floor's fill at that size beside it),
threads (driving at the cap at 1280 x 720 and 2400 x 1080 with the rasteriser's thread count at
1 to 4, the game's choice and the driver's default, on two quiet cores), themes (uncapped frame of each theme against the city's), paint (the floor's frame painting every
pixel once against its clear, at the game's thread count and at the driver's).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")


CPUS = None  # the cores every run is pinned to, from --cpus


def pinned(cmd, cpus=None):
    cpus = cpus or CPUS
    return ["taskset", "-c", cpus] + cmd if cpus else cmd


def run_json(cmd, env=None, cpus=None):
    cmd = pinned(cmd, cpus)
    out = subprocess.run(cmd, env=env, capture_output=True, text=True, check=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime, all threads


def cpu_percent(cmd, settle, window, env=None, cpus=None):
    """CPU of one core used by `cmd` between `settle` and `settle + window` seconds of its run."""
    cmd = pinned(cmd, cpus)
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    time.sleep(settle)
    a, ta = cpu_ticks(p.pid), time.monotonic()
    time.sleep(window)
    b, tb = cpu_ticks(p.pid), time.monotonic()
    out, _ = p.communicate()
    report = json.loads(out.strip().splitlines()[-1]) if out.strip() else {}
    return 100.0 * (b - a) / HZ / (tb - ta), report


def core_ticks():
    with open("/proc/stat") as f:
        rows = [l.split() for l in f if l.startswith("cpu") and l[3].isdigit()]
    return {int(r[0][3:]): (sum(map(int, r[1:])), int(r[4]) + int(r[5])) for r in rows}  # (all, idle + iowait)


def busy(cpus, window=1.0):
    """How busy each named core (or all of them) is over `window` seconds, in % of the core."""
    a = core_ticks()
    time.sleep(window)
    b = core_ticks()
    want = sorted(b)
    if cpus:
        want = []
        for part in cpus.split(","):
            lo, _, hi = part.partition("-")
            want += range(int(lo), int(hi or lo) + 1)
    return " ".join(f"{c}:{100.0 * (1 - (b[c][1] - a[c][1]) / max(b[c][0] - a[c][0], 1)):.0f}%" for c in want)


def summary(values, fmt="{:.2f}"):
    v = sorted(values)
    return "min " + fmt.format(v[0]) + "  median " + fmt.format(statistics.median(v)) + "  max " + fmt.format(v[-1])


class Bench:
    def __init__(self, build, runs, cpus):
        self.build = build
        self.runs = runs
        self.cpus = cpus  # every run of game and floor is pinned here (None: anywhere)
        self.game = os.path.join(build, "headlong")
        self.floor = os.path.join(build, "headlong_floor")
        self.save = tempfile.mkdtemp(prefix="frame_budget_save_")

    def game_cmd(self, *extra, scene="city", size=(1280, 720)):
        where = ["--scene", scene] if scene else []  # None: the game's own first scene
        return [self.game, "--offscreen", "--mute", "--seed", "1"] + where + ["--save-dir", self.save,
                "--width", str(size[0]), "--height", str(size[1]), "--report", "-"] + list(extra)

    def first(self):
        # The floor's clear makes no program; its triangle makes one, as any frame that draws must.
        game, opening, floor, drawn = [], [], [], []
        for _ in range(self.runs):
            floor.append(run_json([self.floor, "--draw", "clear", "--frames", "2"])["first_frame_ms"])
            drawn.append(run_json([self.floor, "--draw", "triangle", "--frames", "2"])["first_frame_ms"])
            game.append(run_json(self.game_cmd("--frames", "2"))["first_frame_ms"])
            opening.append(run_json(self.game_cmd("--frames", "2", scene=None))["first_frame_ms"])
        print("first frame from main, ms:  city " + summary(game, "{:.1f}") + "  |  first scene " +
              summary(opening, "{:.1f}") + "  |  floor clear " + summary(floor, "{:.1f}") +
              "  |  floor triangle " + summary(drawn, "{:.1f}"))
        print("  ratio city / floor clear:           " + summary([g / f for g, f in zip(game, floor)]))
        print("  ratio first scene / floor clear:    " + summary([g / f for g, f in zip(opening, floor)]))
        print("  ratio first scene / floor triangle: " + summary([g / f for g, f in zip(opening, drawn)]))

    def cold(self):
        warm, cold, ratio = [], [], []
        for _ in range(self.runs):
            w = run_json(self.game_cmd("--frames", "2"))["first_frame_ms"]
            with tempfile.TemporaryDirectory() as home:
                # The game's own caches cold; the GL driver's shader cache stays where it was,
                # so the figure is the game's and not the driver's first run.
                mesa = os.environ.get("MESA_SHADER_CACHE_DIR") or os.path.join(
                    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "mesa_shader_cache")
                env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, "cache"), MESA_SHADER_CACHE_DIR=mesa)
                c = run_json(self.game_cmd("--frames", "2"), env=env)["first_frame_ms"]
            warm.append(w), cold.append(c), ratio.append(c / w)
        print("first frame, cold caches, ms: cold " + summary(cold, "{:.1f}") + "  |  warm " + summary(warm, "{:.1f}"))
        print("  ratio cold / warm:          " + summary(ratio))

    def truecold(self):
        """Nothing cached anywhere: the game's folders and the GL driver's shader cache (which
        follows the passwd home, not $HOME, so it is named outright) are empty folders."""
        game, floor, menu = [], [], []
        for _ in range(self.runs):
            with tempfile.TemporaryDirectory() as home:
                env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, "cache"),
                           MESA_SHADER_CACHE_DIR=os.path.join(home, "mesa"))
                floor.append(run_json([self.floor, "--draw", "fill", "--frames", "2"], env=env)["first_frame_ms"])
            with tempfile.TemporaryDirectory() as home:
                env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, "cache"),
                           MESA_SHADER_CACHE_DIR=os.path.join(home, "mesa"))
                game.append(run_json(self.game_cmd("--frames", "2", scene=None), env=env)["first_frame_ms"])
            with tempfile.TemporaryDirectory() as home:
                env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, "cache"),
                           MESA_SHADER_CACHE_DIR=os.path.join(home, "mesa"))
                menu.append(self.tap_to_menu(home, env))
        print("truly cold first frame, ms: first scene " + summary(game, "{:.1f}") + "  |  floor fill " + summary(floor, "{:.1f}"))
        print("  ratio first scene / floor fill: " + summary([g / f for g, f in zip(game, floor)]))
        print("truly cold, launch to the main menu's first frame with a tap on the splash, s: " + summary(menu, "{:.3f}"))

    def tap_to_menu(self, home, env):
        """Wall time from launch to the main menu's first frame shown, with a finger down on the
        splash in its first frame: the first frame's time from main, then the run's own clock
        (the wall's, in a capped run) to the frame after the menu's load."""
        script = os.path.join(home, "tap.jsonl")
        with open(script, "w") as f:
            f.write('{"t":0,"touch":{"id":0,"phase":"began","x":640,"y":360}}\n'
                    '{"t":0.02,"touch":{"id":0,"phase":"ended","x":640,"y":360}}\n')
        trace = os.path.join(home, "t.jsonl")
        rep = run_json(self.game_cmd("--seconds", "1", "--input", script, "--trace", trace, "--trace-every", "0",
                                     scene=None), env=env)
        menu_frame, shown = None, float("nan")
        with open(trace) as f:
            for line in f:
                j = json.loads(line)
                if j["ev"] == "scene" and j["name"] == "mainmenu":
                    menu_frame = j["frame"]
                elif menu_frame is not None and j["ev"] == "state" and j["frame"] > menu_frame:
                    shown = j["t"]
                    break
        return rep["first_frame_ms"] / 1000.0 + shown

    def cap(self):
        # Driving is a plain run; paused is the same run with Escape pressed at 6 s, once the
        # countdown and the camera's swoop are over and the car is under way. Both are measured
        # over the same five seconds after that.
        script = os.path.join(self.save, "pause.jsonl")
        with open(script, "w") as f:
            f.write('{"t":6,"key":"escape","down":true}\n{"t":6.1,"key":"escape","down":false}\n')
        drive, paused, menu, floor, fill = [], [], [], [], []
        for _ in range(self.runs):
            d, _ = cpu_percent(self.game_cmd("--seconds", "13"), 7, 5)
            p, _ = cpu_percent(self.game_cmd("--seconds", "13", "--input", script), 7, 5)
            m, _ = cpu_percent(self.game_cmd("--seconds", "10", scene="mainmenu"), 4, 5)
            f, _ = cpu_percent([self.floor, "--draw", "clear", "--frames", "600", "--fps-cap", "60"], 4, 5)
            g, _ = cpu_percent([self.floor, "--draw", "fill", "--frames", "600", "--fps-cap", "60"], 4, 5)
            drive.append(d), paused.append(p), menu.append(m), floor.append(f), fill.append(g)
        print("CPU at the 60 fps cap, % of a core: driving " + summary(drive, "{:.0f}") + "  |  paused " +
              summary(paused, "{:.0f}") + "  |  main menu " + summary(menu, "{:.0f}") + "  |  floor clear " +
              summary(floor, "{:.0f}") + "  |  floor fill " + summary(fill, "{:.0f}"))
        print("  ratio paused / driving:     " + summary([p / d for p, d in zip(paused, drive)]))
        print("  ratio driving / floor:      " + summary([d / f for d, f in zip(drive, floor)]))
        print("  ratio main menu / fill:     " + summary([m / g for m, g in zip(menu, fill)]))
        print("  ratio paused / fill:        " + summary([p / g for p, g in zip(paused, fill)]))
        print("  ratio driving / fill:       " + summary([d / g for d, g in zip(drive, fill)]))

    def auto(self):
        """The city at 2400 x 1080 on the cores of --cpus (13,14 unless named) with Auto:
        frames a second over the 20 s after the first 5, the scale's changes in those 20 s, and
        the bare program's full-screen fill at that size and cap beside it."""
        cpus = CPUS or "13,14"
        fps, changes, last, floor = [], [], [], []
        for _ in range(self.runs):
            with tempfile.TemporaryDirectory() as d:
                trace = os.path.join(d, "t.jsonl")
                self_cmd = self.game_cmd("--seconds", "25", "--render-scale", "auto", "--trace", trace,
                                         "--trace-every", "1", size=(2400, 1080))
                subprocess.run(pinned(self_cmd, cpus), capture_output=True, text=True, check=True)
                frames, scales = [], []
                with open(trace) as f:
                    for line in f:
                        j = json.loads(line)
                        if j["ev"] == "state":
                            frames.append((j["t"], j["frame"]))
                        elif j["ev"] == "render_scale":
                            scales.append((j["t"], j["scale"]))
            # The run's clock is the wall's here (capped runs), so frames between run times 5 and
            # 25 over those 20 s is the rate held.
            a = next(fr for t, fr in frames if t >= 5)
            b = frames[-1]
            fps.append((b[1] - a) / max(b[0] - 5, 1e-9))
            changes.append(sum(1 for t, _ in scales if t >= 5))
            last.append(scales[-1][1] if scales else 1.0)
            rep = run_json([self.floor, "--draw", "fill", "--frames", "600", "--fps-cap", "60",
                            "--width", "2400", "--height", "1080"], cpus=cpus)
            floor.append(rep["frame_ms"]["p50"])
        print(f"city at 2400 x 1080 on cores {cpus}, render scale auto: fps over 5..25 s " + summary(fps, "{:.1f}") +
              "  |  scale changes after 5 s " + summary(changes, "{:.0f}") + "  |  last scale " + summary(last, "{:.1f}") +
              "  |  floor fill frame ms p50 " + summary(floor, "{:.2f}"))

    def threads(self):
        """Driving at the cap with the rasteriser's thread count at 1 to 4, the game's own choice
        and the driver's default (a thread a core), at 1280 x 720 and 2400 x 1080, on the two
        quiet cores of --cpus (13,14 unless named): CPU of a core and frames a second held. The game's
        choice (softwareRasterThreads) is read from these."""
        cpus = CPUS or "13,14"
        for size in ((1280, 720), (2400, 1080)):
            rows = {}
            for _ in range(self.runs):
                for count in ("1", "2", "3", "4", "game", "driver"):
                    env = dict(os.environ)
                    env.pop("LP_NUM_THREADS", None)
                    if count == "driver":
                        env["LP_NUM_THREADS"] = str(os.cpu_count())
                    elif count != "game":
                        env["LP_NUM_THREADS"] = count
                    c, rep = cpu_percent(self.game_cmd("--seconds", "10", size=size), 4, 5, env=env, cpus=cpus)
                    # Capped runs take their frame time from the clock, so frames over run
                    # time is the rate held.
                    fps = rep["frames"] / max(rep["seconds"], 1e-9)
                    rows.setdefault(count, []).append((c, fps))
            for count, vals in rows.items():
                print(f"threads {count:>6} at {size[0]} x {size[1]} on cores {cpus}: CPU % " +
                      summary([v[0] for v in vals], "{:.0f}") + "  fps " + summary([v[1] for v in vals], "{:.1f}"))

    def themes(self):
        """Uncapped frames from the GL benchmark: each theme against the city, and paused against
        driving, wall time and CPU of all threads a frame."""
        bench = os.path.join(self.build, "headlong_bench")
        cases = [("city", "0/0"), ("jungle", "1/0"), ("snow", "2/0"), ("dry", "3/0"), ("bridge", "4/0"),
                 ("city paused", "0/1")]
        ms = {n: [] for n, _ in cases}
        cpu = {n: [] for n, _ in cases}
        for _ in range(self.runs):
            for n, arg in cases:
                out = subprocess.run([bench, f"--benchmark_filter=BM_GlThemeFrame/{arg}/", "--benchmark_format=json",
                                      "--benchmark_min_time=1"], capture_output=True, text=True, check=True).stdout
                b = json.loads(out)["benchmarks"][0]
                ms[n].append(b["real_time"])
                cpu[n].append(b["cpu_ms"])
        for n, _ in cases:
            base = "city"
            print(f"{n:>12}: frame ms " + summary(ms[n]) + "  ratio to city " +
                  summary([a / c for a, c in zip(ms[n], ms[base])]) + "  |  CPU ms " + summary(cpu[n]) +
                  "  ratio " + summary([a / c for a, c in zip(cpu[n], cpu[base])]))


    def paint(self):
        """What painting the screen once costs over clearing it, in the bare program: the least
        any frame that draws over the whole screen can cost against a clear-only frame."""
        cores = os.cpu_count()
        for threads in ("2", str(cores)):
            env = dict(os.environ, LP_NUM_THREADS=threads)
            clear, fill = [], []
            for _ in range(self.runs):
                clear.append(run_json([self.floor, "--draw", "clear", "--frames", "400"], env=env)["frame_ms"]["p50"])
                fill.append(run_json([self.floor, "--draw", "fill", "--frames", "400"], env=env)["frame_ms"]["p50"])
            print(f"floor at {threads:>2} rasteriser threads, 1280 x 720, frame ms: clear " + summary(clear, "{:.3f}") +
                  "  |  one full-screen triangle " + summary(fill, "{:.3f}"))
            print("  ratio fill / clear: " + summary([f / c for f, c in zip(fill, clear)]))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--cpus", default="13,14",
                    help="cores every run is pinned to with taskset (default 13,14, the quiet ones); 'any' pins nothing")
    ap.add_argument("--only", default="first,cold,truecold,cap,auto,threads,themes,paint")
    a = ap.parse_args()
    if a.runs < 1:
        sys.exit("frame_budget: --runs must be at least 1")
    global CPUS
    CPUS = None if a.cpus == "any" else a.cpus
    b = Bench(a.build, a.runs, CPUS)
    with open("/proc/loadavg") as f:
        print("load average at start: " + " ".join(f.read().split()[:3]) + f" on {os.cpu_count()} cores; runs on cores " +
              (CPUS or "any") + ", busy at start: " + busy(CPUS))
    for name in a.only.split(","):
        if not hasattr(b, name):
            sys.exit(f"frame_budget: --only: no figure named '{name}'")
        getattr(b, name)()
    with open("/proc/loadavg") as f:
        print("load average at end: " + " ".join(f.read().split()[:3]) + "; cores " + (CPUS or "any") +
              " busy at end: " + busy(CPUS))


if __name__ == "__main__":
    main()
