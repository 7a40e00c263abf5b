#!/usr/bin/env python3
"""OvMobile's backup run from a folder named as a device, beside rsync and cp, in one run.

Two trees: 10,000 files of 4 KiB in 100 folders, and one file of 1 GiB. For each tree and tool:
a first run into an empty destination, then a second run with nothing changed (OvMobile with
"existing files when older": every file is skipped by its time; rsync -a by size and time;
cp -r --preserve=timestamps copies everything again, it has no such rule).
Prints the median of 3 runs (or --runs N) of each (the tools take turns) and the ratio (the other tool's time /
ours), with the load average, and each run's processor time (user and system, all the tool's
processes together), which a busy machine changes less than the wall time.
Usage: bench/mobile_vs_rsync.py BUILD_DIR [WORK_DIR] [--runs N] [--small]
(a Release build with -DOV_BENCH=ON; --runs: runs of each, 3 unless given; --small: the small files only)
"""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 3  # --runs N changes it


def cpu_of_children():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def timed(cmd):
    """Wall time and processor time of one run."""
    cpu = cpu_of_children()
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start, cpu_of_children() - cpu


def small_tree(root):
    for d in range(100):
        folder = os.path.join(root, f"d{d:03}")
        os.makedirs(folder, exist_ok=True)
        for f in range(100):
            with open(os.path.join(folder, f"f{f:03}.dat"), "wb") as out:
                out.write(os.urandom(4096))


def big_tree(root):
    os.makedirs(root, exist_ok=True)
    block = os.urandom(1 << 20)
    with open(os.path.join(root, "video.mp4"), "wb") as out:
        for _ in range(1024):
            out.write(block)


def run_all(bench, src, work):
    tools = {
        "OvMobile": lambda dst: [bench, src, dst],
        "rsync -a": lambda dst: ["rsync", "-a", src + "/", dst + "/"],
        "cp -r --preserve=timestamps": lambda dst: ["cp", "-r", "--preserve=timestamps", src + "/.", dst],
    }
    runs = {name: [] for name in tools}
    for _ in range(RUNS):  # the tools take turns, so that drift of the load hits them alike
        for name, cmd in tools.items():
            dst = os.path.join(work, "dst-" + name.split()[0])
            shutil.rmtree(dst, ignore_errors=True)
            os.makedirs(dst)
            os.sync()
            first = timed(cmd(dst))
            os.sync()
            second = timed(cmd(dst))
            runs[name].append((first, second))
            shutil.rmtree(dst)
    return {name: tuple(tuple(statistics.median(r[i][j] for r in rs) for j in range(2)) for i in range(2))
            for name, rs in runs.items()}


def report(title, times):
    ours = times["OvMobile"]
    print(f"{title}")
    for name, (first, second) in times.items():
        print(f"  {name:30} first {first[0]:8.2f} s  ({first[0] / ours[0][0]:5.2f}x ours)"
              f"   unchanged {second[0]:8.2f} s  ({second[0] / ours[1][0]:5.2f}x ours)"
              f"   processor time {first[1]:6.3f} / {second[1]:6.3f} s")


def main():
    global RUNS
    args = sys.argv[1:]
    small_only = "--small" in args
    args = [a for a in args if a != "--small"]
    if "--runs" in args:
        i = args.index("--runs")
        RUNS = int(args[i + 1])
        del args[i:i + 2]
    build = args[0] if args else "build/bench"
    bench = os.path.abspath(os.path.join(build, "bench", "mobile_backup_bench"))
    work = tempfile.mkdtemp(prefix="mobilebench.", dir=args[1] if len(args) > 1 else None)
    try:
        print("load average:", " ".join(f"{x:.2f}" for x in os.getloadavg()))
        small = os.path.join(work, "small")
        small_tree(small)
        report("10,000 files of 4 KiB in 100 folders", run_all(bench, small, work))
        shutil.rmtree(small)
        if not small_only:
            big = os.path.join(work, "big")
            big_tree(big)
            report("one file of 1 GiB", run_all(bench, big, work))
        print("load average:", " ".join(f"{x:.2f}" for x in os.getloadavg()))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
