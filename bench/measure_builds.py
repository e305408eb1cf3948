#!/usr/bin/python3
"""Times what a host does with libdazo-editor-native, against several builds in one run.

    /usr/bin/python3 bench/measure_builds.py [options] [LABEL=]BUILD_DIR...

The first build is the one measured ("new"); each figure is given for every build, with the
ratios of the first build to each of the others. Every case (an input file, a script of steps
for the host bench/editor_session_host.cpp, the steps whose times are its figures) runs
REPEATS times in fresh processes, the builds taken in turns within each repeat (which build
goes first rotating), so that a change in the machine's load falls on all of them; the tables
give medians with the least and greatest time, and each build's median peak resident memory.

Inputs are made into --inputs (default /tmp/measure-inputs) on first use and kept: the ag-psd
files (bench/measure_inputs.js, run with node), the feathered files (bench/measure_feathers.py
with psd-tools, over layer_mask_data.psd as it is and as the build labelled 28da90f resizes it)
and, for each build, the corpus files with shapes resized to 4000 px and saved by that build
(with and without their shapes rasterized first), and a layered 32-bit file
(bench/measure_deep_input.py, numpy). The groups (--only): issue89, feather, corpus, drags,
commands, saves (with a table of each save's memory above the resident size before it), and
issue98 (bench/measure_feather_matrix.py: feathers at every density on canvases of 1 x 1 to
8000 x 8000, with checks of each build against its own files), workers (the drags with each
worker count, and their CPU time on six cores against one) and issue99 (bench/measure_saves.py:
save times and memory). Run with the standard library only.
"""
import argparse
import json
import math
import os
import re
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import measure_feather_matrix
import measure_saves
from measure_sessions import (HERE, DEFAULT_AGPSD, DEFAULT_CORPUS, PEER_PYTHON, Build, Case, Notes, Run, find_host,
                              clear_stale_inputs, fmt_seconds, generator_stamp, log, print_table, run_session, run_units, safe)



# Cases
# =====

def issue89_cases(inputs):
    agpsd = os.path.join(inputs, 'agpsd')
    write_both = ['write_psd: write psd', 'reopen_psd: verify', 'write_psb: write psb', 'reopen_psb: verify']
    figures = ['write_psd', 'reopen_psd', 'write_psb', 'reopen_psb']
    texts = [('Headline of the page', 1800, 220, 600, 300), ('Second line of text', 1400, 160, 600, 3400),
             ('caption', 700, 120, 4800, 3600)]
    repro2 = ['pixels 2400 1600 photo {"op":"place_image","name":"placed","fitToCanvas":true}']
    repro2 += [f'pixels {w} {h} text {{"op":"set_text","text":"{t}","fontSize":{h // 2},"x":{x},"y":{y}}}'
               for t, w, h, x, y in texts]
    repro2 += ['rotate: cmd {"op":"rotate","degrees":108}', 'resize: cmd {"op":"resize","width":5805,"height":7122}']
    return [
        Case('issue89', 'repro1 6000x4000: save unedited', os.path.join(agpsd, 'repro1-6000.psd'), write_both,
             ['open'] + figures, 'slow'),
        Case('issue89', 'repro1 3000x2000 resized to 6000x4000', os.path.join(agpsd, 'repro1-3000.psd'),
             ['resize: cmd {"op":"resize","width":6000,"height":4000}'] + write_both, ['open', 'resize'] + figures,
             'slow'),
        Case('issue89', 'repro2 16 layers: rotate 108, resize 5805x7122', os.path.join(agpsd, 'repro2-base.psd'),
             repro2 + write_both, ['open', 'rotate', 'resize'] + figures, 'slow'),
    ]


def saves_cases(inputs, corpus):
    """Saves of a document read from a 32-bit file (the merged image blended in linear light) and
    of the six density shapes, each save after a "mark" step, so that its peak is its own and the
    resident size before it is known (the memory table)."""
    agpsd = os.path.join(inputs, 'agpsd')
    saves = ['mark_psd: mark', 'write_psd: write psd', 'mark_psb: mark', 'write_psb: write psb']
    figures = ['write_psd', 'write_psb']
    cases = [Case('saves', 'deep 6000x4000, 32-bit, 4 layers: save unedited', os.path.join(inputs, 'deep', 'deep-6000.psd'),
                  saves, figures, 'slow'),
             Case('saves', 'deep 6000x4000, 32-bit: turned 90, saved', os.path.join(inputs, 'deep', 'deep-6000.psd'),
                  ['rotate: cmd {"op":"rotate","degrees":90}'] + saves, figures, 'slow')]
    for name in ('gradient-fill', 'vector-mask'):
        cases.append(Case('saves', f'{name}.psd (32-bit) resized to 4000x6000, saved',
                          os.path.join(corpus, 'psd-tools', f'{name}.psd'),
                          ['resize: cmd {"op":"resize","width":4000,"height":6000}'] + saves, figures, 'slow'))
    cases += [
        Case('saves', 'repro1 6000x4000: save unedited', os.path.join(agpsd, 'repro1-6000.psd'), saves, figures,
             'slow'),
        Case('saves', 'repro1: rotate 108, resize 5805x7122, save', os.path.join(agpsd, 'repro1-6000.psd'),
             ['rotate: cmd {"op":"rotate","degrees":108}', 'resize: cmd {"op":"resize","width":5805,"height":7122}']
             + saves, figures, 'slow'),
    ]
    return cases


def resident_mib(runs, mark):
    """The median resident size a "mark" step gave, MiB."""
    values = []
    for r in runs:
        step = r.steps.get(mark)
        found = re.match(r'resident (\d+) KiB', step[2]) if step and step[1] == 'ok' else None
        if found:
            values.append(int(found.group(1)))
    return statistics.median(values) / 1024 if values else None


