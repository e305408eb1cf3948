#!/usr/bin/env python3
"""Checks that the engine's folders, and the parts of engine/psd, depend on one another one way
only.

A file under engine/<folder>/ may include headers of its own folder and of folders below
it in FOLDER_ORDER, and a folder's library may link only the libraries of folders below
it. Every folder of engine/ must appear in the order. engine/psd is split the same way into
parts (engine/psd/<part>/, library kestro_psd_<part>) in PSD_PART_ORDER: a part may include
and link only itself and the parts below it; psd's top folder holds no sources of its own,
and its whole (kestro_psd, or a psd header outside the parts) sits above every part. A
folder's detail/ headers serve that folder alone, and in psd a part's serve that part alone:
what others need is in public headers. Tests, benchmarks and fuzz targets may include
anything and are not checked.

Usage: check_includes.py [source root]      (default: the checkout holding this script)
       check_includes.py --self-test        (the check finds what it should)
"""
import os
import re
import sys
import tempfile

# The engine's folders, bottom to top: each builds on those before it.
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

# The parts of engine/psd, bottom to top: the byte-level codec, the block parts (each family
# of tagged blocks and resources, read and written side by side), and the document reader
# and writer that use them.
PSD_PART_ORDER = [
    "codec",
    "layer_styles",
    "adjustments",
    "vector_blocks",
    "text",
    "smart_objects",
    "image_resources",
    "document",
]
PSD_WHOLE = len(PSD_PART_ORDER)  # kestro_psd and psd's top folder: above every part

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ENGINE_LIBRARY = re.compile(r"kestro_([a-z_]+)")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")


def rank_of(folder):
    return FOLDER_ORDER.index(folder) if folder in FOLDER_ORDER else None


def psd_part_rank(part):
    return PSD_PART_ORDER.index(part) if part in PSD_PART_ORDER else PSD_WHOLE


def place_of_path(parts):
    """(folder, psd part rank or None) of an engine-relative path split at "/"."""
    folder = parts[0]
    if folder == "psd" and len(parts) > 2:
        return folder, psd_part_rank(parts[1])
    if folder == "psd":
        return folder, PSD_WHOLE
    return folder, None


def place_of_library(name):
    """(folder, psd part rank or None) of a library named kestro_<name>."""
    if name.startswith("psd_") and name[4:] in PSD_PART_ORDER:
        return "psd", psd_part_rank(name[4:])
    if name == "psd":
        return "psd", PSD_WHOLE
    return name, None


def runs_up(own, target):
    """True when a dependency of `own` on `target` (both places) runs against the order."""
    own_rank, target_rank = rank_of(own[0]), rank_of(target[0])
    if own_rank is None or target_rank is None:
        return False
    if target_rank != own_rank:
        return target_rank > own_rank
    return own[1] is not None and target[1] is not None and target[1] > own[1]


def shown_place(place):
    folder, part = place
    if part is None:
        return folder
    return "psd" if part == PSD_WHOLE else f"psd/{PSD_PART_ORDER[part]}"


def check(root):
    """Returns the list of problems found under root/engine."""
    engine = os.path.join(root, "engine")
    problems = []
    for folder in sorted(os.listdir(engine)):
        if os.path.isdir(os.path.join(engine, folder)) and folder not in FOLDER_ORDER:
            problems.append(f"engine/{folder} is not in the folder order of {__file__}")
    psd = os.path.join(engine, "psd")
    if os.path.isdir(psd):
        for name in sorted(os.listdir(psd)):
            if os.path.isdir(os.path.join(psd, name)) and name not in PSD_PART_ORDER:
                problems.append(f"engine/psd/{name} is not in the psd part order of {__file__}")
            elif name.endswith(SOURCE_SUFFIXES):
                problems.append(f"engine/psd/{name} sits in psd's top folder, outside its parts")
    for folder in FOLDER_ORDER:
        base = os.path.join(engine, folder)
        if not os.path.isdir(base):
            continue
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                path = os.path.join(directory, name)
                own = place_of_path(os.path.relpath(path, engine).split(os.sep))
                shown = os.path.relpath(path, root)
                if name.endswith(SOURCE_SUFFIXES):
                    problems += check_includes(path, shown, own)
                elif name == "CMakeLists.txt":
                    problems += check_links(path, shown, own)
    return problems


