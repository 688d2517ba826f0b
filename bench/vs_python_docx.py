#!/usr/bin/python3
"""Whole-process comparison of `ref-reformat` with python-docx opening and saving the same file.

Generates the text-heavy papers with the benchmark generator (velmora_bench --write-paper),
then runs, one after the other and several times each, `ref-reformat PAPER -o OUT` and
python-docx's `Document(PAPER).save(OUT)` as separate processes, and prints the medians of
wall time, CPU time (user + system) and peak resident memory of each, their ratios and
whether the goals hold: at most 0.5 times python-docx's wall time and at most its peak memory.

    bench/vs_python_docx.py [--build DIR] [--pages 3000,10000] [--runs 5] [--keep DIR]

Needs a built tree (velmora_bench and ref-reformat in DIR, default ./build) and python3-docx.
Runs by hand; it is no test and CI never runs it.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

WALL_GOAL = 0.5  # ref-reformat's wall time over python-docx's, at most
MEMORY_GOAL = 1.0  # ref-reformat's peak memory over python-docx's, at most

PYTHON_DOCX = "import sys, docx; docx.Document(sys.argv[1]).save(sys.argv[2])"


def measure(argv):
    """Runs argv to its end; returns (wall s, cpu s, peak RSS in MB)."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed ({proc.returncode}): {err.strip()}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def median_runs(argv, runs):
    got = [measure(argv) for _ in range(runs)]
    return tuple(statistics.median(g[i] for g in got) for i in range(3))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default="build", help="build folder (default: build)")
    ap.add_argument("--pages", default="3000,10000", help="paper sizes in pages (default: 3000,10000)")
    ap.add_argument("--runs", type=int, default=5, help="runs of each process (default: 5)")
    ap.add_argument("--keep", help="write the papers and outputs here and keep them")
    args = ap.parse_args()

    bench = os.path.join(args.build, "velmora_bench")
    tool = os.path.join(args.build, "ref-reformat")
    for exe in (bench, tool):
        if not os.access(exe, os.X_OK):
            sys.exit(f"{exe} not found: build first")
    try:
        import docx  # noqa: F401  (python-docx present?)
    except ImportError:
        sys.exit("python-docx is missing (Debian package python3-docx)")

    work = args.keep or tempfile.mkdtemp(prefix="velmora_vs_python_docx_")
    os.makedirs(work, exist_ok=True)
    all_met = True
    try:
        for pages in (int(p) for p in args.pages.split(",")):
            paper = os.path.join(work, f"paper_{pages}.docx")
            info = subprocess.run([bench, f"--write-paper={paper}", f"--pages={pages}"],
                                  check=True, capture_output=True, text=True).stdout.strip()
            ours = median_runs([tool, paper, "-o", os.path.join(work, f"out_{pages}.docx")], args.runs)
            theirs = median_runs([sys.executable, "-c", PYTHON_DOCX, paper,
                                  os.path.join(work, f"python_docx_{pages}.docx")], args.runs)
            wall, cpu, rss = (o / t for o, t in zip(ours, theirs))
            met_wall, met_rss = wall <= WALL_GOAL, rss <= MEMORY_GOAL
            all_met = all_met and met_wall and met_rss
            print(f"{pages} pages: {info}")
            print(f"  {'':24}{'wall s':>9}{'cpu s':>9}{'peak MB':>9}")
            print(f"  {'ref-reformat':24}{ours[0]:9.3f}{ours[1]:9.3f}{ours[2]:9.1f}")
            print(f"  {'python-docx open+save':24}{theirs[0]:9.3f}{theirs[1]:9.3f}{theirs[2]:9.1f}")
            print(f"  {'ratio':24}{wall:9.2f}{cpu:9.2f}{rss:9.2f}")
            print(f"  wall <= {WALL_GOAL}x: {'MET' if met_wall else 'MISSED'}; "
                  f"peak memory <= {MEMORY_GOAL}x: {'MET' if met_rss else 'MISSED'}")
    finally:
        if not args.keep:
            for name in os.listdir(work):
                os.unlink(os.path.join(work, name))
            os.rmdir(work)
    print(f"medians of {args.runs} runs each; all goals {'MET' if all_met else 'NOT MET'}")
    return 0 if all_met else 2


if __name__ == "__main__":
    sys.exit(main())
