#!/usr/bin/env python3
"""Reading a device's tree beside find, in one run.

Makes a folder of 100,000 files in 2,000 folders (the layout of a phone's photo folders), names it as a
device and reads its tree with device_tree_bench (the tree read, then every object shown with its
level, type, path, size and date) and with `find DIR -printf '%s %T@ %p\\n'` (the same walk), page
cache warm, and prints the medians of 5 runs and the ratio, with device_tree_bench's own time and with
the whole `ovtool device-tree --files` process. Then the same tree on the in-memory device: the cost
of our own bookkeeping without any file system (the tree read, showing every object, and looking
every object up by its ID and by its path).
Usage: bench/device_tree_vs_find.py BUILD_DIR [WORK_DIR]   (a Release build with -DOV_BENCH=ON)
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5
FOLDERS, FILES = 2000, 50


def timed(cmd, env=None):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, env=env)
    return time.perf_counter() - start


def figures(cmd):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.split()
    return {out[i]: float(out[i + 1]) for i in range(0, len(out) - 1, 2) if out[i].endswith("_ms") or out[i] == "objects"}


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
    bench = os.path.join(build, "bench", "device_tree_bench")
    ovtool = os.path.join(build, "ovtool", "ovtool")
    work = tempfile.mkdtemp(prefix="treebench.", dir=sys.argv[2] if len(sys.argv) > 2 else None)
    try:
        root = os.path.join(work, "Phone")
        for f in range(FOLDERS):
            folder = os.path.join(root, "DCIM", f"Folder {f:04}")
            os.makedirs(folder)
            for i in range(FILES):
                with open(os.path.join(folder, f"IMG_{i:05}.jpg"), "wb") as out:
                    out.write(b"x" * (i % 7))
        find = ["find", root, "-printf", "%s %T@ %p\\n"]
        subprocess.run(find, check=True, stdout=subprocess.DEVNULL)  # warm the cache
        env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(work, "run"), OV_REMOVABLE_MEDIA=os.path.join(work, "none"))
        tool = [ovtool, "device-tree", "--files", "--no-mtp", "--folder", f"Phone={root}"]
        ours, cpu, whole, finds = [], [], [], []
        for _ in range(RUNS):  # alternating, so drift hits both alike
            f = figures([bench, "--folder", root])
            ours.append((f["read_ms"] + f["show_ms"]) / 1000)
            cpu.append((f["read_cpu_ms"] + f["show_cpu_ms"]) / 1000)
            whole.append(timed(tool, env))
            finds.append(timed(find))
        o, u, w, c = (statistics.median(x) for x in (ours, cpu, whole, finds))
        print(f"mounted folder, {FOLDERS * FILES:,} files in {FOLDERS:,} folders: tree read and shown {o * 1000:.0f} ms "
              f"({u * 1000:.0f} ms processor time; ovtool device-tree whole process {w * 1000:.0f} ms), "
              f"find {c * 1000:.0f} ms, ratio find/ours {c / o:.2f} (whole process {c / w:.2f})", flush=True)

        mem = [figures([bench, "--memory", str(FOLDERS), str(FILES)]) for _ in range(RUNS)]
        med = {k: statistics.median(m[k] for m in mem) for k in mem[0] if k.endswith("_ms")}
        print(f"in-memory device, {int(mem[0]['objects']):,} objects (wall / processor time): "
              f"read {med['read_ms']:.0f} / {med['read_cpu_ms']:.0f} ms, "
              f"shown {med['show_ms']:.0f} / {med['show_cpu_ms']:.0f} ms, "
              f"every object looked up by ID and by path {med['lookup_ms']:.0f} / {med['lookup_cpu_ms']:.0f} ms")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
