#!/usr/bin/env python3
"""Costs that should grow with the work and not with its square, each beside its peer.

- --find in folders of 2,000, 10,000 and 50,000 memos, against `grep -ri` (and `grep -ria`,
  which reads every line as grep would a text file) over the same folder, warm cache, the
  runs of the programs interleaved;
- --import of a new memo into a folder of 10 and of 10,000 memos, against `dd conv=fsync`
  writing the same bytes;
- a save of a memo with 20 and with 1,000 versions kept in its history (bench/save_bench,
  through the host file system's save, with a private state directory).

The folders are made here in a temporary directory and removed after. Standard library only.
Usage:

    python3 bench/scalebench.py --binary build-bench/aeroscribble \\
        --save-bench build-bench/save_bench --raw build-bench/bench/scale.json

Prints the table (the same that bench/RESULTS.md shows) and keeps the figures in --raw.
"""

import argparse
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import ptybench  # noqa: E402  (its word list and formatting)

FIND_COUNTS = (2000, 10000, 50000)
FIND_WORD = "windshear"      # in no memo but those it is put in, in mixed case
FIND_SHARE = 20              # one memo in FIND_SHARE holds it
IMPORT_COUNTS = (10, 10000)
SAVE_VERSIONS = (20, 1000)
CONFIG = b'""\r\nx\r\nx\r\nx\r\n"BENCH"\r\n15\r\n1\r\nx\r\n'


def memo_name(i, lower):
    name = f"M{i:07d}.MEM"
    return name.lower() if lower else name


def make_memos(folder, count, lower=False):
    """count memos of 6 to 18 lines of words; every FIND_SHARE-th holds FIND_WORD once, in
    one of three spellings. Returns the number of lines that hold it."""
    rnd = random.Random(count)
    os.makedirs(folder)
    with open(os.path.join(folder, "XRPARM.OVL"), "wb") as f:
        f.write(CONFIG)
    spellings = ("windshear", "Windshear", "WINDSHEAR")
    holding = 0
    for i in range(count):
        lines = []
        for _ in range(rnd.randint(6, 18)):
            line = ""
            while True:
                w = rnd.choice(ptybench.WORDS)
                cand = (line + " " + w) if line else w
                if len(cand) > 70:
                    break
                line = cand
            lines.append(line)
        if i % FIND_SHARE == 0:
            n = rnd.randrange(len(lines))
            lines[n] = (lines[n][:60] + " " + spellings[i % 3])[:70]
            holding += 1
        body = b"".join(l.ljust(70).encode("ascii") for l in lines)
        image = body + b"\0" * (1278 - len(body))
        with open(os.path.join(folder, memo_name(i, lower)), "wb") as f:
            f.write(image)
    return holding