def step_peak_mib(runs, label):
    """The median peak after a step, MiB (its own peak when a mark comes before it)."""
    values = [r.steps[label][3] for r in runs if label in r.steps and r.steps[label][1] == 'ok']
    return statistics.median(values) / 1024 if values else None


def report_saves(cases, results, builds):
    report_group('saves', cases, results, builds)
    print('Memory of the first save, PSD (MiB, medians): resident before it, its peak, and the peak '
          'above the resident size (the PSB save after it starts with the PSD file still held):\n')
    header = ['case'] + [f'{b.label} before / peak / above' for b in builds]
    rows = []
    for case in cases:
        row = [case.name]
        for b in builds:
            before = resident_mib(results[case.name][b.label], 'mark_psd')
            peak = step_peak_mib(results[case.name][b.label], 'write_psd')
            row.append('-' if before is None or peak is None else f'{before:.0f} / {peak:.0f} / {peak - before:.0f}')
        rows.append(row)
    print_table(rows, header)


def make_deep_inputs(inputs):
    folder = os.path.join(inputs, 'deep')
    os.makedirs(folder, exist_ok=True)
    stamp_path = os.path.join(folder, 'inputs.stamp')
    stamp = generator_stamp('measure_deep_input.py')
    target = os.path.join(folder, 'deep-6000.psd')
    if os.path.exists(target) and os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return
    log('making the 32-bit input (bench/measure_deep_input.py)')
    subprocess.run([PEER_PYTHON, os.path.join(HERE, 'measure_deep_input.py'), target], check=True, stdout=sys.stderr)
    with open(stamp_path, 'w') as f:
        f.write(stamp)


# (canvas, layer, kind, feathers): kind 'shape' as the file has it, 'vmask' the layer as a pixel
# layer with its vector mask.
FEATHER_INPUTS = [
    ('200', '1', 'shape', (2, 100, 1000)), ('200', '4', 'shape', (2, 100, 1000)), ('200', '4', 'vmask', (2, 100, 1000)),
    ('3000', '1', 'shape', (2, 100, 1000)), ('3000', '4', 'shape', (2, 100, 1000)), ('3000', '4', 'vmask', (2, 100, 1000)),
    ('6000', '1', 'shape', (2, 500)), ('6000', '4', 'shape', (2, 500)), ('6000', '4', 'vmask', (2, 500)),
]
CANVAS = {'200': (200, 200), '3000': (3000, 3000), '6000': (6000, 4000)}


def feather_file(inputs, canvas, layer, kind, feather):
    return os.path.join(inputs, 'feather', f'layer_mask_data-{canvas}-{kind}{layer}-feather{feather}.psd')


def feather_cases(inputs):
    cases = []
    for canvas, layer, kind, feathers in FEATHER_INPUTS:
        w, h = CANVAS[canvas]
        crop = f'{{"op":"crop","x":{w // 10},"y":{h // 10},"width":{w * 8 // 10},"height":{h * 8 // 10}}}'
        steps = [f'move: drag {layer} 3 2 1', f'moves: drag {layer} 3 2 10', f'crop: cmd {crop}', 'undo',
                 f'resize: cmd {{"op":"resize","width":{w // 2},"height":{h // 2}}}', 'undo',
                 'rotate: cmd {"op":"rotate","degrees":30}', 'undo']
        for feather in feathers:
            slow = feather >= 500 and kind == 'shape'
            name = f'{canvas} {"shape" if kind == "shape" else "pixel layer + vector mask"} "{layer}" feather {feather}'
            cases.append(Case('feather', name, feather_file(inputs, canvas, layer, kind, feather), steps,
                              ['open', 'move', 'moves', 'crop', 'resize', 'rotate'], 'slow' if slow else 'fast'))
    cases.append(Case('feather', '200 shape "1" feather 1000: resize to 1x1, then turn',
                      feather_file(inputs, '200', '1', 'shape', 1000),
                      ['resize_1x1: cmd {"op":"resize","width":1,"height":1}', 'rotate: cmd {"op":"rotate","degrees":30}'],
                      ['resize_1x1', 'rotate'], 'slow'))
    return cases


DRAG_KINDS = ['pixel', 'vmask', 'shape', 'stroked', 'compound', 'gradient', 'pattern', 'density', 'feather',
              'density_feather', 'inverted']
# 100 moves; a drag that runs past 10 s stops and is extrapolated from the moves it made.
DRAGS = ['off: drag off 30 0 100 10', 'left: drag left 3 0 100 10', 'top: drag top 0 3 100 10',
         'right: drag right -3 0 100 10', 'bottom: drag bottom 0 -3 100 10']


def drag_cases(inputs):
    """Each kind's file saved and reopened (the engine's own drawing, as a host has it after
    opening a file the engine wrote), then each of its layers dragged; a density or inverted
    kind's layers come in two files."""
    cases = []
    for kind in DRAG_KINDS:
        parts = [('', DRAGS)]
        if kind.startswith('density') or kind == 'inverted':
            parts = [('-a', DRAGS[:3]), ('-b', DRAGS[3:])]
        for suffix, drags in parts:
            places = [d.split(':')[0] for d in drags]
            name = f'drag {kind}' + (f' ({", ".join(places)})' if suffix else '')
            cases.append(Case('drags', name, os.path.join(inputs, 'agpsd', f'drag-{kind}{suffix}.psd'),
                              ['write psd', 'reopen'] + drags, places,
                              yardstick=None if kind == 'pixel' else 'drag pixel'))
    return cases


# The worker counts the engine is given (KESTRO_RENDER_THREADS; None: unset, the default).
THREAD_SETTINGS = [None, '1', '2']
# The cores the drags group's sessions (five drags of 100 moves) are pinned to for their CPU time.
# The feathers of the pixel layer's vector mask dragged by 500 moves for its CPU time (the feather group's files).
CPU_VECTOR_MASK_FEATHERS = [100, 1000]
CPU_PINS = ['0-5', '0']


