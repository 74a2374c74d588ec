#!/usr/bin/env python3
"""Times the module's walks against a bare walker, GNU find and fd over the seeded trees,
in one run: every round runs every contender once on every tree, in an order that rotates
from round to round; the table gives each contender's median time and its ratio to the
bare walker's median on the same tree, and then the peak memory of one further run of
each under /usr/bin/time -v. scripts/bench builds the programs and calls this.

    run_bench.py --bin DIR --trees DIR [--rounds N] [--shapes abc] [--more T,...] [--wine]
    run_bench.py --bin DIR --trees DIR --callgrind [--shapes ac]

On Linux the floor is the floor walker (floor_walk: getdents64 into a 256 KiB buffer, each
folder opened relative to its parent), walked twice as the batch walks; every time is given
as a ratio to it as well as to the bare walker, tree by tree with each contender's peak
memory, and the goals are printed at the end, each as one line. --more names further trees
(folders under --trees) to time as well: the flat and balanced scaling trees and the tree of
documents that scripts/bench writes. Trees that hold FM files also time the per-document
floor: the floor walker's two walks, the second reading each FM file and creating its MIF.

--callgrind counts the instructions of one `hostsim convert --recurse` per tree with
callgrind and prints how many of them were spent inside the host's OpenDocument and
SaveDocument (the host's own work) and the share of everything else: the module's walks,
conversions and log, and the host operations that the module calls for them.
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

DEVNULL = subprocess.DEVNULL


class Contender:
    def __init__(self, label, argv, counts=True, writes=False, documents_only=False):
        self.label = label
        self.argv = argv          # a function of the tree's root
        self.counts = counts      # prints the number of FM files as its last line
        self.writes = writes      # writes MIF files that must go before the next run
        self.documents_only = documents_only  # timed only on trees that hold FM files


def linux_contenders(bin_dir, also=()):
    hostsim = os.path.join(bin_dir, "hostsim")
    floor = os.path.join(bin_dir, "floor_walk")
    out = [
        Contender(FLOOR, lambda t: [floor, t]),
        Contender("floor walker, one walk", lambda t: [floor, "--passes", "1", t]),
        Contender("bare walker (readdir, d_type)", lambda t: [os.path.join(bin_dir, "bare_walk"), t]),
        Contender("GNU find -iname '*.fm'", lambda t: ["find", t, "-type", "f", "-iname", "*.fm"],
                  counts=False),
    ]
    fd = shutil.which("fdfind") or shutil.which("fd")
    if fd:
        # One thread, and as many as the processors that this run may use (taskset narrows them).
        for jobs in (1, len(os.sched_getaffinity(0))):
            out.append(Contender(f"fd -e fm, {jobs} thread{'s' if jobs > 1 else ''}",
                                 lambda t, j=jobs: [fd, "-u", "-t", "f", "-e", "fm", "-j", str(j), ".", t],
                                 counts=False))
    out += [
        Contender("counting walk alone, no host", lambda t: [os.path.join(bin_dir, "count_walk"), t]),
        Contender("both walks, no host", lambda t: [os.path.join(bin_dir, "count_walk"), "--both", t]),
        Contender("hostsim convert --recurse", lambda t: [hostsim, "convert", t, "--recurse"],
                  counts=False, writes=True),
        Contender(DOCUMENT_FLOOR, lambda t: [floor, "--convert", t], writes=True,
                  documents_only=True),
    ]
    # Another build's module and hostsim in the same run (--also LABEL=BIN), to compare two
    # versions round by round.
    for label, other in also:
        out += [
            Contender(f"both walks, no host [{label}]",
                      lambda t, d=other: [os.path.join(d, "count_walk"), "--both", t]),
            Contender(f"hostsim convert --recurse [{label}]",
                      lambda t, d=other: [os.path.join(d, "hostsim"), "convert", t, "--recurse"],
                      counts=False, writes=True),
        ]
    return out


FLOOR = "floor walker (getdents64, openat), two walks"
DOCUMENT_FLOOR = "per-document floor: two walks, read FM, create MIF"


def windows_name(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_contenders(bin_dir, loader, cpu, also=()):
    # The loader runs the program as its own process, so that /usr/bin/time measures the
    # program (the wine launcher runs a 64-bit one through start.exe /exec, another process);
    # taskset keeps it on the processor of the prefix's wineserver.
    def exe(name):
        return ["taskset", "-c", str(cpu), loader, os.path.join(bin_dir, name)]
    return [
        Contender("bare walker (FindFirstFileA)", lambda t: exe("bare_walk_win.exe") + [windows_name(t)]),
        Contender("bare walker + PeekMessageA pump", lambda t: exe("bare_walk_win.exe") + ["--pump", windows_name(t)]),
        Contender("counting walk alone, no host", lambda t: exe("count_walk.exe") + [windows_name(t)]),
        Contender("both walks, no host", lambda t: exe("count_walk.exe") + ["--both", windows_name(t)]),
        Contender("hostsim.exe convert --recurse", lambda t: exe("hostsim.exe") + ["convert", windows_name(t), "--recurse"],
                  counts=False, writes=True),
        # The same batch through the GUI face: the real dialogs, drawn on the desktop.
        Contender("hostsim.exe --gui convert --recurse",
                  lambda t: exe("hostsim.exe") + ["--gui", "convert", windows_name(t), "--recurse"],
                  counts=False, writes=True),
    ] + [
        # Another build's module and hostsim, in the same rounds (LABEL=BIN, --also).
        Contender(f"hostsim.exe convert --recurse ({label})",
                  lambda t, d=other: ["taskset", "-c", str(cpu), loader, os.path.join(d, "hostsim.exe"),
                                      "convert", windows_name(t), "--recurse"],
                  counts=False, writes=True)
        for label, other in (entry.split("=", 1) for entry in also)
    ]


def fm_files(root):
    found = []
    for folder, _, files in os.walk(root):
        found += [os.path.join(folder, f) for f in files if len(f) > 3 and f[-3:].lower() == ".fm"]
    return found


def remove_mif_files(documents):
    for document in documents:
        try:
            os.unlink(document[:-2] + "mif")
        except FileNotFoundError:
            pass


def run_once(contender, root, documents, capture=False):
    start = time.perf_counter()
    result = subprocess.run(contender.argv(root), stdin=DEVNULL,
                            stdout=subprocess.PIPE if capture else DEVNULL, stderr=DEVNULL)
    elapsed = time.perf_counter() - start
    if contender.writes:
        remove_mif_files(documents)
    if result.returncode != 0:
        sys.exit(f"{contender.label} failed on {root} with status {result.returncode}")
    return elapsed, result.stdout


def check_count(contender, root, documents):
    """The first run of each contender on a tree, untimed: its count must be the tree's."""
    _, out = run_once(contender, root, documents, capture=True)
    text = out.decode(errors="replace")
    if contender.counts:
        count = int(text.split()[-1])
    elif contender.writes:
        match = re.search(r"(\d+) of (\d+) documents", text)
        count = int(match.group(2)) if match else -1
    else:
        count = len(text.splitlines())
    if count != len(documents):
        sys.exit(f"{contender.label} counted {count} FM files in {root}, not {len(documents)}")


