#!/usr/bin/env python3
"""Checks that every source file of the engine compiles on its own.

The engine's libraries are unity builds: a file shares its translation unit with the files
listed before it, so one that uses a type without including its header still builds there,
and fails as soon as it is compiled alone (-DDAZO_UNITY_BATCH_SIZE=1, an editor's language
server, a change of the batch order). Each file is run through the compiler's front end only
(-fsyntax-only), several at a time, which takes seconds where a real build of the files one by
one takes minutes.

Usage: check_sources_compile_alone.py COMPILER [source root]   (default: the checkout holding
       this script); exits 1 and names the files that do not compile alone.
"""
import concurrent.futures
import os
import subprocess
import sys

FLAGS = ["-std=c++20", "-fsyntax-only"]


def sources(root):
    engine = os.path.join(root, "engine")
    for folder, _, files in os.walk(engine):
        for name in sorted(files):
            if name.endswith(".cpp"):
                yield os.path.join(folder, name)


def check(compiler, root, path):
    command = [compiler, *FLAGS, "-I", os.path.join(root, "engine"), path]
    result = subprocess.run(command, capture_output=True, text=True)
    return path, result.returncode, result.stderr


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    compiler = argv[1]
    root = os.path.abspath(argv[2]) if len(argv) > 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = sorted(sources(root))
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for path, code, errors in pool.map(lambda p: check(compiler, root, p), paths):
            if code != 0:
                failed.append(path)
                print(f"{os.path.relpath(path, root)} does not compile on its own:\n{errors}")
    print(f"{len(paths) - len(failed)} of {len(paths)} engine sources compile on their own")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