def threads_tag(threads):
    return f'threads {threads or "default"}'


def worker_cases(inputs):
    """The drags group with each worker count; the feathered vector masks of pixel layers (the
    feather group's files) dragged by 10 small moves; and the drags group's sessions (each five
    drags of 100 moves) and 500 small moves of a feathered vector mask pinned to six cores and
    to one, for their CPU time."""
    cases = []
    for threads in THREAD_SETTINGS:
        env = {'KESTRO_RENDER_THREADS': threads}
        tag = threads_tag(threads)
        for case in drag_cases(inputs):
            cases.append(Case('workers', f'{case.name} [{tag}]', case.input, case.steps, case.figures, 'workers',
                              env=env, info={'what': 'drag', 'threads': tag, 'drag': case.name}))
        for canvas, layer, kind, feathers in FEATHER_INPUTS:
            if kind != 'vmask':
                continue
            for feather in feathers:
                cases.append(Case('workers', f'{canvas} vector mask "{layer}" feather {feather} [{tag}]',
                                  feather_file(inputs, canvas, layer, kind, feather),
                                  [f'move: drag {layer} 3 2 1', f'moves: drag {layer} 3 2 10'], ['moves'], 'workers',
                                  env=env, info={'what': 'vmask', 'threads': tag}))
    sessions = [(case.name, case.input, case.steps, case.figures) for case in drag_cases(inputs)]
    for feather in CPU_VECTOR_MASK_FEATHERS:
        sessions.append((f'3000 vector mask "4" feather {feather}, 500 moves',
                         feather_file(inputs, '3000', '4', 'vmask', feather), ['moves: drag 4 3 2 500'], ['moves']))
    for name, path, steps, figures in sessions:
        for pin in CPU_PINS:
            cases.append(Case('workers', f'{name} [cores {pin}]', path, steps, figures, 'workers',
                              env={'KESTRO_RENDER_THREADS': None}, prefix=['taskset', '-c', pin],
                              info={'what': 'cpu', 'drag': name, 'pin': pin}))
    return cases


def command_cases(inputs):
    agpsd = os.path.join(inputs, 'agpsd')
    merge = 'cmd {"op":"merge_down","layerId":"{{stroked}}"}'
    rasterize = 'cmd {"op":"rasterize_layer","layerId":"{{parked}}"}'
    return [
        Case('commands', "merge down of a peer's stroked shape", os.path.join(agpsd, 'merge-stroked.psd'),
             [f'merge: {merge}', 'undo', f'merge_again: {merge}'], ['merge', 'merge_again']),
        Case('commands', 'thumbnails (256) of 20 engine-drawn shapes', os.path.join(agpsd, 'thumbs-20.psd'),
             ['write psd', 'reopen', 'thumbs: each vector thumb id:{{id}} 256',
              'thumbs_again: each vector thumb id:{{id}} 256', 'hits: hit 420 380'], ['thumbs', 'thumbs_again']),
        Case('commands', "rasterize a peer's shape parked at x = 6500 (open, then the command)",
             os.path.join(agpsd, 'parked.psd'),
             [f'rasterize: {rasterize}', 'undo', f'rasterize_again: {rasterize}'], ['open', 'rasterize', 'rasterize_again']),
        Case('commands', 'rasterize the same shape once the engine has saved and reopened it',
             os.path.join(agpsd, 'parked.psd'),
             ['write psd', 'reopen', f'rasterize: {rasterize}', 'undo', f'rasterize_again: {rasterize}'],
             ['reopen', 'rasterize', 'rasterize_again']),
    ]


# The corpus files with shape layers (MANIFEST.md's features column), with their sizes.
def corpus_shape_files(corpus):
    files = []
    with open(os.path.join(corpus, 'MANIFEST.md'), encoding='utf-8') as manifest:
        for line in manifest:
            cells = [c.strip() for c in line.split('|')]
            if len(cells) > 8 and re.search(r'\bshapes\(\d+\)', cells[8]):
                m = re.match(r'(\d+)x(\d+)$', cells[6])
                if m:
                    files.append((cells[1], int(m.group(1)), int(m.group(2))))
    return files


def corpus_resized(inputs, build, path, what):
    return os.path.join(inputs, 'builds', safe(build.label), 'corpus', path + f'.{what}' + os.path.splitext(path)[1])


def corpus_cases(inputs, corpus):
    cases = []
    for path, _, _ in corpus_shape_files(corpus):
        cases.append(Case('corpus', f'{path}|as is', os.path.join(corpus, path), [], ['open'], 'corpus'))
        for what in ('shapes', 'pixels'):
            cases.append(Case('corpus', f'{path}|4000 {what}',
                              lambda build, p=path, w=what: corpus_resized(inputs, build, p, w), [], ['open'], 'corpus'))
    return cases


# Inputs
# ======

def make_agpsd_inputs(inputs, agpsd):
    folder = os.path.join(inputs, 'agpsd')
    stamp_path = os.path.join(folder, 'inputs.stamp')
    stamp = generator_stamp('measure_inputs.js')
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return
    log('making the ag-psd inputs (node bench/measure_inputs.js)')
    subprocess.run(['node', os.path.join(HERE, 'measure_inputs.js'), folder, agpsd], check=True,
                   stdout=sys.stderr)
    with open(stamp_path, 'w') as f:
        f.write(stamp)


