#!/usr/bin/env python3
"""Writes one of the benchmark's trees from a seed, so that every run meets the same tree.

    make_tree.py SHAPE ROOT [--seed N] [--entries N]

Shapes:
  a         12,000 folders to depth 8, 188,000 other files and 20,000 FM files
  b         the same folders and other files, no FM file (a batch of pure walking)
  c         one flat folder of 100,000 files, 10,000 of them FM files
  flat      one flat folder of --entries files, no FM file
  balanced  --entries entries in all, one in 16 of them a folder (to depth 8, as in b), the
            others files, no FM file
  docs      4,000 FM files spread over 20 folders, nothing else (the cost of a document)
  d         20 folders to depth 8, 8,000 other files and 2,000 FM files (what a document
            costs under Wine)

ROOT is emptied first. The FM files are small documents that hostsim opens and saves; the
other files are empty, with endings that must not be taken for FM files (".fmx", "fm"
without a dot, ".txt" and the like). No file ends in ".mif", so a batch meets no MIF file
that it did not write itself. Prints the counts it wrote.
"""

import argparse
import os
import random
import shutil

DOCUMENT = b"HOSTSIM-DOCUMENT 1\ntitle Benchmark\npage body\ntext One paragraph\n"
OTHER_ENDINGS = [".txt", ".png", ".pdf", ".fmx", ".book", "fm", ".FMX", ".xml", ".c", ""]
MAX_DEPTH = 8


def file_name(rng, serial, ending):
    stem = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz_ ") for _ in range(rng.randint(3, 12)))
    return f"{stem.strip() or 'f'}{serial}{ending}"


def fm_ending(rng):
    return rng.choice([".fm", ".fm", ".fm", ".FM", ".Fm", ".fM"])


def make_folders(rng, root, count):
    """count folders below root, depth 1 to MAX_DEPTH; the first ones form one chain to
    MAX_DEPTH so that the tree is that deep."""
    folders = [(root, 0)]
    for serial in range(count):
        if serial < MAX_DEPTH:
            parent, depth = folders[-1]
        else:
            while True:
                parent, depth = folders[rng.randrange(len(folders))]
                if depth < MAX_DEPTH:
                    break
        path = os.path.join(parent, f"dir{serial}")
        os.mkdir(path)
        folders.append((path, depth + 1))
    return [path for path, _ in folders]


def write_file(path, content):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    if content:
        os.write(fd, content)
    os.close(fd)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("shape", choices=["a", "b", "c", "d", "flat", "balanced", "docs"])
    parser.add_argument("root")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--entries", type=int, default=100_000)
    args = parser.parse_args()
    rng = random.Random(args.seed)

    if os.path.exists(args.root):
        shutil.rmtree(args.root)
    os.makedirs(args.root)

    if args.shape == "c":
        folders = [args.root]
        others, documents = 90_000, 10_000
    elif args.shape == "flat":
        folders = [args.root]
        others, documents = args.entries, 0
    elif args.shape == "balanced":
        folder_count = args.entries // 16
        folders = make_folders(rng, args.root, folder_count)
        others, documents = args.entries - folder_count, 0
    elif args.shape == "docs":
        folders = make_folders(rng, args.root, 19)
        others, documents = 0, 4_000
    elif args.shape == "d":
        # Few folders, many documents: what each document costs, beyond the walks.
        folders = make_folders(rng, args.root, 20)
        others, documents = 8_000, 2_000
    else:
        folders = make_folders(rng, args.root, 12_000)
        others, documents = 188_000, (20_000 if args.shape == "a" else 0)

    # One list of files in a seeded random order, each placed in a random folder.
    kinds = [False] * others + [True] * documents
    rng.shuffle(kinds)
    for serial, is_document in enumerate(kinds):
        folder = folders[rng.randrange(len(folders))]
        if is_document:
            write_file(os.path.join(folder, file_name(rng, serial, fm_ending(rng))), DOCUMENT)
        else:
            write_file(os.path.join(folder, file_name(rng, serial, rng.choice(OTHER_ENDINGS))), b"")
    print(f"tree {args.shape} (seed {args.seed}): {len(folders) - 1} folders, "
          f"{others} other files, {documents} FM files")


if __name__ == "__main__":
    main()
