#!/usr/bin/env python3
"""Times duotext on two folders compared as trees, against its peers.

    bench/tree_benchmark.py --build build [--work /tmp/duotext-tree-bench]
                            [--runs 3] [--files 20000] [--megabytes 500]

Makes (once; kept in the work folder) a tree of --files text files in
folders of 200, --megabytes in all, a copy of it with 1% of its files
changed in a few lines, and a plain copy. Then, files in the page cache,
it runs every tool once to warm it and --runs rounds in turn, and prints
for each the median wall time, the peak resident memory of the process
it starts (the walk's, for duotext), and its time over the reference's:

  - the changed copy: duotext on one worker (/J:1) and on one a
    processor, and `git diff --no-index --stat`, against `diff -r`;
  - the equal copy: duotext on one worker and on one a processor,
    against `cat` of both trees' files (find | xargs cat).

The peak memory comes from /usr/bin/time where it is installed, else from
wait4, which counts this script's own memory in a child's.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

LINE_POOL_BYTES = 64 << 20


def make_text(rng):
    words = ["alpha", "beta", "gamma", "delta", "omega", "lambda", "sigma",
             "kappa", "theta", "value", "index", "count", "total", "field"]
    lines = []
    size = 0
    while size < LINE_POOL_BYTES:
        line = " ".join(rng.choice(words) + str(rng.randrange(10000))
                        for _ in range(rng.randrange(3, 12))) + "\n"
        lines.append(line)
        size += len(line)
    return "".join(lines).encode()


def make_trees(work, files, megabytes):
    a = os.path.join(work, "a")
    changed = os.path.join(work, "changed")
    equal = os.path.join(work, "equal")
    stamp = os.path.join(work, f"made-{files}-{megabytes}")
    if os.path.exists(stamp):
        return a, changed, equal
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    rng = random.Random(29)
    pool = make_text(rng)
    average = megabytes * (1 << 20) // files
    paths = []
    for i in range(files):
        folder = os.path.join(a, f"dir{i // 200:03d}")
        os.makedirs(folder, exist_ok=True)
        size = rng.randrange(average // 5, average * 9 // 5)
        start = pool.index(b"\n", rng.randrange(len(pool) - size - 1)) + 1
        end = pool.index(b"\n", start + size) + 1
        path = os.path.join(folder, f"file{i:05d}.txt")
        with open(path, "wb") as out:
            out.write(pool[start:end])
        paths.append(os.path.relpath(path, a))
    subprocess.run(["cp", "-a", a, changed], check=True)
    subprocess.run(["cp", "-a", a, equal], check=True)
    for relative in rng.sample(paths, files // 100):
        path = os.path.join(changed, relative)
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        middle = len(lines) // 2
        for k in range(3):
            if middle + 5 * k < len(lines):
                lines[middle + 5 * k] = b"changed line %d" % k
        with open(path, "wb") as f:
            f.write(b"\n".join(lines))
    open(stamp, "w").close()
    return a, changed, equal


def measure(argv, cwd):
    timer = "/usr/bin/time"
    if os.path.exists(timer):
        argv = [timer, "-f", "%M", "-o", os.path.join(cwd, ".peak")] + argv
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(argv, cwd=cwd, stdout=null,
                                   stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    kib = usage.ru_maxrss
    if os.path.exists(timer):
        with open(os.path.join(cwd, ".peak")) as f:
            kib = int(f.read().split()[-1])
    return seconds, kib / 1024


def table(title, tools, reference, runs, cwd):
    """Times "tools" in turn and prints each one's median over the median
    of the tool named "reference"."""
    for _, argv in tools:
        measure(argv, cwd)
    times = {name: [] for name, _ in tools}
    peaks = {name: 0.0 for name, _ in tools}
    for _ in range(runs):
        for name, argv in tools:
            seconds, mib = measure(argv, cwd)
            times[name].append(seconds)
            peaks[name] = max(peaks[name], mib)
    base = statistics.median(times[reference])
    print(f"\n| {title} | tool | median s | peak MiB | tool / {reference} |")
    print("|---|---|---|---|---|")
    for name, _ in tools:
        median = statistics.median(times[name])
        ratio = "" if name == reference else f"{median / base:.2f}"
        print(f"| | {name} | {median:.3f} | {peaks[name]:.1f} | {ratio} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--work", default="/tmp/duotext-tree-bench")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--files", type=int, default=20000)
    parser.add_argument("--megabytes", type=int, default=500)
    args = parser.parse_args()
    duotext = os.path.abspath(os.path.join(args.build, "duotext"))
    if not os.path.exists(duotext):
        sys.exit(f"no program at {duotext}")
    make_trees(args.work, args.files, args.megabytes)
    cores = os.cpu_count()
    print(f"{args.files} files, {args.megabytes} MB, {cores} processors")
    table("two trees, 1% of files changed", [
        ("duotext /J:1", [duotext, "a", "changed", "/J:1"]),
        (f"duotext ({cores} workers)", [duotext, "a", "changed"]),
        ("diff -r", ["diff", "-r", "a", "changed"]),
        ("git diff --no-index --stat",
         ["git", "diff", "--no-index", "--stat", "a", "changed"]),
    ], "diff -r", args.runs, args.work)
    table("two equal trees", [
        ("duotext /J:1", [duotext, "a", "equal", "/J:1"]),
        (f"duotext ({cores} workers)", [duotext, "a", "equal"]),
        ("cat of both trees",
         ["sh", "-c", "find a equal -type f -print0 | xargs -0 cat"]),
    ], "cat of both trees", args.runs, args.work)

if __name__ == "__main__":
    main()