def make_feather_inputs(inputs, host, corpus, resizer):
    folder = os.path.join(inputs, 'feather')
    stamp_path, stamp = clear_stale_inputs(folder, 'measure_feathers.py', lambda name: '-feather' in name)
    with open(stamp_path, 'w') as f:
        f.write(stamp)
    source = os.path.join(corpus, 'psd-tools', 'layer_mask_data.psd')
    for canvas, layer, kind, feathers in FEATHER_INPUTS:
        base = source
        if canvas != '200':
            base = os.path.join(folder, f'layer_mask_data-{canvas}.psd')
            if not os.path.exists(base):
                if resizer is None:
                    sys.exit('the feathered inputs at 3000 and 6000 px need a build labelled 28da90f to resize '
                             'layer_mask_data.psd (or --input-build)')
                w, h = CANVAS[canvas]
                log(f'resizing layer_mask_data.psd to {w} x {h} with {resizer.label}')
                run = run_session(host, resizer, source,
                                  [f'cmd {{"op":"resize","width":{w},"height":{h}}}', f'write psd {base}'], 600)
                if not os.path.exists(base):
                    sys.exit(f'resizing layer_mask_data.psd failed: {run.steps} {run.problem}')
        for feather in feathers:
            target = feather_file(inputs, canvas, layer, kind, feather)
            if not os.path.exists(target):
                extra = ['--pixel-layer'] if kind == 'vmask' else []
                subprocess.run([PEER_PYTHON, os.path.join(HERE, 'measure_feathers.py'), base, target, layer,
                                str(feather)] + extra, check=True, stdout=sys.stderr)


def make_corpus_inputs(inputs, host, corpus, builds, jobs):
    """Each corpus file with shapes resized to 4000 px on its long side and saved by each build,
    and saved again after its vector layers are rasterized (the shapes' pixels alone)."""
    work = []
    for build in builds:
        stamp_path = os.path.join(inputs, 'builds', safe(build.label), 'corpus.stamp')
        stamp = open(stamp_path).read() if os.path.exists(stamp_path) else ''
        if stamp == build.stamp:
            continue
        for path, w, h in corpus_shape_files(corpus):
            work.append((build, path, w, h))
    if not work:
        return
    log(f'resizing {len(work)} corpus files to 4000 px with the builds that saved none yet ({jobs} at a time)')
    failures = {}

    def prepare(item):
        build, path, w, h = item
        long_side = max(w, h)
        nw = 4000 if w >= h else max(1, round(4000 * w / long_side))
        nh = 4000 if h >= w else max(1, round(4000 * h / long_side))
        fmt = 'psb' if path.lower().endswith('.psb') else 'psd'
        shapes, pixels = corpus_resized(inputs, build, path, 'shapes'), corpus_resized(inputs, build, path, 'pixels')
        os.makedirs(os.path.dirname(shapes), exist_ok=True)
        for stale in (shapes, pixels):
            if os.path.exists(stale):
                os.remove(stale)
        steps = [f'resize: cmd {{"op":"resize","width":{nw},"height":{nh}}}', f'save: write {fmt} {shapes}',
                 'rasterize: each vector cmd {"op":"rasterize_layer","layerId":"{{id}}"}',
                 f'save_pixels: write {fmt} {pixels}']
        run = run_session(host, build, os.path.join(corpus, path), steps, 600)
        bad = [f'{label}: {run.steps[label][2]}' for label in ['open'] + [s.split(':')[0] for s in steps]
               if label in run.steps and run.steps[label][1] != 'ok']
        if run.problem or bad:
            failures[(build.label, path)] = '; '.join(([run.problem] if run.problem else []) + bad)

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(prepare, work))
    for build in {item[0] for item in work}:
        with open(os.path.join(inputs, 'builds', safe(build.label), 'corpus.stamp'), 'w') as f:
            f.write(build.stamp)
        with open(os.path.join(inputs, 'builds', safe(build.label), 'corpus-failures.json'), 'w') as f:
            json.dump({p: why for (label, p), why in failures.items() if label == build.label}, f, indent=1)


def corpus_prep_failures(inputs, build):
    path = os.path.join(inputs, 'builds', safe(build.label), 'corpus-failures.json')
    return json.load(open(path)) if os.path.exists(path) else {}


# Running
# =======

def run_cases(cases, builds, host, args, reused=None):
    """Every case's runs by build; runs of (case, build) in `reused` are taken from there
    instead of being run. With --json, the runs so far are written after each case."""
    results = {}
    start = time.monotonic()
    reused = reused or {}
    for number, case in enumerate(cases, 1):
        repeats = getattr(args, f'{case.weight}_repeats') if case.weight != 'fast' else args.repeats
        runs = results.setdefault(case.name, {b.label: [] for b in builds})
        stuck = {b.label: set() for b in builds}  # units whose step ran past the cap, by build
        for build in builds:
            if build.label in reused.get(case.name, {}):
                runs[build.label] = reused[case.name][build.label]
        for repeat in range(repeats):
            turn = repeat % len(builds)
            for build in builds[turn:] + builds[:turn]:
                if build.label in reused.get(case.name, {}):
                    continue
                path = case.input_for(build)
                if not os.path.exists(path):
                    run = Run()
                    run.problem = 'no input (the build did not make it)'
                elif case.units is not None:
                    matrix = case.weight == 'matrix'
                    run = run_units(host, build, path, case.prologue, case.units,
                                    args.matrix_step_cap if matrix else args.step_cap,
                                    args.matrix_budget if matrix else args.budget,
                                    case.env, case.prefix, stuck[build.label])
                    stuck[build.label] |= run.timed_out_units
                else:
                    run = run_session(host, build, path, case.steps, args.timeout, case.env, case.prefix)
                runs[build.label].append(run)
        if not args.quiet:
            log(f'[{number}/{len(cases)} {time.monotonic() - start:.0f} s] {case.group}: {case.name}')
        if args.json:
            save_results(args.json, results)
    return results


