#!/usr/bin/env python3
"""Measures duotext against its peers on generated workloads.

For each workload it makes the pair of files (once; they are kept in the
work folder), runs every tool once to warm the page cache, then runs the
tools alternately, several rounds, and prints for each the median wall time
and the peak resident memory, and duotext's ratio to each peer.

    bench/run_benchmark.py --build build [--work /tmp/duotext-bench]
                           [--runs 5] [--scale 1.0] [--only NAME]

--scale shrinks every workload (0.01 for a quick look). The families of
repeated lines follow in a table of their own, each at 40k and 160k lines,
with the growth of each tool's time from one size to the next
(--skip-families leaves them out). Then the pairs built to make a search
walk equal positions in vain, at 160k and 640k lines (--only worst runs
just those, and the pairs of colliding line hashes at 20k, 80k and 320k
lines; --large adds 2.56M lines, which takes minutes). Last, the start-up: 10,000 runs on one
pair of 2 KB files, one process each (--only startup runs just that),
and git log -p over 300 commits of this repository (or --repo) with
duotext-git as git's external diff, against a script that runs diff -u
(--only git runs just that).
--only quiet runs just the rows of /QUIET; for those the ratio column is
/QUIET's time over the full report's. --only beside runs just /BESIDE:160
against diff -y -W 160 on a rewrite and two whole-file differences.
--only unified runs just the
patches of the 256 MiB pair with 1% changed: /U with its default rules
(every byte of whole lines) against diff -u, and, given --before with the
program of an older tree, against that program's /U and /U /T /W:0; the
ratio column is /U's time over each. --only csv runs just a pair of CSV
files of 1M rows of 300 characters, three of them changed, at the
default width and with whole lines (/WIDTH:0); the ratio column is the
time over the default width's. --only html runs just /HTML against /U
and diff -u on the 256 MiB pair with 1% changed, with the sizes of the
page and the patch.
--only ignore runs just the rows of
/IGNORE and /PATTERN, each against the same pair without rules and
against diff with the same flags (and the two logs against sed and diff),
and /I:BLANKLINES on pairs whose lines that take part repeat, with blank
lines strewn in, against the pair without them and diff -B.

The peak resident memory comes from /usr/bin/time where it is installed: a
child forked from this script would count the script's own memory as its
peak. Without it the figures come from wait4 and carry that error.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

# name, generator kind, size (bytes, or lines for the line-counted kinds),
# rate, the peers to run.
WORKLOADS = [
    ("identical 1 GiB (LF)", "identical", 1 << 30, None, ["cmp", "diff", "cat"]),
    ("identical 1 GiB (CR LF)", "identical-crlf", 1 << 30, None, ["cmp", "diff", "cat"]),
    ("1 GiB, LF copy against CR LF copy", "mixed-ends", 1 << 30, None, ["cat"]),
    ("256 MiB, 0.1% changed", "edited", 256 << 20, 10, ["diff", "cat"]),
    ("256 MiB, 1% changed", "edited", 256 << 20, 100, ["diff", "cat"]),
    ("200k lines, 90% rewritten", "rewrite", 200000, None, ["diff", "cat"]),
    ("1M lines, repeated lines", "repeated", 1000000, None, ["diff", "cat"]),
]

# Families of files dominated by repeated lines, each at two sizes, with
# the criterion where it matters: name, generator kind, the options.
REPEATED_FAMILIES = [
    ("a,b,a,b... against a,c,a,c...", "alternating", []),
    ("paragraphs, every one changed", "paragraphs", []),
    ("runs of 48 equal lines, /L:50", "blocks", ["/L:50"]),
    ("blank lines and braces, middle rewritten, /L:50", "braces", ["/L:50"]),
]
FAMILY_SIZES = [40000, 160000]

# Pairs that make a search walk equal positions in vain, and criteria
# large enough that a check's window is as long as the lines held.
WORST_FAMILIES = [
    ("runs of 5 equal lines and a line of its own, against that line", "runs5", []),
    ("one line, against the same with every 6th changed", "every6", []),
    ("runs of 48 equal lines and a line of its own, /L:50", "runs48", ["/L:50"]),
    ("one line, against every 50th changed, /L:50", "every50", ["/L:50"]),
    ("5-line pieces of a 7-line cycle, against the cycle", "pieces", []),
    ("Thue-Morse against Fibonacci bits, /L:20", "tmfib", ["/L:20"]),
    ("Thue-Morse against Fibonacci bits, /L:50", "tmfib", ["/L:50"]),
    ("empty lines, against every 3rd a 0", "blanks", []),
    ("16 random values, /L:50", "random16", ["/L:50"]),
    ("random bits, /L:50", "randombits", ["/L:50"]),
    ("blank lines and braces, middle rewritten, /L:50", "braces", ["/L:50"]),
    ("runs5, /L:1000", "runs5", ["/L:1000"]),
    ("runs5, /L:32767", "runs5", ["/L:32767"]),
    ("every6, /L:1000", "every6", ["/L:1000"]),
    ("every6, /L:32767", "every6", ["/L:32767"]),
    ("staircase of runs growing by one, /L:20", "staircase", ["/L:20"]),
    ("staircase of runs growing by one, /L:50", "staircase", ["/L:50"]),
] + [
    # Mostly equal files at criteria whose checks span the files: the
    # search holds everything and its cursors read far ahead.
    ("%s, /L:%s" % (name, criterion), kind, ["/L:%s" % criterion])
    for name, kind in [("x with a rare y", "rarey"),
                       ("a period of six, rare changes", "period6")]
    for criterion in ["0", "-1", "1000", "32767"]
] + [
    # Built against the search's own index of ends near the tail: one
    # file reads far ahead while the other grows line by line (bursts),
    # or the read-ahead of both drifts apart (drift).
    ("x with a y every 1000th, against 500 later, /L:0", "bursts", ["/L:0"]),
    ("x with a y every 1000th, against gaps growing by one, /L:0", "drift",
     ["/L:0"]),
    # The same index where x's new lines never start y's read-ahead: a
    # check far back reads a piece of y ahead (a sixteenth of the lines, or
    # 999 lines), and x then grows a line at a time against it, so that
    # every pass near the tail meets end runs that x has outgrown; the cost
    # would grow with the piece, and so with the lines or the criterion.
    ("distinct lines, against them in pieces of n/16, /L:0", "copies",
     ["/L:0"]),
    ("distinct lines, against them in pieces of 999, /L:0", "shortcopies",
     ["/L:0"]),
    ("distinct lines, against them in pieces of 999, /L:1000", "shortcopies",
     ["/L:1000"]),
    # Built against the end runs' following of x's lines: x grows by "a"
    # lines against a read-ahead of "b a b a ...", so that each new line
    # ends and begins runs on half the read-ahead (what remains of the
    # term that grows with the read-ahead).
    ("b a b a ... then a throughout, against it in pieces, /L:0",
     "alternates", ["/L:0"]),
    # Built against the end runs kept over stretches of lines: x repeats a
    # period longer than a stretch's own periods, and its stretches recur
    # all over y's read-ahead, each followed by a line other than x's next.
    ("a period of 17, against pieces of it out of phase, /L:0", "phases",
     ["/L:0"]),
] + [
    # Built against the exact index's tables of windows: as many distinct
    # windows as they hold before turning to automata (edge24), and a
    # read-ahead that keeps changing, so that many window lengths are
    # asked (lengths, at the default criterion and at /L:50).
    ("x with a line of its own every 24th, against z every 5th", "edge24", []),
    # Against the runs that rule windows out and the tables that enter
    # positions only as far as a look-up needs: windows that hold no run
    # the other file lacks and are met nowhere.
    ("x x and a line of its own, against neighbours' lines swapped",
     "swapped", []),
    ("y every 7th, against runs of y of changing length", "lengths", []),
    ("y every 7th, against runs of y of changing length, /L:50", "lengths",
     ["/L:50"]),
]
WORST_SIZES = [160000, 640000]

# Distinct lines built to share one value of the unkeyed line hash of
# earlier versions, against the same lines shuffled: a table that finds
# lines by that hash alone walks every earlier line for each new one.
COLLIDING_FAMILIES = [
    ("16-byte lines of one old hash, against them shuffled", "collide", []),
]
COLLIDING_SIZES = [20000, 80000, 320000]
LARGE_SIZE = 2560000

PEER_COMMANDS = {
    "cmp": lambda a, b: ["cmp", "-s", a, b],
    "diff": lambda a, b: ["diff", a, b],
    "cat": lambda a, b: ["cat", a, b],
}


TIME = "/usr/bin/time"


def measure(argv, scratch):
    """Runs argv with its output to /dev/null; returns (seconds, peak KiB)."""
    timed = os.access(TIME, os.X_OK)
    command = [TIME, "-f", "%M", "-o", scratch] + argv if timed else argv
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=null, stderr=null)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    # /QUIET, and diff's spellings, answer "differ" with 1.
    allowed = (0, 1) if "/QUIET" in argv or "-u" in argv else (0,)
    if (argv[0].endswith("duotext") or argv[0] in ("git", "env")) and \
            code not in allowed:
        sys.exit("duotext failed (%d): %s" % (code, " ".join(argv)))
    peak = usage.ru_maxrss
    if timed:
        with open(scratch) as report:
            # The last line: a failing command puts a status line first.
            peak = int(report.read().split()[-1])
    return seconds, peak


def make_pair(generator, work, kind, size, rate=None):
    """Generates the pair once; returns the paths of file a and file b."""
    stem = os.path.join(work, "%s-%d-%s" % (kind, size, rate or 0))
    a, b = stem + ".a", stem + ".b"
    if not (os.path.exists(a) and os.path.exists(b)):
        command = [generator, kind, str(size), "1", a, b]
        if rate is not None:
            command.append(str(rate))
        subprocess.run(command, check=True)
    return a, b


def time_tools(tools, runs, scratch):
    """Warms up, then runs the tools alternately; returns medians, peaks."""
    times = {tool: [] for tool in tools}
    peaks = {tool: 0 for tool in tools}
    for tool, argv in tools.items():  # warm-up
        measure(argv, scratch)
    order = list(tools)
    for round_ in range(runs):
        for tool in order[round_ % len(order):] + order[:round_ % len(order)]:
            seconds, peak = measure(tools[tool], scratch)
            times[tool].append(seconds)
            peaks[tool] = max(peaks[tool], peak)
    return {tool: statistics.median(times[tool]) for tool in tools}, peaks


def growth_table(title, families, sizes, args, duotext, generator, scratch):
    """Each family at each size, against diff and cat, with how much longer
    each size takes than the one before it."""
    if not families:
        return
    print()
    print("| %s | lines | tool | median s | peak MiB | duotext / tool | growth |" % title)
    print("|---|---|---|---|---|---|---|")
    for name, kind, options in families:
        previous = {}
        for size in sizes:
            size = max(10, int(size * args.scale))
            a, b = make_pair(generator, args.work, kind, size)
            tools = {"duotext": [duotext, a, b] + options}
            for peer in ["diff", "cat"]:
                tools[peer] = PEER_COMMANDS[peer](a, b)
            median, peaks = time_tools(tools, args.runs, scratch)
            for tool in tools:
                ratio = "" if tool == "duotext" else "%.2f" % (median["duotext"] / median[tool])
                growth = ("%.1f" % (median[tool] / previous[tool])
                          if tool in previous and previous[tool] > 0 else "")
                print("| %s | %d | %s | %.3f | %.1f | %s | %s |" % (
                    name, size, tool, median[tool], peaks[tool] / 1024.0, ratio, growth))
            previous = median
            sys.stdout.flush()


def selected(families, args):
    return [family for family in families
            if not args.only or args.only in family[0] or args.only == family[1]]


def run_families(args, duotext, generator, scratch):
    """The repeated-line families at each size."""
    growth_table("repeated lines", selected(REPEATED_FAMILIES, args), FAMILY_SIZES,
                 args, duotext, generator, scratch)


def run_worst(args, duotext, generator, scratch):
    """The pairs built against the search, at 160k and 640k lines, and at
    2.56M with --large."""
    families = WORST_FAMILIES if args.only == "worst" else selected(WORST_FAMILIES, args)
    sizes = WORST_SIZES + ([LARGE_SIZE] if args.large else [])
    growth_table("built against the search", families, sizes, args, duotext,
                 generator, scratch)
    colliding = (COLLIDING_FAMILIES if args.only == "worst"
                 else selected(COLLIDING_FAMILIES, args))
    growth_table("colliding line hashes", colliding, COLLIDING_SIZES, args,
                 duotext, generator, scratch)


def quiet_rows(args, duotext, generator, scratch):
    """/QUIET against the full report on an identical 1 GiB pair (goal:
    within 1.1 times), and on a 1 GiB pair whose first line differs (goal:
    under 10 ms, since nothing past that line is read)."""
    size = max(10, int((1 << 30) * args.scale))
    a, b = make_pair(generator, args.work, "identical", size)
    first = b + ".first-line-differs"
    if not os.path.exists(first):
        with open(b, "rb") as source, open(first, "wb") as target:
            head = bytearray(source.read(1 << 20))
            head[0] = ord("x") if head[0] != ord("x") else ord("y")
            target.write(head)
            for block in iter(lambda: source.read(1 << 24), b""):
                target.write(block)
    rows = {
        ("identical 1 GiB (LF)", "duotext"): [duotext, a, b],
        ("identical 1 GiB (LF)", "duotext /QUIET"): [duotext, a, b, "/QUIET"],
        ("1 GiB, first line differs", "duotext /QUIET"): [duotext, a, first, "/QUIET"],
    }
    median, peaks = time_tools(rows, args.runs, scratch)
    full = median[("identical 1 GiB (LF)", "duotext")]
    print()
    print("| /QUIET | tool | median s | peak MiB | / full report |")
    print("|---|---|---|---|---|")
    for (name, tool), seconds in median.items():
        ratio = "%.2f" % (seconds / full) if name.startswith("identical") and \
            tool != "duotext" else ""
        print("| %s | %s | %.4f | %.1f | %s |" % (
            name, tool, seconds, peaks[(name, tool)] / 1024.0, ratio))
    sys.stdout.flush()


def unified_rows(args, duotext, generator, scratch):
    """/U with its default rules on the 256 MiB pair with 1% changed, against
    diff -u and the older program given with --before (goals: at most 0.2
    times diff -u, at most 1.0 times the older tree's /U)."""
    size = max(10, int((256 << 20) * args.scale))
    a, b = make_pair(generator, args.work, "edited", size, 100)
    tools = {
        "duotext /U": [duotext, a, b, "/U"],
        "duotext -u": [duotext, a, b, "-u"],
        "diff -u": ["diff", "-u", a, b],
    }
    if args.before:
        before = os.path.abspath(args.before)
        tools["before /U"] = [before, a, b, "/U"]
        tools["before /U /T /W:0"] = [before, a, b, "/U", "/T", "/W:0"]
    median, peaks = time_tools(tools, args.runs, scratch)
    print()
    print("| 256 MiB, 1% changed | tool | median s | peak MiB | duotext /U / tool |")
    print("|---|---|---|---|---|")
    for tool in tools:
        ratio = "" if tool == "duotext /U" else "%.2f" % (
            median["duotext /U"] / median[tool])
        print("| | %s | %.3f | %.1f | %s |" % (
            tool, median[tool], peaks[tool] / 1024.0, ratio))
    sys.stdout.flush()


CSV_ROWS = 1000000


def csv_rows(args, duotext, generator, scratch):
    """A pair of CSV exports with rows of 300 characters, three changed
    past column 140: compared over 140 characters (equal, with the
    warning) and whole (/WIDTH:0, three differences). Goal: whole lines
    within 1.5 times the default width."""
    rows = max(10, int(CSV_ROWS * args.scale))
    a, b = make_pair(generator, args.work, "csv", rows)
    tools = {
        "duotext": [duotext, a, b],
        "duotext /WIDTH:0": [duotext, a, b, "/WIDTH:0"],
        "cat": PEER_COMMANDS["cat"](a, b),
    }
    median, peaks = time_tools(tools, args.runs, scratch)
    print()
    print("| %dk CSV rows of 300 characters, 3 changed | tool | median s | "
          "peak MiB | / default width |" % (rows // 1000))
    print("|---|---|---|---|---|")
    for tool in tools:
        ratio = "" if tool == "duotext" else "%.2f" % (median[tool] / median["duotext"])
        print("| | %s | %.3f | %.1f | %s |" % (
            tool, median[tool], peaks[tool] / 1024.0, ratio))
    sys.stdout.flush()


LOG_LINES = 500000
LOG_PATTERN = "^[0-9T:.+-]+ "


def ignore_rows(args, duotext, generator, scratch):
    """The rules of /IGNORE and /PATTERN, each in one run with the same
    pair without rules and with diff given the same flags: case and runs
    of blanks (goals: within 1.3 times the run without rules, under half
    diff -i -b's time), one pattern (within 2.5 times, no slower than
    diff -I; duotext's /P:^.*(?:RE).*$ is diff's -I RE), blank lines left
    out (BLANKLINES against diff -B), and two logs of
    one run whose every timestamp differs, with the timestamp pattern
    (no slower than sed taking the timestamps out into two files and diff
    on those)."""
    size = max(10, int((256 << 20) * args.scale))
    a, b = make_pair(generator, args.work, "edited", size, 100)
    tools = {
        "duotext": [duotext, a, b],
        "duotext /I:CASE,SPACE": [duotext, a, b, "/I:CASE,SPACE"],
        "diff -i -b": ["diff", "-i", "-b", a, b],
        "duotext /P:^.*(?:error).*$": [duotext, a, b, "/P:^.*(?:error).*$"],
        "diff -I error": ["diff", "-I", "error", a, b],
        "duotext /I:BLANKLINES": [duotext, a, b, "/I:BLANKLINES"],
        "diff -B": ["diff", "-B", a, b],
    }
    median, peaks = time_tools(tools, args.runs, scratch)
    print()
    print("| 256 MiB, 1% changed, rules | tool | median s | peak MiB | "
          "/ without rules | duotext with the rule / tool |")
    print("|---|---|---|---|---|---|")
    against = {"diff -i -b": "duotext /I:CASE,SPACE",
               "diff -I error": "duotext /P:^.*(?:error).*$",
               "diff -B": "duotext /I:BLANKLINES"}
    for tool in tools:
        own = "%.2f" % (median[tool] / median["duotext"]) \
            if tool.startswith("duotext ") else ""
        peer = "%.2f" % (median[against[tool]] / median[tool]) \
            if tool in against else ""
        print("| | %s | %.3f | %.1f | %s | %s |" % (
            tool, median[tool], peaks[tool] / 1024.0, own, peer))
    sys.stdout.flush()

    blank_line_rows(args, duotext, generator, scratch)

    lines = max(10, int(LOG_LINES * args.scale))
    a, b = make_pair(generator, args.work, "logs", lines)
    strip = "sed -E 's/%s//' \"$1\" > \"$1.s\"; sed -E 's/%s//' \"$2\" > \"$2.s\"; " \
            "diff \"$1.s\" \"$2.s\"; true" % (LOG_PATTERN, LOG_PATTERN)
    tools = {
        "duotext": [duotext, a, b],
        "duotext /P:" + LOG_PATTERN: [duotext, a, b, "/P:" + LOG_PATTERN],
        "sed into two files, diff": ["sh", "-c", strip, "sh", a, b],
    }
    median, peaks = time_tools(tools, args.runs, scratch)
    timed = "duotext /P:" + LOG_PATTERN
    print()
    print("| two logs of %dk lines, every timestamp differs | tool | median s | "
          "peak MiB | duotext /P / tool |" % (lines // 1000))
    print("|---|---|---|---|---|")
    for tool in tools:
        ratio = "" if tool == timed else "%.2f" % (median[timed] / median[tool])
        print("| | %s | %.3f | %.1f | %s |" % (
            tool, median[tool], peaks[tool] / 1024.0, ratio))
    sys.stdout.flush()
# Pairs whose lines that take part repeat, with lines that BLANKLINES
# leaves out strewn in, built to make the scan past ignored lines check
# every held line equal to the new one: (name, kind, lines, which file
# gets the lines, every how many lines one comes, its text, criterion).
BLANK_LINE_PAIRS = [
    ("braces, b a blank line after every 7th", "braces", 160000, "b", 7, "",
     None),
    ("braces, the same", "braces", 160000, "b", 7, "", "/L:50"),
    ("braces, the same", "braces", 160000, "b", 7, "", "/L:1000"),
    ("every6, a a blank line after every 3rd", "every6", 160000, "a", 3, "",
     None),
    ("runs48, a a line of blanks after every 5th", "runs48", 160000, "a", 5,
     "   ", "/L:50"),
    ("rare y, a a blank line after every 7th", "rarey", 160000, "a", 7, "",
     "/L:0"),
]


def strewn_pair(generator, work, kind, size, side, every, text):
    """The generated pair with "text" added after every "every"-th line of
    one file; returns it and the pair without."""
    a, b = make_pair(generator, work, kind, size)
    source = a if side == "a" else b
    strewn = "%s-%s%d.%s" % (source, "blank" if not text else "blanks",
                             every, side)
    if not os.path.exists(strewn):
        with open(source, "rb") as lines, open(strewn, "wb") as out:
            for number, line in enumerate(lines, 1):
                out.write(line)
                if number % every == 0:
                    out.write(text.encode() + b"\n")
    return ((strewn, b) if side == "a" else (a, strewn)), (a, b)


def blank_line_rows(args, duotext, generator, scratch):
    """/I:BLANKLINES where the lines that take part repeat: each pair
    against the same pair without the strewn lines and without the rule
    (goal: the search past ignored lines costs what a search without them
    costs, not the square of the held lines), and against diff -B."""
    print()
    print("| BLANKLINES, repeated lines | tool | median s | peak MiB | "
          "duotext /I:BLANKLINES / tool |")
    print("|---|---|---|---|---|")
    for name, kind, size, side, every, text, criterion in BLANK_LINE_PAIRS:
        size = max(10, int(size * args.scale))
        (a, b), (plainA, plainB) = strewn_pair(generator, args.work, kind,
                                               size, side, every, text)
        extra = [criterion] if criterion else []
        tools = {
            "duotext /I:BLANKLINES": [duotext, a, b, "/I:BLANKLINES"] + extra,
            "duotext, no strewn lines": [duotext, plainA, plainB] + extra,
            "diff -B": ["diff", "-B", a, b],
        }
        median, peaks = time_tools(tools, args.runs, scratch)
        label = "%s %s" % (name, criterion or "")
        for tool in tools:
            ratio = "%.2f" % (median["duotext /I:BLANKLINES"] /
                              median[tool]) \
                if tool != "duotext /I:BLANKLINES" else ""
            print("| %s | %s | %.3f | %.1f | %s |" % (
                label, tool, median[tool], peaks[tool] / 1024.0, ratio))
            label = ""
        sys.stdout.flush()


# The side-by-side view against diff -y at one width: a rewrite and
# whole-file differences, every row written.
BESIDE_PAIRS = [
    ("200k lines, 90% rewritten", "rewrite", 200000),
    ("2.56M lines, empty against every 3rd a 0", "blanks", 2560000),
    ("2.56M lines, every 6th changed", "every6", 2560000),
]


def beside_rows(args, duotext, generator, scratch):
    """/BESIDE:160 against diff -y -W 160 (goal: at most 1.0 times)."""
    print()
    print("| /BESIDE:160 | tool | median s | peak MiB | duotext / diff -y |")
    print("|---|---|---|---|---|")
    for name, kind, size in BESIDE_PAIRS:
        size = max(10, int(size * args.scale))
        a, b = make_pair(generator, args.work, kind, size)
        tools = {
            "duotext /BESIDE:160": [duotext, a, b, "/BESIDE:160"],
            "diff -y -W 160": ["diff", "-y", "-W", "160", a, b],
        }
        median, peaks = time_tools(tools, args.runs, scratch)
        for tool in tools:
            ratio = "%.2f" % (median[tool] / median["diff -y -W 160"]) \
                if tool != "diff -y -W 160" else ""
            print("| %s | %s | %.3f | %.1f | %s |" % (
                name, tool, median[tool], peaks[tool] / 1024.0, ratio))
        sys.stdout.flush()


def output_size(argv):
    """The bytes argv writes on standard output."""
    with subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as process:
        size = 0
        for block in iter(lambda: process.stdout.read(1 << 20), b""):
            size += len(block)
    return size


def html_rows(args, duotext, generator, scratch):
    """/HTML on the 256 MiB pair with 1% of its lines changed, against the
    unified diff and diff -u, in one run. Goals: within 2 times /U's time
    and 0.3 times diff -u's, a peak memory of 16 MiB at most, and a page
    of at most 3 times the patch's size."""
    size = max(10, int((256 << 20) * args.scale))
    a, b = make_pair(generator, args.work, "edited", size, 100)
    tools = {
        "duotext /HTML": [duotext, a, b, "/HTML"],
        "duotext /U": [duotext, a, b, "/U"],
        "diff -u": ["diff", "-u", a, b],
    }
    median, peaks = time_tools(tools, args.runs, scratch)
    page = output_size(tools["duotext /HTML"])
    patch = output_size(tools["duotext /U"])
    print()
    print("| 256 MiB, 1% changed | tool | median s | peak MiB | output MiB | /HTML / tool |")
    print("|---|---|---|---|---|---|")
    for tool in tools:
        ratio = "" if tool == "duotext /HTML" else "%.2f" % (
            median["duotext /HTML"] / median[tool])
        out = {"duotext /HTML": "%.1f" % (page / 1048576.0),
               "duotext /U": "%.1f" % (patch / 1048576.0)}.get(tool, "")
        print("| | %s | %.3f | %.1f | %s | %s |" % (
            tool, median[tool], peaks[tool] / 1024.0, out, ratio))
    print("| | page / patch | | | %.2f | |" % (page / float(patch)))
    sys.stdout.flush()


STARTUP_PAIRS = 10000


def run_startup(args, duotext, generator, scratch):
    """Many runs on one pair of 2 KB files, each run a process of its own,
    as a script comparing many small pairs would start them: the time per
    pair, against diff and against starting /bin/true."""
    a, b = make_pair(generator, args.work, "edited", 2048, 100)
    pairs = max(10, int(STARTUP_PAIRS * args.scale))
    loop = 'i=0; while [ $i -lt %d ]; do "$0" "$1" "$2" >/dev/null; i=$((i+1)); done' % pairs
    tools = {
        "duotext": ["sh", "-c", loop, duotext, a, b],
        "diff": ["sh", "-c", loop, "diff", a, b],
        "/bin/true": ["sh", "-c", loop, "/bin/true", a, b],
    }
    median, _ = time_tools(tools, max(1, args.runs // 2), scratch)
    print()
    print("| start-up: %d pairs of 2 KB files | tool | ms a pair | duotext / tool |" % pairs)
    print("|---|---|---|---|")
    for tool in tools:
        ratio = "" if tool == "duotext" else "%.2f" % (median["duotext"] / median[tool])
        print("| | %s | %.3f | %s |" % (tool, 1000.0 * median[tool] / pairs, ratio))
    sys.stdout.flush()


GIT_COMMITS = 300


def run_git(args, duotext, scratch):
    """git log -p over the last commits of a real history (this repository's
    own unless --repo names another) with duotext-git as the external diff,
    against the same with a script that runs diff -u, and git's own diff."""
    repo = args.repo or os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    wrapper = os.path.join(os.path.dirname(duotext), "duotext-git")
    peer = os.path.join(args.work, "diff-u-external")
    with open(peer, "w") as script:
        script.write('#!/bin/sh\ndiff -u "$2" "$5"\nexit 0\n')
    os.chmod(peer, 0o755)
    commits = max(2, int(GIT_COMMITS * args.scale))
    log = ["git", "-C", repo, "--no-pager", "-c", "color.ui=never", "log",
           "-p", "--ext-diff", "-%d" % commits]
    tools = {
        "duotext-git": ["git", "-c", "diff.external=" + wrapper] + log[1:],
        "duotext-git /U": ["env", "DUOTEXT_GIT_OPTIONS=/U", "git", "-c",
                           "diff.external=" + wrapper] + log[1:],
        "diff -u script": ["git", "-c", "diff.external=" + peer] + log[1:],
        "git's own diff": [a for a in log if a != "--ext-diff"],
    }
    paths = subprocess.run(log[:-2] + ["--format=", "--name-only", "-%d" % commits],
                           capture_output=True, text=True).stdout.split()
    median, peaks = time_tools(tools, args.runs, scratch)
    print()
    print("| git log -p -%d, %d paths | tool | median s | peak MiB | / diff -u script |"
          % (commits, len(paths)))
    print("|---|---|---|---|---|")
    for tool in tools:
        print("| | %s | %.3f | %.1f | %.2f |" % (
            tool, median[tool], peaks[tool] / 1024.0,
            median[tool] / median["diff -u script"]))
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build")
    parser.add_argument("--work", default="/tmp/duotext-bench")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--only", default=None)
    parser.add_argument("--skip-families", action="store_true")
    parser.add_argument("--large", action="store_true")
    parser.add_argument("--repo", default=None)
    parser.add_argument("--before", default=None,
                        help="an older tree's duotext, for the rows of /U")
    args = parser.parse_args()

    duotext = os.path.abspath(os.path.join(args.build, "duotext"))
    generator = os.path.abspath(os.path.join(args.build, "bench", "generate_workload"))
    os.makedirs(args.work, exist_ok=True)
    scratch = os.path.join(args.work, "peak.txt")

    print("%s, %d cores, %s" % (" ".join(sys.argv), os.cpu_count(),
                                time.strftime("%Y-%m-%d %H:%M")))
    print()
    print("| workload | tool | median s | peak MiB | duotext / tool |")
    print("|---|---|---|---|---|")
    for name, kind, size, rate, peers in WORKLOADS:
        if args.only and args.only not in name and args.only != kind:
            continue
        size = max(10, int(size * args.scale))
        a, b = make_pair(generator, args.work, kind, size, rate)
        tools = {"duotext": [duotext, a, b]}
        for peer in peers:
            tools[peer] = PEER_COMMANDS[peer](a, b)
        median, peaks = time_tools(tools, args.runs, scratch)
        for tool in tools:
            ratio = "" if tool == "duotext" else "%.2f" % (median["duotext"] / median[tool])
            print("| %s | %s | %.3f | %.1f | %s |" % (
                name, tool, median[tool], peaks[tool] / 1024.0, ratio))
        sys.stdout.flush()
    if not args.only or args.only == "quiet":
        quiet_rows(args, duotext, generator, scratch)
    if not args.only or args.only == "unified":
        unified_rows(args, duotext, generator, scratch)
    if not args.only or args.only == "csv":
        csv_rows(args, duotext, generator, scratch)
    if not args.only or args.only == "ignore":
        ignore_rows(args, duotext, generator, scratch)
    if not args.only or args.only == "beside":
        beside_rows(args, duotext, generator, scratch)
    if not args.only or args.only == "html":
        html_rows(args, duotext, generator, scratch)
    if not args.skip_families:
        run_families(args, duotext, generator, scratch)
        run_worst(args, duotext, generator, scratch)
    if not args.only or args.only == "startup":
        run_startup(args, duotext, generator, scratch)
    if not args.only or args.only == "git":
        run_git(args, duotext, scratch)


if __name__ == "__main__":
    main()
