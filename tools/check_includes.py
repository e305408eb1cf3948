#!/usr/bin/env python3
"""Checks that the engine's folders depend on one another one way only.

A file under engine/<folder>/ may include headers of its own folder and of folders below
it in FOLDER_ORDER, and a folder's library may link only the libraries of folders below
it. Every folder of engine/ must appear in the order. Tests, benchmarks and fuzz targets
may include anything and are not checked.

Usage: check_includes.py [source root]      (default: the checkout holding this script)
       check_includes.py --self-test        (the check finds what it should)
"""
import os
import re
import sys
import tempfile

# The engine's folders, bottom to top: each builds on those before it. The subfolders of
# psd (vector_blocks, smart_objects, text) belong to psd.
FOLDER_ORDER = [
    "model",
    "color",
    "vector",
    "render",
    "styles",
    "compositor",
    "psd",
    "tools",
    "filters",
    "editor",
]

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ENGINE_LIBRARY = re.compile(r"kestro_([a-z_]+)")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")


def rank_of(folder):
    return FOLDER_ORDER.index(folder) if folder in FOLDER_ORDER else None


def check(root):
    """Returns the list of problems found under root/engine."""
    engine = os.path.join(root, "engine")
    problems = []
    for folder in sorted(os.listdir(engine)):
        if os.path.isdir(os.path.join(engine, folder)) and folder not in FOLDER_ORDER:
            problems.append(f"engine/{folder} is not in the folder order of {__file__}")
    for folder in FOLDER_ORDER:
        base = os.path.join(engine, folder)
        if not os.path.isdir(base):
            continue
        own = rank_of(folder)
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                path = os.path.join(directory, name)
                shown = os.path.relpath(path, root)
                if name.endswith(SOURCE_SUFFIXES):
                    problems += check_includes(path, shown, folder, own)
                elif name == "CMakeLists.txt":
                    problems += check_links(path, shown, folder, own)
    return problems


def check_includes(path, shown, folder, own):
    problems = []
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1).split("/")[0]
            other = rank_of(target)
            if other is not None and other > own:
                problems.append(f"{shown}:{number}: includes {match.group(1)}, "
                                f"but {target} sits above {folder}")
    return problems


def check_links(path, shown, folder, own):
    problems = []
    with open(path, encoding="utf-8") as listing:
        text = re.sub(r"#[^\n]*", "", listing.read())
    for library in ENGINE_LIBRARY.findall(text):
        other = rank_of(library)
        if other is not None and other > own:
            problems.append(f"{shown}: links kestro_{library}, but {library} sits above {folder}")
    return problems


def self_test():
    files = {
        "engine/model/CMakeLists.txt": "dazo_engine_library(kestro_model SOURCES a.cpp)\n",
        "engine/model/a.cpp": '#include "model/a.h"\n#include "color/b.h"\n',
        "engine/styles/CMakeLists.txt":
            "# links kestro_editor in a comment only\n"
            "dazo_engine_library(kestro_styles SOURCES c.cpp LINK kestro_render kestro_compositor)\n",
        "engine/styles/detail/c.h": '#include "render/d.h"\n  #  include "psd/e.h"\n',
        "engine/psd/text/f.cpp": '#include "compositor/g.h"\n#include <editor/h.h>\n',
        "engine/unlisted/i.h": "",
    }
    expected = [
        "engine/model/a.cpp:2: includes color/b.h",
        "engine/styles/CMakeLists.txt: links kestro_compositor",
        "engine/styles/detail/c.h:2: includes psd/e.h",
        "engine/unlisted is not in the folder order",
    ]
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w", encoding="utf-8") as out:
                out.write(text)
        found = check(root)
    missing = [e for e in expected if not any(p.startswith(e) or e in p for p in found)]
    if missing or len(found) != len(expected):
        print("self-test failed; expected:", *expected, "found:", *found, sep="\n  ")
        return 1
    print("self-test passed")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    problems = check(root)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} dependencies run against the folder order "
              f"(bottom to top: {', '.join(FOLDER_ORDER)})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