def save_results(path, results):
    with open(path + '.part', 'w') as f:
        json.dump({name: {label: [{'steps': r.steps, 'order': r.order, 'peak_kib': r.peak_kib, 'base_kib': r.base_kib,
                                   'cpu': r.cpu, 'problem': r.problem} for r in runs]
                          for label, runs in by_build.items()} for name, by_build in results.items()},
                  f, indent=1, ensure_ascii=False)
    os.replace(path + '.part', path)


# Figures
# =======

# The figure of a step over its runs: their median, or with --statistic least their least time
# (steadier on a machine others load, where a median of few runs still moves).
STATISTIC = {'median': statistics.median, 'least': min}
statistic = statistics.median


def figure(runs, label):
    """(figure, least, greatest, runs that succeeded, runs, extrapolated) of the step's seconds
    over the runs where it succeeded; (None, the first failure's text, None, 0, runs, False)
    when none did."""
    done = [r.steps[label] for r in runs if label in r.steps and r.steps[label][1] == 'ok']
    times = [step[0] for step in done]
    if times:
        extrapolated = any('extrapolated' in step[2] for step in done)
        return statistic(times), min(times), max(times), len(times), len(runs), extrapolated
    reasons = []
    for r in runs:
        if label in r.steps:
            reasons.append(f'{r.steps[label][1]}: {r.steps[label][2]}')
        elif r.problem:
            reasons.append(r.problem)
    return None, (reasons[0] if reasons else 'not run'), None, 0, len(runs), False


def median_peak_mib(runs):
    peaks = [r.peak_kib for r in runs if r.peak_kib]
    return statistics.median(peaks) / 1024 if peaks else None


def cell(fig, notes):
    median, low, high, ok, total, extrapolated = fig
    if median is None:
        return f'fails {notes.mark(low)}'
    text = f'{fmt_seconds(median)} ({fmt_seconds(low)}-{fmt_seconds(high)})'
    if extrapolated:
        text = '~' + text
    return text + (f' {ok}/{total} ok' if ok < total else '')


def ratio(a, b):
    if a[0] is None or b[0] is None or b[0] <= 0:
        return '-'
    return f'{a[0] / b[0]:.2f}x'


def side_notes(case, runs_by_build, notes):
    """Steps other than the figures that failed, and runs that stopped, as notes."""
    texts = []
    for label, runs in runs_by_build.items():
        for r in runs:
            if r.problem:
                texts.append(f'{label}: {r.problem}')
            for step in r.order:
                seconds, status, text = r.steps[step][:3]
                if status != 'ok' and step not in case.figures:
                    texts.append(f'{label}: step "{step}" {status}: {text}')
    return ' '.join(notes.mark(t) for t in sorted(set(texts)))


def report_group(group, cases, results, builds):
    first, others = builds[0], builds[1:]
    print(f'## {group}\n')
    notes = Notes()
    header = ['case', 'step'] + [f'{b.label} ms' for b in builds] + [f'{first.label}/{b.label}' for b in others] + \
        ['peak MiB ' + ' / '.join(b.label for b in builds), 'notes']
    rows = []
    for case in cases:
        runs = results[case.name]
        for i, label in enumerate(case.figures):
            figs = {b.label: figure(runs[b.label], label) for b in builds}
            row = [case.name if i == 0 else '', label] + [cell(figs[b.label], notes) for b in builds]
            row += [ratio(figs[first.label], figs[b.label]) for b in others]
            if i == 0:
                peaks = [median_peak_mib(runs[b.label]) for b in builds]
                row.append(' / '.join('-' if p is None else f'{p:.0f}' for p in peaks))
                row.append(side_notes(case, runs, notes))
            else:
                row += ['', '']
            rows.append(row)
    print_table(rows, header)
    yardsticked = [c for c in cases if c.yardstick]
    if yardsticked:
        print(f'Against the yardstick case of the same build (median / median):\n')
        header = ['case', 'step'] + [f'{b.label}' for b in builds]
        rows = []
        for case in yardsticked:
            for i, label in enumerate(case.figures):
                row = [case.name if i == 0 else '', label]
                for b in builds:
                    row.append(ratio(figure(results[case.name][b.label], label),
                                     figure(results[case.yardstick][b.label], label)))
                rows.append(row)
        print_table(rows, header)
    notes.print()


def drag_step_cpu(run, label):
    """The CPU time of a drag step, for all its moves when it was stopped early."""
    fields = run.step(label)
    cpu = fields[6] or 0.0
    m = re.search(r'stopped after (\d+) moves', fields[2] or '')
    return cpu if not m else cpu * drag_moves(label) / max(1, int(m.group(1)))


def drag_moves(label):
    """The moves of a drag of the drags group (the only drags stopped early)."""
    for drag in DRAGS:
        if drag.split(':')[0] == label:
            return int(drag.split()[5])
    return 1