def timed(argv, cwd=None, env=None, stdin=None):
    """Wall time of one run and its exit status; output is thrown away."""
    start = time.perf_counter()
    p = subprocess.run(argv, cwd=cwd, env=env, stdin=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, p.returncode


def bench_find(binary, work, counts, rounds):
    out = {}
    for n in counts:
        for lower in ((False, True) if n == 10000 else (False,)):
            key = f"{n}{' lower' if lower else ''}"
            folder = os.path.join(work, f"find-{n}{'-lower' if lower else ''}")
            print(f"find: {key} memos ...", file=sys.stderr, flush=True)
            holding = make_memos(folder, n, lower)
            ours = [binary, "--find", FIND_WORD, folder]
            # What it prints must be the lines that hold the word, one a memo that has it.
            p = subprocess.run(ours, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            lines = p.stdout.decode("utf-8").splitlines()
            ok = p.returncode == 0 and len(lines) == holding and all(
                FIND_WORD in l.lower() for l in lines)
            peers = {"grep -ri": ["grep", "-ri", FIND_WORD, folder],
                     "grep -ria": ["grep", "-ria", FIND_WORD, folder]}
            for argv in [ours] + list(peers.values()):
                timed(argv)  # warm the cache
            times = {"aeroscribble": [], **{k: [] for k in peers}}
            for _ in range(rounds):
                times["aeroscribble"].append(timed(ours)[0])
                for k, argv in peers.items():
                    times[k].append(timed(argv)[0])
            out[key] = {"memos": n, "lower_case_names": lower, "output_ok": ok,
                        "lines": len(lines), "expected_lines": holding,
                        **{k + "_s": statistics.median(v) for k, v in times.items()},
                        "samples_s": times}
            shutil.rmtree(folder, ignore_errors=True)
    return out


def bench_import(binary, work, counts, rounds):
    """--import of a new memo (taken away again after each run) and of the same text over an
    existing memo, beside dd writing the same bytes with a flush, in turns."""
    text = os.path.join(work, "import.txt")
    with open(text, "w") as f:
        f.write("".join(l + "\n" for l in ptybench.memo_lines()[:12]))
    env = dict(os.environ)
    env["XDG_STATE_HOME"] = os.path.join(work, "import-state")
    folders = {}
    for n in counts:
        print(f"import: {n} memos ...", file=sys.stderr, flush=True)
        folders[n] = os.path.join(work, f"import-{n}")
        make_memos(folders[n], n)
    kinds = ("aeroscribble", "aeroscribble, existing memo", "dd conv=fsync", "ls -f")
    times = {n: {k: [] for k in kinds} for n in counts}
    ok = True
    for r in range(rounds + 1):  # the first round warms up and is not counted
        for n in counts:
            name = f"IMP{r:05d}"
            t, code = timed([binary, "--import", text, name], cwd=folders[n], env=env)
            made = os.path.join(folders[n], name + ".MEM")
            ok = ok and code == 0 and os.path.getsize(made) == 1278
            os.unlink(made)
            te, code = timed([binary, "--import", text, memo_name(1, False)], cwd=folders[n],
                             env=env)
            ok = ok and code == 0
            target = os.path.join(folders[n], f"DD{r:05d}.MEM")
            td, _ = timed(["dd", f"if={text}", f"of={target}", "conv=fsync", "status=none"])
            os.unlink(target)
            # One reading of the folder, which a new name needs (it is free only when no
            # spelling of it is there, and only a listing can say that).
            tl, _ = timed(["sh", "-c", 'exec ls -f "$0" >/dev/null', folders[n]])
            if r > 0:
                for kind, v in zip(kinds, (t, te, td, tl)):
                    times[n][kind].append(v)
    for n in counts:
        shutil.rmtree(folders[n], ignore_errors=True)
    return {str(n): {"memos": n, "output_ok": ok,
                     **{k + "_s": statistics.median(v) for k, v in times[n].items()},
                     "samples_s": times[n]} for n in counts}


def bench_save(save_bench, work, versions, saves):
    out = {}
    for v in versions:
        print(f"save: {v} versions kept ...", file=sys.stderr, flush=True)
        p = subprocess.run([save_bench, work, str(saves), str(v)], stdout=subprocess.PIPE,
                           text=True, check=True)
        m = re.search(r"median (\d+) us, p90 (\d+) us, (\d+) files kept", p.stdout)
        out[str(v)] = {"versions": v, "median_s": int(m.group(1)) / 1e6,
                       "p90_s": int(m.group(2)) / 1e6, "files_kept": int(m.group(3)),
                       "line": p.stdout.strip()}
    return out


METHOD = """
Method: every folder is made by the bench in a temporary directory and removed after. A memo
holds 6 to 18 lines of the words the editing session uses (fixed seed), blank-padded to 70
columns, NUL after them, under the name `M0000000.MEM` and on, beside an `XRPARM.OVL` whose
data path is the folder itself; one memo in 20 holds "windshear" once, in one of three
spellings. `--find windshear DIR` runs against `grep -ri windshear DIR` (which stops at the
first match of a file it takes for binary, as it takes every memo, for their NULs) and
`grep -ria` (which reads every line), warm cache, 7 turns of the three, output thrown away;
the folder of 10,000 is searched a second time with the memos' names in lower case.
`--import` takes a 12-line text as a new memo (taken away after each run) and over an
existing one, into folders of 10 and 10,000 memos in turns, 21 turns after one not counted,
beside `dd conv=fsync` writing the text to a new file there; its history is a private state
directory. Each time is a whole run of the program, its start included. The save is
`bench/save_bench DIR 200 VERSIONS`: `PosixFileSystem::save` of a changed 1278-byte memo 200
times, with AEROSCRIBBLE_HISTORY_VERSIONS=VERSIONS and AEROSCRIBBLE_HISTORY_DAYS=0 in a
private XDG_STATE_HOME, after as many saves as fill the history (not timed).
"""


def table(scale):
    """The table and the goals, as lines of Markdown."""
    fmt = ptybench.fmt
    L = ["| measure | AeroScribble | peer | peer's figure | ratio |", "|---|---|---|---|---|"]
    find = scale.get("find", {})
    for key, r in find.items():
        label = f"--find, {r['memos']:,} memos" + (" (lower-case names)"
                                                   if r["lower_case_names"] else "")
        for peer in ("grep -ri", "grep -ria"):
            ratio = r["aeroscribble_s"] / r[peer + "_s"]
            L.append(f"| {label} | {fmt(r['aeroscribble_s'], 'ms', 1000)} ms | `{peer}` | "
                     f"{fmt(r[peer + '_s'], 'ms', 1000)} ms | {ratio:.2f} |")
    for key, r in scale.get("import", {}).items():
        for kind, what in (("aeroscribble", "of a new memo"),
                           ("aeroscribble, existing memo", "over an existing memo")):
            L.append(f"| --import {what}, folder of {r['memos']:,} memos | "
                     f"{fmt(r[kind + '_s'], 'ms', 1000)} ms | `dd conv=fsync` | "
                     f"{fmt(r['dd conv=fsync_s'], 'ms', 1000)} ms | "
                     f"{r[kind + '_s'] / r['dd conv=fsync_s']:.2f} |")
    for key, r in scale.get("import", {}).items():
        if "ls -f_s" in r:
            L.append(f"| one reading of the folder of {r['memos']:,} memos | | `ls -f` | "
                     f"{fmt(r['ls -f_s'], 'ms', 1000)} ms | |")
    for key, r in scale.get("save", {}).items():
        L.append(f"| save, {r['versions']:,} versions kept (median; {r['files_kept']} files "
                 f"in the state directory after) | {fmt(r['median_s'], 'ms', 1000)} ms | | | |")
    L.append("")
    L.append("| goal | bound | figure | met |")
    L.append("|---|---|---|---|")

    def goal(label, bound, value, limit):
        met = value is not None and limit is not None and value <= limit
        verdict = "(shown only)" if limit is None else "met" if met else "MISSED"
        L.append(f"| {label} | {bound} | {'n/a' if value is None else f'{value:.2f}'} | "
                 f"{verdict} |")

    if "10000" in find:
        r = find["10000"]
        goal("--find at 10,000 memos against `grep -ri`", "<= 2.00 times",
             r["aeroscribble_s"] / r["grep -ri_s"], 2.0)
    if "2000" in find and "50000" in find:
        per = {k: find[k]["aeroscribble_s"] / find[k]["memos"] for k in ("2000", "50000")}
        goal("--find: time per memo at 50,000 against 2,000", "<= 1.50 times",
             per["50000"] / per["2000"], 1.5)
    imp = scale.get("import", {})
    if "10" in imp and "10000" in imp:
        goal("--import of a new memo at 10,000 memos against a folder of 10", "no bound",
             imp["10000"]["aeroscribble_s"] / imp["10"]["aeroscribble_s"], None)
        if "ls -f_s" in imp["10"]:
            grown = imp["10000"]["aeroscribble_s"] - imp["10"]["aeroscribble_s"]
            read = imp["10000"]["ls -f_s"] - imp["10"]["ls -f_s"]
            goal("--import of a new memo: what 10,000 memos add, against what they add to one "
                 "`ls -f`", "<= 1.50 times", grown / read if read > 0 else None, 1.5)
    save = scale.get("save", {})
    if "20" in save and "1000" in save:
        goal("a save with 1,000 versions kept against one with 20", "<= 1.50 times",
             save["1000"]["median_s"] / save["20"]["median_s"], 1.5)
    oks = [r["output_ok"] for part in ("find", "import") for r in scale.get(part, {}).values()]
    L.append("")
    L.extend(METHOD.strip().splitlines())
    L.append("")
    L.append(f"Output checked (every --find printed each line holding the word and nothing "
             f"else; every --import wrote its memo): {'yes' if all(oks) else 'NO'}.")
    return L


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--save-bench", required=True)
    ap.add_argument("--raw")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--saves", type=int, default=200)
    ap.add_argument("--find", default=",".join(str(n) for n in FIND_COUNTS))
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="aero-bench-scale-")
    try:
        scale = {
            "find": bench_find(binary, work, [int(n) for n in args.find.split(",")],
                               args.rounds),
            "import": bench_import(binary, work, IMPORT_COUNTS, args.rounds * 3),
            "save": bench_save(os.path.abspath(args.save_bench), work, SAVE_VERSIONS,
                               args.saves),
        }
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if args.raw:
        os.makedirs(os.path.dirname(os.path.abspath(args.raw)), exist_ok=True)
        with open(args.raw, "w") as f:
            json.dump(scale, f, indent=1)
    print("\n".join(table(scale)))


if __name__ == "__main__":
    main()