def peak_kb(contender, root, documents):
    result = subprocess.run(["/usr/bin/time", "-v"] + contender.argv(root), stdin=DEVNULL,
                            stdout=DEVNULL, stderr=subprocess.PIPE)
    if contender.writes:
        remove_mif_files(documents)
    match = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", result.stderr)
    return int(match.group(1)) if match else -1


def callgrind_share(bin_dir, root, documents, out_dir):
    remove_mif_files(documents)
    out = os.path.join(out_dir, f"callgrind.{os.path.basename(root)}.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                    os.path.join(bin_dir, "hostsim"), "convert", root, "--recurse"],
                   stdin=DEVNULL, stdout=DEVNULL, stderr=DEVNULL, check=True)
    remove_mif_files(documents)
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
                               capture_output=True, text=True, check=True).stdout
    total = int(re.search(r"^([\d,]+) \(100\.0%\)\s+PROGRAM TOTALS", annotated, re.M)
                .group(1).replace(",", ""))

    def inclusive(function):
        match = re.search(r"^\s*([\d,]+) \([^)]*\)\s+\S*" + re.escape(function) + r"\(", annotated, re.M)
        return int(match.group(1).replace(",", "")) if match else 0
    host = inclusive("hostsim::HostImpl::OpenDocument") + inclusive("hostsim::HostImpl::SaveDocument")
    return total, host