def report_workers(cases, results, builds, args):
    """The drags with each worker count against 28da90f (within 2x), the vector masks' drag
    step (within 1.5x), and the CPU time of 500-move drags on six cores against one (at most
    1.15x)."""
    first = builds[0]
    reference = next((b for b in builds if b.label == '28da90f'), None)
    print('## workers\n')
    notes = Notes()
    failures = []

    def against(fig_new, fig_ref, limit):
        if fig_new[0] is None or fig_ref[0] is None or fig_ref[0] <= 0:
            return '-', None
        r = fig_new[0] / fig_ref[0]
        return f'{r:.2f}x', r <= limit

    for what, limit, title in (('drag', 2.0, '100-move drags at 6000 x 4000 (ms for the drag)'),
                               ('vmask', 1.5, "a feathered vector mask's drag step on a pixel layer (ms a move, "
                                              'of 10 moves of 3 and 2 px)')):
        chosen = [c for c in cases if c.info.get('what') == what and c.name in results]
        if not chosen:
            continue
        print(f'{title}; checked: {first.label} within {limit}x of 28da90f.\n')
        header = ['case', 'step'] + [f'{b.label}' for b in builds] + \
            [f'{first.label}/{b.label}' for b in builds[1:]] + ['check']
        rows = []
        for case in chosen:
            for i, label in enumerate(case.figures):
                figs = {b.label: figure(results[case.name][b.label], label) for b in builds}
                if what == 'vmask':
                    figs = {k: f if f[0] is None else (f[0] / 10, f[1] / 10, f[2] / 10) + f[3:]
                            for k, f in figs.items()}
                row = [case.name if i == 0 else '', label] + [cell(figs[b.label], notes) for b in builds]
                row += [ratio(figs[first.label], figs[b.label]) for b in builds[1:]]
                verdict = '-'
                if reference and reference is not first:
                    _, ok = against(figs[first.label], figs[reference.label], limit)
                    verdict = '-' if ok is None else ('pass' if ok else 'FAIL')
                    if ok is False:
                        failures.append(f'{case.name} {label}: {ratio(figs[first.label], figs[reference.label])} '
                                        f'of 28da90f (limit {limit}x)')
                rows.append(row + [verdict])
        print_table(rows, header)
    chosen = [c for c in cases if c.info.get('what') == 'cpu' and c.name in results]
    if chosen:
        print('CPU time (user + system, s) of the drags sessions (five drags of 100 moves of a file\'s layers, the '
              "engine's own drawing, saved and reopened first) and of 500 moves of 3 and 2 px of a pixel layer's "
              'feathered vector mask, with the host pinned by taskset to cores 0-5 and to core 0, '
              'KESTRO_RENDER_THREADS unset; medians over the runs. "drags": the CPU time of the drag steps (a drag '
              'stopped after 10 s counted for all its moves, as its time is), "process": the whole host process, '
              'the open (save and reopen) included. Checked: six cores / one core at most 1.15 for the drags, over '
              'all the sessions (the last rows) and for each whose drags take 0.1 s or more on one core.\n')
        header = ['drags of', 'build', 'drags 0-5', 'drags 0', 'ratio', 'process 0-5', 'process 0', 'ratio', 'check']
        rows = []
        drags = []
        for case in chosen:
            if case.info['drag'] not in drags:
                drags.append(case.info['drag'])
        totals = {b.label: {pin: [0.0, 0.0] for pin in CPU_PINS} for b in builds}
        complete = {b.label: True for b in builds}
        fmt = lambda v: '-' if v is None else f'{v:.2f}'
        rat = lambda a, c: '-' if a is None or not c else f'{a / c:.2f}'

        def verdict(b, six, one, what):
            if six is None or not one or (what != 'all the sessions' and one < 0.1):
                return '-'
            ok = six / one <= 1.15
            if b is first and not ok:
                failures.append(f'CPU of {what}: six cores / one {six / one:.2f} (limit 1.15)')
            return 'pass' if ok else 'FAIL'

        for drag in drags:
            by_pin = {c.info['pin']: c for c in chosen if c.info['drag'] == drag}
            for i, b in enumerate(builds):
                values = {}
                for pin, case in by_pin.items():
                    runs = results[case.name][b.label]
                    drag_cpu = [sum(drag_step_cpu(r, label) for label in case.figures) for r in runs
                                if all(label in r.steps and r.steps[label][1] == 'ok' for label in case.figures)]
                    process = [r.cpu for r in runs if r.cpu is not None and not r.problem]
                    values[pin] = tuple(statistics.median(v) if v else None for v in (drag_cpu, process))
                    for k, v in enumerate(values[pin]):
                        if v is None:
                            complete[b.label] = False
                        else:
                            totals[b.label][pin][k] += v
                six, one = values.get('0-5', (None,) * 2), values.get('0', (None,) * 2)
                rows.append([drag if i == 0 else '', b.label, fmt(six[0]), fmt(one[0]), rat(six[0], one[0]),
                             fmt(six[1]), fmt(one[1]), rat(six[1], one[1]), verdict(b, six[0], one[0], drag)])
        for i, b in enumerate(builds):
            six, one = totals[b.label]['0-5'], totals[b.label]['0']
            rows.append(['all' + ('' if complete[b.label] else ' (some missing)') if i == 0 else '', b.label,
                         fmt(six[0]), fmt(one[0]), rat(six[0], one[0]), fmt(six[1]), fmt(one[1]), rat(six[1], one[1]),
                         verdict(b, six[0], one[0], 'all the sessions')])
        print_table(rows, header)
    notes.print()
    if failures:
        print(f'Failures of {first.label}:\n')
        for text in failures:
            print(f'- {text}')
        print()


def geometric_mean(values):
    values = [v for v in values if v and v > 0]
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else None