def detail_owner(parts):
    """The place whose detail/ folder holds an engine-relative header, or None."""
    if "detail" not in parts[:-1]:
        return None
    return place_of_path(parts[:parts.index("detail")] + ["detail"])


def check_includes(path, shown, own):
    problems = []
    with open(path, encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            parts = match.group(1).split("/")
            target = place_of_path(parts)
            owner = detail_owner(parts)
            if runs_up(own, target):
                problems.append(f"{shown}:{number}: includes {match.group(1)}, "
                                f"but {shown_place(target)} sits above {shown_place(own)}")
            elif owner is not None and rank_of(owner[0]) is not None and owner != own:
                problems.append(f"{shown}:{number}: includes {match.group(1)}, a detail header "
                                f"that serves {shown_place(owner)} alone")
    return problems


def check_links(path, shown, own):
    problems = []
    with open(path, encoding="utf-8") as listing:
        text = re.sub(r"#[^\n]*", "", listing.read())
    for library in ENGINE_LIBRARY.findall(text):
        target = place_of_library(library)
        if runs_up(own, target):
            problems.append(f"{shown}: links kestro_{library}, "
                            f"but {shown_place(target)} sits above {shown_place(own)}")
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
        # Within psd: downward includes and links pass, upward ones do not; a part's detail/
        # headers serve that part alone, whether the part including them sits above or not.
        "engine/psd/CMakeLists.txt": "target_link_libraries(kestro_psd INTERFACE kestro_psd_document)\n",
        "engine/psd/document/j.cpp":
            '#include "psd/codec/k.h"\n#include "psd/text/detail/l.h"\n#include "psd/document/m.h"\n'
            '#include "psd/document/detail/m2.h"\n',
        "engine/psd/codec/n.h": '#include "psd/codec/detail/o.h"\n#include "psd/layer_styles/p.h"\n',
        "engine/psd/codec/detail/q.h": '#include "psd/document/r.h"\n',
        "engine/psd/text/s.h": '#include "psd/layer_styles/t.h"\n#include "psd/u.h"\n',
        "engine/psd/text/CMakeLists.txt":
            "dazo_engine_library(kestro_psd_text SOURCES f.cpp LINK kestro_psd_layer_styles\n"
            "  kestro_psd_smart_objects kestro_vector)\n",
        "engine/psd/codec/CMakeLists.txt": "dazo_engine_library(kestro_psd_codec SOURCES v.cpp LINK kestro_psd)\n",
        "engine/compositor/w.cpp": '#include "psd/codec/x.h"\n#include "render/detail/x2.h"\n'
                                   '#include "compositor/detail/x3.h"\n',
        "engine/tools/CMakeLists.txt": "dazo_engine_library(kestro_tools LINK kestro_psd_document kestro_psd)\n",
        "engine/psd/unlisted_part/y.h": "",
        "engine/psd/z.h": "",
    }
    expected = [
        "engine/model/a.cpp:2: includes color/b.h",
        "engine/styles/CMakeLists.txt: links kestro_compositor",
        "engine/styles/detail/c.h:2: includes psd/e.h",
        "engine/unlisted is not in the folder order",
        "engine/psd/document/j.cpp:2: includes psd/text/detail/l.h, a detail header",
        "engine/psd/codec/n.h:2: includes psd/layer_styles/p.h",
        "engine/psd/codec/detail/q.h:1: includes psd/document/r.h",
        "engine/psd/text/s.h:2: includes psd/u.h",
        "engine/psd/text/CMakeLists.txt: links kestro_psd_smart_objects",
        "engine/psd/codec/CMakeLists.txt: links kestro_psd,",
        "engine/compositor/w.cpp:1: includes psd/codec/x.h",
        "engine/compositor/w.cpp:2: includes render/detail/x2.h, a detail header",
        "engine/psd/unlisted_part is not in the psd part order",
        "engine/psd/z.h sits in psd's top folder",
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
        print(f"{len(problems)} includes and links break the layout "
              f"(bottom to top: {', '.join(FOLDER_ORDER)}; within psd: "
              f"{', '.join(PSD_PART_ORDER)}; a detail/ header serves its own folder or part)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