def linux_main(args):
    """Every contender on every tree in one alternating run; a table per tree with the ratios
    to the floor walker and to the bare walker and the peak memory; then the goals."""
    contenders = linux_contenders(args.bin, [a.split("=", 1) for a in args.also])
    trees = list(args.shapes) + [t for t in args.more.split(",") if t]
    roots = {t: os.path.join(args.trees, t) for t in trees}
    documents = {t: fm_files(roots[t]) for t in trees}
    timed = {t: [c for c in contenders if documents[t] or not c.documents_only] for t in trees}
    times = {(c.label, t): [] for t in trees for c in timed[t]}

    for t in trees:
        for c in timed[t]:
            check_count(c, roots[t], documents[t])
    for r in range(args.rounds):
        for t in trees:
            shift = r % len(timed[t])
            for c in timed[t][shift:] + timed[t][:shift]:
                elapsed, _ = run_once(c, roots[t], documents[t])
                times[(c.label, t)].append(elapsed)
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr, flush=True)
    medians = {k: statistics.median(v) for k, v in times.items()}
    peaks = {(c.label, t): peak_kb(c, roots[t], documents[t]) for t in trees for c in timed[t]}

    width = max(len(c.label) for c in contenders)
    bare = "bare walker (readdir, d_type)"
    print(f"\nmedians of {args.rounds} alternating rounds; ratios to the floor walker's two walks "
          f"and to the bare walker on the same tree; peak memory (maximum resident set size, "
          f"/usr/bin/time -v, one further run each)")
    for t in trees:
        entries = sum(len(d) + len(f) for _, d, f in os.walk(roots[t]))
        print(f"\ntree {t}: {entries:,d} entries, {len(documents[t]):,d} FM files")
        print(f"{'contender':<{width}} |  median s | / floor | / bare | peak MB")
        for c in timed[t]:
            m = medians[(c.label, t)]
            print(f"{c.label:<{width}} | {m:9.4f} | {m / medians[(FLOOR, t)]:7.2f} | "
                  f"{m / medians[(bare, t)]:6.2f} | {peaks[(c.label, t)] / 1000:7.1f}")

    both, host = "both walks, no host", "hostsim convert --recurse"
    print("\ngoals (ratios of medians of this run; peak memory of its further runs)")

    def ratio(label, tree, base=FLOOR):
        key = (label, tree)
        if key not in medians or (base, tree) not in medians:
            return None
        return medians[key] / medians[(base, tree)]

    def line(goal, value, limit, unit=""):
        if value is None:
            return
        if limit is None:
            print(f"  {goal:<60} {value:8.2f}{unit}")
            return
        verdict = "met" if value <= limit else "NOT met"
        print(f"  {goal:<60} {value:8.2f}{unit} (at most {limit}{unit}): {verdict}")
    for t in trees:
        if t == "b" or t.startswith("balanced"):
            line(f"both walks / floor, tree {t}", ratio(both, t), 1.25)
    for t in trees:
        if t.startswith("flat"):
            line(f"both walks / floor, tree {t}", ratio(both, t), 1.5 if t == "flat1m" else None)
    for t in trees:
        if t.startswith("flat"):
            million = t == "flat1m"
            line(f"module's peak (both walks, no host), tree {t}", peaks[(both, t)] / 1000,
                 40 if million else None, " MB")
            line(f"hostsim's peak, tree {t}", peaks[(host, t)] / 1000, 50 if million else None, " MB")
    for t in trees:
        if documents[t]:
            line(f"hostsim / per-document floor, tree {t}", ratio(host, t, DOCUMENT_FLOOR), 3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--trees", required=True)
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--shapes", default="bac")
    parser.add_argument("--more", default="")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--wine-loader", default="wine")
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--also", action="append", default=[],
                        help="LABEL=BIN: another build's hostsim and module, timed in the same rounds")
    args = parser.parse_args()

    if args.callgrind:
        print("instructions of one hostsim convert --recurse, by callgrind")
        print("tree | all instructions | in the host's open and save | everything else (share)")
        for s in args.shapes:
            root = os.path.join(args.trees, s)
            total, host = callgrind_share(args.bin, root, fm_files(root), args.trees)
            print(f"{s:<4} | {total:16,d} | {host:27,d} | {total - host:14,d} ({(total - host) / total:.1%})")
        return
    if not args.wine:
        return linux_main(args)

    contenders = (wine_contenders(args.bin, args.wine_loader, args.cpu, args.also) if args.wine
                  else linux_contenders(args.bin))
    roots = {s: os.path.join(args.trees, s) for s in args.shapes}
    documents = {s: fm_files(roots[s]) for s in args.shapes}
    times = {(c.label, s): [] for c in contenders for s in args.shapes}

    for s in args.shapes:
        for c in contenders:
            check_count(c, roots[s], documents[s])
    for r in range(args.rounds):
        for s in args.shapes:
            shift = r % len(contenders)
            for c in contenders[shift:] + contenders[:shift]:
                elapsed, _ = run_once(c, roots[s], documents[s])
                times[(c.label, s)].append(elapsed)
        print(f"round {r + 1} of {args.rounds} done", file=sys.stderr, flush=True)

    width = max(len(c.label) for c in contenders)
    medians = {k: statistics.median(v) for k, v in times.items()}
    base = contenders[0].label
    print(f"\nmedians of {args.rounds} alternating rounds, and the ratio to the {base}")
    if args.wine:
        print(f"(each program, the prefix's wineserver, Xvfb and the desktop on vCPU {args.cpu}, "
              f"run by {args.wine_loader})")
    print(f"{'contender':<{width}}" + "".join(f" | tree {s}: s, ratio" for s in args.shapes))
    for c in contenders:
        cells = "".join(f" | {medians[(c.label, s)]:8.3f} {medians[(c.label, s)] / medians[(base, s)]:6.2f}"
                        for s in args.shapes)
        print(f"{c.label:<{width}}{cells}")
    if args.wine:
        gui, headless = "hostsim.exe --gui convert --recurse", "hostsim.exe convert --recurse"
        print("\nthe GUI face against the headless one, same batch:" +
              "".join(f" tree {s}: {medians[(gui, s)] / medians[(headless, s)]:.2f}x" for s in args.shapes))

    print("\npeak memory (maximum resident set size, KB, /usr/bin/time -v, one run each)")
    print(f"{'contender':<{width}}" + "".join(f" | tree {s:<3}" for s in args.shapes))
    for c in contenders:
        print(f"{c.label:<{width}}" + "".join(f" | {peak_kb(c, roots[s], documents[s]):8d}"
                                              for s in args.shapes))


if __name__ == "__main__":
    main()