def report_corpus(cases, results, builds, inputs):
    first, others = builds[0], builds[1:]
    print('## corpus\n')
    files = []
    for case in cases:
        path, what = case.name.split('|')
        if what == 'as is':
            files.append(path)
    notes = Notes()
    print('Corpus files with shape layers, opened as they are (ms):\n')
    header = ['file'] + [b.label for b in builds] + [f'{first.label}/{b.label}' for b in others]
    rows, ratios = [], {b.label: [] for b in others}
    for path in files:
        figs = {b.label: figure(results[f'{path}|as is'][b.label], 'open') for b in builds}
        row = [path] + [cell(figs[b.label], notes) for b in builds]
        for b in others:
            row.append(ratio(figs[first.label], figs[b.label]))
            if figs[first.label][0] and figs[b.label][0]:
                ratios[b.label].append(figs[first.label][0] / figs[b.label][0])
        rows.append(row)
    print_table(rows, header)
    for b in others:
        r = ratios[b.label]
        if r:
            print(f'- {first.label}/{b.label}, as they are: geometric mean {geometric_mean(r):.2f}x over {len(r)} files; '
                  f'{sum(1 for v in r if v > 1.1)} files past 1.1x, {sum(1 for v in r if v > 1.5)} past 1.5x')
    print()
    print('Resized to 4000 px on the long side and saved by each build; opened with their shapes, '
          'and saved with their shape layers rasterized first (the pixels alone), ms:\n')
    header = ['file'] + [f'{b.label} shapes / pixels' for b in builds] + \
        [f'{first.label}/{b.label} shapes' for b in others]
    rows = []
    within = {b.label: [] for b in builds}
    cross = {b.label: [] for b in others}
    for path in files:
        row = [path]
        figs = {}
        for b in builds:
            shapes = figure(results[f'{path}|4000 shapes'][b.label], 'open')
            pixels = figure(results[f'{path}|4000 pixels'][b.label], 'open')
            figs[b.label] = shapes
            if shapes[0] is None:
                why = corpus_prep_failures(inputs, b).get(path)
                row.append(f'fails {notes.mark(why or shapes[1])}')
                continue
            if pixels[0] is None:
                row.append(f'{fmt_seconds(shapes[0])} / fails {notes.mark(pixels[1])}')
                continue
            within[b.label].append(shapes[0] / pixels[0])
            row.append(f'{fmt_seconds(shapes[0])} / {fmt_seconds(pixels[0])} = {shapes[0] / pixels[0]:.2f}x')
        for b in others:
            row.append(ratio(figs[first.label], figs[b.label]))
            if figs[first.label][0] and figs[b.label][0]:
                cross[b.label].append(figs[first.label][0] / figs[b.label][0])
        rows.append(row)
    print_table(rows, header)
    for b in builds:
        r = within[b.label]
        if r:
            print(f'- {b.label}: shapes / pixels alone at 4000 px: geometric mean {geometric_mean(r):.2f}x over '
                  f'{len(r)} files; {sum(1 for v in r if v > 1.5)} files past 1.5x')
    for b in others:
        r = cross[b.label]
        if r:
            print(f'- {first.label}/{b.label}, 4000 px with shapes: geometric mean {geometric_mean(r):.2f}x over '
                  f'{len(r)} files')
    print()
    notes.print()


# Main
# ====

GROUPS = ['issue89', 'feather', 'corpus', 'drags', 'commands', 'saves', 'issue98', 'workers', 'issue99']


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('builds', nargs='+', metavar='[LABEL=]BUILD_DIR',
                        help='build folders (or library files); the first is the one measured')
    parser.add_argument('--host', help='the dazo-editor-session program (default: found in build/bench)')
    parser.add_argument('--inputs', default='/tmp/measure-inputs', help='where inputs are made and kept')
    parser.add_argument('--corpus', default=DEFAULT_CORPUS)
    parser.add_argument('--agpsd', default=DEFAULT_AGPSD, help='the ag-psd package folder')
    parser.add_argument('--input-build', help='the build that resizes the feathered inputs (default: the one '
                        'labelled 28da90f)')
    parser.add_argument('--only', default=','.join(GROUPS), help='groups to run: ' + ', '.join(GROUPS))
    parser.add_argument('--match', help='run only cases whose name matches this regular expression')
    parser.add_argument('--repeats', type=int, default=3, help='processes per case and build (default 3)')
    parser.add_argument('--slow-repeats', type=int, default=2, help='for cases of seconds a step (default 2)')
    parser.add_argument('--corpus-repeats', type=int, default=3, help='for each corpus file (default 3)')
    parser.add_argument('--matrix-repeats', type=int, default=1, help='for each input of the issue98 matrix (default 1)')
    parser.add_argument('--repro-repeats', type=int, default=3, help="for issue98's reproducers (default 3)")
    parser.add_argument('--workers-repeats', type=int, default=2, help='for the workers group (default 2)')
    parser.add_argument('--save-repeats', type=int, default=3, help='for the issue99 group (default 3)')
    parser.add_argument('--step-cap', type=float, default=60,
                        help="issue98's reproducers: seconds a step may run before its process is stopped (default 60)")
    parser.add_argument('--budget', type=float, default=300,
                        help="issue98's reproducers: seconds one session may take over all its processes (default 300)")
    parser.add_argument('--matrix-step-cap', type=float, default=30,
                        help="issue98's matrix: seconds a step may run before its process is stopped (default 30)")
    parser.add_argument('--matrix-budget', type=float, default=150,
                        help="issue98's matrix: seconds one session may take over all its processes (default 150)")
    parser.add_argument('--noise-floor', type=float, default=0.05,
                        help="issue98: seconds below which a density's figure passes the 1.5x check (default 0.05)")
    parser.add_argument('--reuse-json', help='take the runs of the builds named by --reuse-builds from this file '
                        '(written by --json) for the cases it holds, instead of running them')
    parser.add_argument('--reuse-builds', default='', help='labels of the builds whose runs --reuse-json gives')
    parser.add_argument('--reuse-match', default='', help='reuse only the runs of cases whose name matches this '
                        "regular expression (e.g. '^(shape|vmask) ' for issue98's matrix)")
    parser.add_argument('--timeout', type=float, default=600, help='seconds a process may run (default 600)')
    parser.add_argument('--jobs', type=int, default=3, help='processes at a time making inputs (never timing)')
    parser.add_argument('--statistic', choices=sorted(STATISTIC), default='median',
                        help="each figure: the runs' median (default) or least time")
    parser.add_argument('--json', help='write every run to this file')
    parser.add_argument('--from-json', help='print the tables of the runs in this file (written by --json) '
                        'instead of running; give the same builds and options')
    parser.add_argument('--list', action='store_true', help='list the cases and stop')
    parser.add_argument('--quiet', action='store_true')
    args = parser.parse_args()
    global statistic
    statistic = STATISTIC[args.statistic]

    builds = [Build(argument) for argument in args.builds]
    if len({b.label for b in builds}) != len(builds):
        sys.exit('two builds have the same label; name them LABEL=DIR')
    host = find_host(builds, args.host)
    groups = [g.strip() for g in args.only.split(',') if g.strip()]
    unknown = set(groups) - set(GROUPS)
    if unknown:
        sys.exit(f'unknown groups: {", ".join(sorted(unknown))}')
    inputs = os.path.abspath(args.inputs)
    cases = []
    makers = {'issue89': issue89_cases, 'feather': feather_cases, 'drags': drag_cases, 'commands': command_cases,
              'issue98': measure_feather_matrix.cases, 'workers': worker_cases, 'issue99': measure_saves.cases}
    for group in groups:
        if group == 'corpus':
            cases += corpus_cases(inputs, args.corpus)
        elif group == 'saves':
            cases += saves_cases(inputs, args.corpus)
        else:
            cases += makers[group](inputs)
    if args.match:
        chosen = [c for c in cases if re.search(args.match, c.name)]
        yardsticks = {c.yardstick for c in chosen} | measure_feather_matrix.yardstick_names(chosen, cases)
        cases = [c for c in cases if c in chosen or c.name in yardsticks]
    if args.list:
        for c in cases:
            print(f'{c.group}\t{c.name}\t{c.weight}\t{", ".join(c.figures)}')
        return 0

    if args.from_json:
        results = load_results(args.from_json)
        print_report(groups, cases, results, builds, inputs, args, 'from ' + args.from_json, None, None)
        return 0
    if any(g in groups for g in ('issue89', 'drags', 'commands', 'saves', 'issue98', 'workers', 'issue99')):
        make_agpsd_inputs(inputs, args.agpsd)
    if 'saves' in groups:
        make_deep_inputs(inputs)
    resizer = None
    if args.input_build:
        resizer = Build('inputs=' + args.input_build)
    else:
        resizer = next((b for b in builds if b.label == '28da90f'), None)
    if 'feather' in groups or 'workers' in groups:
        make_feather_inputs(inputs, host, args.corpus, resizer)
    if 'issue98' in groups:
        measure_feather_matrix.make_inputs(inputs, host, args.corpus, resizer, args.jobs)
    if 'corpus' in groups:
        make_corpus_inputs(inputs, host, args.corpus, builds, args.jobs)

    log(f'host {host}; builds: ' + ', '.join(f'{b.label}={b.library}' for b in builds))
    started = time.strftime('%Y-%m-%d %H:%M:%S')
    load_before = os.getloadavg()[0]
    t0 = time.monotonic()
    reused = {}
    if args.reuse_json:
        labels = {label.strip() for label in args.reuse_builds.split(',') if label.strip()}
        for name, by_build in load_results(args.reuse_json).items():
            if not re.search(args.reuse_match, name):
                continue
            kept = {label: runs for label, runs in by_build.items() if label in labels}
            if kept:
                reused[name] = kept
        log(f'runs of {", ".join(sorted(labels))} for {len(reused)} cases taken from {args.reuse_json}')
    results = run_cases(cases, builds, host, args, reused)
    minutes = (time.monotonic() - t0) / 60
    if args.json:
        save_results(args.json, results)
    print_report(groups, cases, results, builds, inputs, args, started, minutes, load_before)
    return 0


