#!/usr/bin/env python3
"""Lists file-local names that files sharing one unity unit could confuse.

Usage: cmake/unity_name_audit.py <configured build folder>   (needs Universal Ctags)
       cmake/unity_name_audit.py --self-test   (shows that it finds a clash it is given)

Reads the units CMake generated (*/Unity/unity_*.cxx) and, for each, the files it includes:
- "differs": a name that two or more files of the unit define file-locally (anonymous
  namespace, static at namespace scope, or a macro of a .cpp) with different text. In one unit
  the definitions clash, hide one another or silently become overloads. Exit status 1.
- "same": such a name whose definitions are the same text (type aliases, say): harmless.
- "review": a name that a file defines file-locally and a later file of the unit uses unqualified
  while taking it from a header; the local one may join or hide what the later file means.
A file listed with SKIP_UNITY_BUILD_INCLUSION is in no unit and is not read.
"""
import collections
import glob
import json
import os
import re
import subprocess
import sys

GTEST_MACROS = {'TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST', 'INSTANTIATE_TEST_SUITE_P'}
KINDS = {'function', 'prototype', 'variable', 'class', 'struct', 'enum', 'typedef', 'union',
         'alias', 'enumerator', 'macro', 'namespace'}
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ctags(args):
    out = subprocess.run(['ctags', '--output-format=json', '-f', '-'] + args, cwd=ROOT,
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith('{')]


def header_names():
    """Names the project's headers declare at namespace scope."""
    names = set()
    for t in ctags(['--fields=+KsZ', '-R', '--languages=C++', '--map-C++=+.h', 'engine',
                    'packages', 'tests', 'sparkle-bridge', 'fuzz']):
        if not t.get('path', '').endswith('.h') or '__anon' in t.get('scope', ''):
            continue
        if t.get('kind') in KINDS and t.get('scopeKind', 'namespace') in ('namespace', 'enum'):
            names.add(t['name'])
    return names


def without_comments_and_literals(src):
    src = re.sub(r'//[^\n]*', '', src)
    src = re.sub(r'/\*.*?\*/', '', src, flags=re.S)
    src = re.sub(r'R"(\w*)\(.*?\)\1"', '""', src, flags=re.S)
    src = re.sub(r'"(\\.|[^"\\\n])*"', '""', src)
    return re.sub(r"'(\\.|[^'\\\n])*'", "''", src)


_files = {}


def read_file(path):
    """(file-local definitions by name, every name the file declares, unqualified uses)."""
    if path in _files:
        return _files[path]
    text = open(path, errors='replace').read()
    lines = text.split('\n')
    local = collections.defaultdict(list)
    declared = set()
    for t in ctags(['--fields=+KsZSEen', '--fields-C++=+{properties}', '--kinds-C++=+plz',
                    path]):
        name, kind = t.get('name', ''), t.get('kind')
        if name.startswith('__anon'):
            continue
        declared.add(name)
        if kind not in KINDS or name in GTEST_MACROS:
            continue
        scope, scope_kind = t.get('scope', ''), t.get('scopeKind', '')
        segments = scope.split('::') if scope else []
        if kind == 'macro':
            file_local = True
        elif scope_kind in ('namespace', ''):
            file_local = any(s.startswith('__anon') for s in segments) or (
                'static' in t.get('properties', '').split(',') and
                kind in ('function', 'variable', 'prototype'))
        else:
            file_local = scope_kind == 'enum' and any(s.startswith('__anon') for s in segments[:-1])
        if file_local:
            first, last = t.get('line', 0), t.get('end', t.get('line', 0))
            local[name].append(' '.join(' '.join(lines[first - 1:last]).split()))
    code = without_comments_and_literals(text)
    uses = {m.group(1) for m in re.finditer(r'(?<![\w.>:])([A-Za-z_]\w*)', code)}
    _files[path] = (local, declared, uses)
    return _files[path]


def audit(build):
    """Prints what the units of a configured build folder share; the number of names whose
    file-local definitions differ."""
    # A folder built before with other batch sizes keeps units the build no longer compiles:
    # only those build.ninja names are read.
    built = set(re.findall(r'(\S+/Unity/unity_\d+_cxx\.cxx)\.o\b',
                           open(os.path.join(build, 'build.ninja')).read()))
    units = sorted(u for u in glob.glob(os.path.join(build, '**', 'Unity', 'unity_*.cxx'),
                                        recursive=True)
                   if os.path.relpath(u, build) in built)
    if not units:
        sys.exit('no unity units under ' + build)
    from_headers = header_names()
    differs = 0
    for unit in units:
        files = re.findall(r'#include "([^"]+)"', open(unit).read())
        target = unit.split(os.sep + 'CMakeFiles' + os.sep)[1].split('.dir')[0]
        by_name = collections.defaultdict(list)
        for index, path in enumerate(files):
            for name, texts in read_file(path)[0].items():
                by_name[name].append((index, path))
        for name, where in sorted(by_name.items()):
            rel = [os.path.relpath(p, ROOT) for _, p in where]
            if len(where) > 1:
                same = len({tuple(read_file(p)[0][name]) for _, p in where}) == 1
                differs += not same
                print(f'{"same" if same else "differs"}: {target}: {name}: {", ".join(rel)}')
            if name not in from_headers:
                continue
            for index, path in where:
                for later in files[index + 1:]:
                    local, declared, uses = read_file(later)
                    if name in uses and name not in local and name not in declared:
                        print(f'review: {target}: {name} is local to {os.path.relpath(path, ROOT)}'
                              f' and used by {os.path.relpath(later, ROOT)}')
    return differs


def self_test():
    """A made-up build folder whose one unit holds two files: a helper they define alike is
    'same', one they define differently 'differs', and only the second fails the audit."""
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        sources = []
        for index, value in enumerate((1, 2)):
            path = os.path.join(folder, f'part_{index}.cpp')
            with open(path, 'w') as out:
                out.write('namespace {\nusing Alike = int;\n'
                          f'int clashing_helper() {{ return {value}; }}\n}}  // namespace\n')
            sources.append(path)
        unit_dir = os.path.join(folder, 'lib', 'CMakeFiles', 'probe.dir', 'Unity')
        os.makedirs(unit_dir)
        with open(os.path.join(unit_dir, 'unity_0_cxx.cxx'), 'w') as out:
            out.writelines(f'#include "{path}"\n' for path in sources)
        with open(os.path.join(folder, 'build.ninja'), 'w') as out:
            out.write('build lib/CMakeFiles/probe.dir/Unity/unity_0_cxx.cxx.o: CXX_COMPILER\n')
        differs = audit(folder)
    if differs != 1:
        sys.exit(f'self-test: {differs} differing names found in a unit that has one')
    print('self-test: the planted clash is found')


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if sys.argv[1] == '--self-test':
        self_test()
        return
    sys.exit(1 if audit(sys.argv[1]) else 0)


if __name__ == '__main__':
    main()