def load_results(path):
    with open(path) as f:
        saved = json.load(f)
    results = {}
    for name, by_build in saved.items():
        results[name] = {}
        for label, runs in by_build.items():
            results[name][label] = []
            for saved_run in runs:
                run = Run()
                run.steps = {k: tuple(v) for k, v in saved_run['steps'].items()}
                run.order = saved_run.get('order', list(run.steps))
                run.peak_kib, run.problem = saved_run['peak_kib'], saved_run['problem']
                run.base_kib, run.cpu = saved_run.get('base_kib'), saved_run.get('cpu')
                results[name][label].append(run)
    return results


def print_report(groups, cases, results, builds, inputs, args, started, minutes, load_before):
    print(f'# Host sessions against {len(builds)} builds\n')
    when = f'Run {started}, {minutes:.1f} min' if minutes is not None else f'Runs read {started}'
    load = f'load average {load_before:.1f} at the start, {os.getloadavg()[0]:.1f} at the end; ' \
        if load_before is not None else ''
    print(f'{when} on {os.cpu_count()} cores ({load}builds: ' +
          '; '.join(f'{b.label} = {b.library}' + (f' (commit {b.commit})' if b.commit else '') for b in builds) + ').')
    print(f'Repeats: {args.repeats} (slow cases {args.slow_repeats}, corpus files {args.corpus_repeats}, issue98 '
          f'matrix {args.matrix_repeats} and reproducers {args.repro_repeats}, workers {args.workers_repeats}, '
          f'issue99 {args.save_repeats}), each in a fresh process, builds in turns. Times are {args.statistic} times '
          'in ms (least-greatest) over the runs; "~": a drag stopped after 10 s, its time extrapolated from the moves '
          'it made.' + (f' Runs of {args.reuse_builds} taken from {args.reuse_json} where it holds them'
                        + (f' (cases matching {args.reuse_match!r})' if args.reuse_match else '') + '.'
                        if args.reuse_json else '') + '\n')
    for group in groups:
        chosen = [c for c in cases if c.group == group]
        if not chosen:
            continue
        if group == 'corpus':
            report_corpus(chosen, results, builds, inputs)
        elif group == 'saves':
            report_saves(chosen, results, builds)
        elif group == 'issue98':
            measure_feather_matrix.report(chosen, results, builds, args)
        elif group == 'issue99':
            measure_saves.report(chosen, results, builds, args)
        elif group == 'workers':
            report_workers(chosen, results, builds, args)
        else:
            report_group(group, chosen, results, builds)


if __name__ == '__main__':
    sys.exit(main())
