"""Group issue98 of bench/measure_builds.py: vector-mask feathers at every density, on canvases
from 1 x 1 to 8000 x 8000, for a shape and for a pixel layer's vector mask.

The inputs: psd-tools/layer_mask_data.psd's shape "1" alone and psd-tools/mask_parameters.psd's
pixel layer "Rectangle 1" alone (the other layers deleted by the engine), resized by the engine
to each canvas and saved by the build labelled 28da90f (so that every build reads the same
bytes), then given each vector-mask density and feather by psd-tools (bench/measure_feathers.py).
Every input is opened, cropped to 80 % in the middle, resized to half (1 x 1 to 2 x 2) and
turned by 30 degrees (each from the opened file, undone after), moved wholly off the canvas
(to x = its width + 10) and back to where it was opened, then dragged by 10 moves of 3 and 2
px; the snapshot's place of the layer after opening and the peak memory are kept. A step that
runs past the step cap (--step-cap) is stopped and reported as "> cap"; the session goes on in
a fresh process with what is left of it.

Each figure is checked against the same build's own inputs: open, crop, resize and turn at
most 3x the same file with a 2 px feather or 0.1 s, and at a density below 255 at most 1.5x the
same file at density 255 (differences below the noise floor, --noise-floor, pass); a drag step,
the move off and the move back at most 3x the 2 px file or 0.1 s, the move back also passing
within 1.5x the same file's open; no step 10 s or more; the peak memory above the host's
start within the 2 px file's, four canvases (w x h x 4 bytes) and 16 MiB more; the place
within the canvas.

The reproducers (weight 'repro', run --repro-repeats times with the builds in turns): the
pixel layer's vector mask at 3000 and 8000 px, feather 1000 (and 2), density 255, 254, 128 and 0,
moved off and back; the shape on 1 x 1 at density 254 with feathers 1000 and 1e9 (and the 2 px
and density 255 files) opened, cropped, resized and turned; the ag-psd file of three shapes on
6000 x 4000 with feather 1000 at density 128 (and at 255, and with a 2 px feather) opened,
cropped, resized and turned by 30 and 90 degrees.
"""
import os
import statistics
import subprocess
from concurrent.futures import ThreadPoolExecutor

from measure_sessions import (HERE, PEER_PYTHON, Case, Notes, clear_stale_inputs, fmt_seconds, log,
                              print_table, run_session)

# kind: (corpus file, the layer kept, the layers deleted)
KINDS = {
    'shape': ('psd-tools/layer_mask_data.psd', '1', ['0', '2', '3', '4']),
    'vmask': ('psd-tools/mask_parameters.psd', 'Rectangle 1', ['0']),
}
KIND_NAMES = {'shape': 'shape "1"', 'vmask': 'pixel layer "Rectangle 1" + vector mask'}
CANVASES = [('1', 1, 1), ('200', 200, 200), ('3000', 3000, 3000), ('6000', 6000, 4000), ('8000', 8000, 8000)]
DENSITIES = [0, 1, 128, 254, 255]
FEATHERS = [('2', 2), ('100', 100), ('1000', 1000), ('1e9', 1e9)]
COMMANDS = ['open', 'crop', 'resize', 'rotate']
MOVES = ['drag', 'off', 'back']
DRAG_MOVES = 10
THREE_SHAPES = [(128, 1000), (255, 1000), (128, 2)]


def canvas_size(canvas):
    return next((w, h) for c, w, h in CANVASES if c == canvas)


def base_file(inputs, kind, canvas):
    return os.path.join(inputs, 'matrix', f'{kind}-{canvas}.psd')


def matrix_file(inputs, kind, canvas, density, feather):
    return os.path.join(inputs, 'matrix', f'{kind}-{canvas}-d{density}-f{feather}.psd')


def three_shapes_file(inputs, density, feather):
    return os.path.join(inputs, 'agpsd', f'feather-three-6000-d{density}-f{feather}.psd')


# Cases
# =====

def command_units(w, h):
    cw, ch = max(1, round(w * 0.8)), max(1, round(h * 0.8))
    crop = f'{{"op":"crop","x":{(w - cw) // 2},"y":{(h - ch) // 2},"width":{cw},"height":{ch}}}'
    rw, rh = (2, 2) if (w, h) == (1, 1) else (max(1, w // 2), max(1, h // 2))
    return [[f'crop: cmd {crop}', 'crop_undo: undo'],
            [f'resize: cmd {{"op":"resize","width":{rw},"height":{rh}}}', 'resize_undo: undo'],
            ['rotate: cmd {"op":"rotate","degrees":30}', 'rotate_undo: undo']]


def move_units(layer, w):
    off = f'{{"op":"move_layer","layerId":"{{{{{layer}}}}}","x":{w + 10},"y":{{{{y:{layer}}}}}}}'
    back = f'{{"op":"move_layer","layerId":"{{{{{layer}}}}}","x":{{{{x:{layer}}}}},"y":{{{{y:{layer}}}}}}}'
    return [[f'off: cmd {off}', f'back: cmd {back}']]


def name_of(kind, canvas, density, feather):
    w, h = canvas_size(canvas)
    return f'{kind} {w}x{h} d{density} f{feather}'


def cases(inputs):
    result = []
    for kind, (_, layer, _) in KINDS.items():
        for canvas, w, h in CANVASES:
            for density in DENSITIES:
                for feather, _ in FEATHERS:
                    units = command_units(w, h) + move_units(layer, w) + [[f'drag: drag "{layer}" 3 2 {DRAG_MOVES}']]
                    key = (kind, canvas, density, feather)
                    result.append(Case('issue98', name_of(*key), matrix_file(inputs, *key), None,
                                       COMMANDS + MOVES, 'matrix', units=units, prologue=[f'place: place "{layer}"'],
                                       info={'key': key, 'canvas': (w, h)}))
    # The reproducers, with the files their checks compare them with.
    for canvas in ('3000', '8000'):
        w, h = canvas_size(canvas)
        for density in (255, 254, 128, 0):
            for feather in ('1000', '2'):
                key = ('vmask', canvas, density, feather)
                result.append(Case('issue98', 'repro: ' + name_of(*key) + ' off and back',
                                   matrix_file(inputs, *key), None, ['open', 'off', 'back'], 'repro',
                                   units=move_units('Rectangle 1', w), prologue=['place: place "Rectangle 1"'],
                                   info={'key': key, 'canvas': (w, h), 'repro': 'moves'}))
    for density, feather in ((254, '1000'), (254, '1e9'), (254, '2'), (255, '1000'), (255, '1e9')):
        key = ('shape', '1', density, feather)
        result.append(Case('issue98', 'repro: ' + name_of(*key), matrix_file(inputs, *key), None, COMMANDS, 'repro',
                           units=command_units(1, 1), prologue=['place: place "1"'],
                           info={'key': key, 'canvas': (1, 1), 'repro': 'commands'}))
    for density, feather in THREE_SHAPES:
        key = ('three', '6000', density, str(feather))
        units = command_units(6000, 4000) + [['rotate90: cmd {"op":"rotate","degrees":90}', 'rotate90_undo: undo']]
        result.append(Case('issue98', f'repro: ag-psd three shapes 6000x4000 d{density} f{feather}',
                           three_shapes_file(inputs, density, feather), None, COMMANDS + ['rotate90'], 'repro',
                           units=units, prologue=['place: place one'],
                           info={'key': key, 'canvas': (6000, 4000), 'repro': 'commands'}))
    return result


# Inputs
# ======

def make_inputs(inputs, host, corpus, resizer, jobs):
    """The bases (each kind alone on each canvas, saved by `resizer`) and every density and
    feather of them; made once and kept, the variants made again when measure_feathers.py
    changes."""
    folder = os.path.join(inputs, 'matrix')
    stamp_path, stamp = clear_stale_inputs(folder, 'measure_feathers.py',
                                           lambda name: '-d' in name and name.endswith('.psd'))
    for kind, (source, layer, others) in KINDS.items():
        for canvas, w, h in CANVASES:
            base = base_file(inputs, kind, canvas)
            if os.path.exists(base):
                continue
            if resizer is None:
                raise SystemExit('the issue98 inputs need a build labelled 28da90f to make their bases (or '
                                 '--input-build)')
            log(f'making {os.path.basename(base)} with {resizer.label}')
            steps = [f'delete_{name}: cmd {{"op":"delete_layer","layerId":"{{{{{name}}}}}"}}' for name in others]
            if canvas != '200':
                steps.append(f'resize: cmd {{"op":"resize","width":{w},"height":{h}}}')
            steps += [f'place: place "{layer}"', f'write: write psd {base}']
            run = run_session(host, resizer, os.path.join(corpus, source), steps, 600)
            bad = [f'{label}: {run.steps[label][2]}' for label in run.order if run.steps[label][1] != 'ok']
            if bad or run.problem or not os.path.exists(base):
                if os.path.exists(base):
                    os.remove(base)
                raise SystemExit(f'making {base} failed: {bad} {run.problem or ""}')
    work = []
    for kind, (_, layer, _) in KINDS.items():
        for canvas, _, _ in CANVASES:
            for density in DENSITIES:
                for feather, value in FEATHERS:
                    target = matrix_file(inputs, kind, canvas, density, feather)
                    if not os.path.exists(target):
                        work.append((base_file(inputs, kind, canvas), target, layer, value, density))
    if work:
        log(f'giving {len(work)} inputs their vector-mask density and feather with psd-tools ({jobs} at a time)')

    def make(item):
        base, target, layer, value, density = item
        done = subprocess.run([PEER_PYTHON, os.path.join(HERE, 'measure_feathers.py'), base, target + '.part', layer,
                               repr(value), '--density', str(density)], capture_output=True, text=True)
        if done.returncode != 0:
            return f'{target}: {done.stderr.strip()[-300:]}'
        os.replace(target + '.part', target)
        return None

    with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
        failures = [f for f in pool.map(make, work) if f]
    if failures:
        raise SystemExit('measure_feathers.py failed:\n' + '\n'.join(failures))
    with open(stamp_path, 'w') as f:
        f.write(stamp)


# Figures
# =======

class Fig:
    """A step's figure over the runs: `value` seconds (the median of the runs where it was done,
    or, when it ran past the cap in any run, the longest it ran: `bound` then says "more than"),
    or None with `why`."""

    def __init__(self, value=None, bound=False, why='', low=None, high=None, runs=0):
        self.value, self.bound, self.why, self.low, self.high, self.runs = value, bound, why, low, high, runs

    def text(self, per=1, notes=None):
        if self.value is None:
            return f'fails {notes.mark(self.why)}' if notes and self.why.startswith('fail') else 'n/a'
        if self.bound:
            return f'> {self.value / per:.0f} s'
        return fmt_seconds(self.value / per)


def step_figure(runs, label):
    done, capped, why = [], [], ''
    for run in runs:
        if label in run.steps:
            seconds, status, text = run.steps[label][:3]
            if status == 'ok':
                done.append(seconds)
            elif status == 'timeout':
                capped.append(seconds)
            elif not why:
                why = f'{status}: {text}'
        elif run.problem and not why:
            why = run.problem
    if capped:
        return Fig(max(capped), True, runs=len(runs))
    if done:
        return Fig(statistics.median(done), low=min(done), high=max(done), runs=len(runs))
    return Fig(why=why or 'not run', runs=len(runs))


def memory_above_base_mib(runs):
    values = [(r.peak_kib - (r.base_kib or 4500)) / 1024 for r in runs if r.peak_kib]
    return statistics.median(values) if values else None


def place_of(runs):
    for run in runs:
        if 'place' in run.steps and run.steps['place'][1] == 'ok':
            x, y, size = run.steps['place'][2].split()
            w, h = size.split('x')
            return int(x), int(y), int(w), int(h)
    return None


def figures_of(runs):
    figs = {label: step_figure(runs, label) for label in COMMANDS + MOVES + ['rotate90']}
    if figs['off'].value is None and figs['back'].value is not None:
        figs['back'] = Fig(why='not measured: the move off was not made')
    if figs['drag'].value is not None:  # the drag's time a move
        d = figs['drag']
        figs['drag'] = Fig(d.value / DRAG_MOVES, d.bound, d.why, d.low and d.low / DRAG_MOVES,
                           d.high and d.high / DRAG_MOVES, d.runs)
    return figs, memory_above_base_mib(runs), place_of(runs)


def checks(figs, two, full, density, canvas, mem, mem_two, place, floor):
    """The failed checks of a figure set ({label: [check, ...]}), and the figures that could not
    be checked ({reason: [label, ...]})."""
    failed, unknown = {}, {}
    w, h = canvas

    def fail(label, what):
        failed.setdefault(label, []).append(what)

    def cannot(label, why):
        unknown.setdefault(why, []).append(label)

    for label in COMMANDS + MOVES + ['rotate90']:
        fig = figs.get(label)
        if fig is None:
            continue
        if fig.value is None:
            cannot(label, fig.why if fig.why.startswith(('fail', 'not measured')) else 'not measured')
            continue
        if fig.bound or fig.value >= 10:
            fail(label, '10 s')
        base = two.get(label) if two else None
        if base is not None and base.value is not None and not base.bound:
            limit = max(3 * base.value, 0.1)
            if label == 'back' and figs['open'].value is not None and not figs['open'].bound:
                limit = max(limit, 1.5 * figs['open'].value)
            if fig.bound or fig.value > limit:
                fail(label, '3x 2px')
        else:
            cannot(label, 'no figure of the 2 px file')
        if density < 255 and label in COMMANDS + ['rotate90']:
            ref = full.get(label) if full else None
            if ref is not None and ref.value is not None and not ref.bound:
                if fig.bound or (fig.value > 1.5 * ref.value and fig.value - ref.value > floor):
                    fail(label, '1.5x d255')
            else:
                cannot(label, 'no figure of the density 255 file')
    if mem is not None and mem_two is not None:
        if mem > mem_two + 4 * w * h * 4 / 2**20 + 16:
            fail('memory', 'memory')
    if place is not None:
        x, y, pw, ph = place
        if pw > 0 and ph > 0 and (x < 0 or y < 0 or x + pw > w or y + ph > h):
            fail('place', 'place')
    return failed, unknown


# Report
# ======

def report(cases, results, builds, args):
    print('## issue98\n')
    print(f'Checks against the same build\'s inputs: "3x 2px" (at most 3x the same file with a 2 px feather, or '
          f'0.1 s; the move back may take 1.5x the same file\'s open), "1.5x d255" (a density below 255 at most 1.5x '
          f'the same file at density 255; differences below {args.noise_floor * 1000:.0f} ms pass), "10 s" (a step '
          f'of 10 s or more, or stopped at the cap: {args.matrix_step_cap:.0f} s in the matrix, '
          f'{args.step_cap:.0f} s in the reproducers), "memory" (the peak above the host\'s '
          'start more than the 2 px file\'s, four canvases and 16 MiB), "place" (the layer\'s place after opening '
          'not within the canvas). Times in ms (the drag: a move of it), "> N s": stopped after N s; a cell '
          'marked * fails a check.\n')
    by_key = {}
    for case in cases:
        if 'key' in case.info:
            by_key.setdefault(('repro' in case.info,) + case.info['key'], case)
    matrix = [c for c in cases if 'repro' not in c.info]
    repro = [c for c in cases if 'repro' in c.info]
    summary = {}
    for build in builds:
        if matrix:
            summary[build.label] = report_matrix(matrix, results, build, by_key, args)
    if repro:
        report_repro(repro, results, builds, by_key, args)
    if summary:
        print('### Summary of the matrix\n')
        for build in builds:
            failing, total, counts, unknown = summary[build.label]
            kinds = ', '.join(f'{name} {count}' for name, count in sorted(counts.items(), key=lambda kv: -kv[1]))
            print(f'- {build.label}: {total - len(failing)} of {total} inputs pass every check'
                  + (f'; failures by check: {kinds}' if kinds else '') +
                  (f'; {unknown} figures could not be checked' if unknown else ''))
        print()
        first = builds[0]
        failing = summary[first.label][0]
        if failing:
            print(f'Inputs failing on {first.label}:\n')
            for name, failed in failing:
                print(f'- {name}: ' + '; '.join(f'{label} ({", ".join(what)})' for label, what in failed.items()))
            print()


def yardsticks(case, by_key, repro):
    kind, canvas, density, feather = case.info['key']
    two = by_key.get((repro, kind, canvas, density, '2')) or by_key.get((False, kind, canvas, density, '2'))
    full = by_key.get((repro, kind, canvas, 255, feather)) or by_key.get((False, kind, canvas, 255, feather))
    return two, full


def case_checks(case, results, build, by_key, args, repro=False):
    figs, mem, place = figures_of(results[case.name][build.label])
    two, full = yardsticks(case, by_key, repro)
    two_figs, mem_two, _ = figures_of(results[two.name][build.label]) if two and two.name in results else ({}, None, None)
    full_figs = figures_of(results[full.name][build.label])[0] if full and full.name in results else {}
    failed, unknown = checks({k: v for k, v in figs.items() if k in case.figures}, two_figs, full_figs,
                             case.info['key'][2], case.info['canvas'], mem, mem_two, place, args.noise_floor)
    return figs, mem, place, failed, unknown


def report_matrix(matrix, results, build, by_key, args):
    print(f'### {build.label}: the matrix\n')
    header = ['input', 'open', 'crop', 'resize', 'turn', 'drag step', 'off', 'back', 'peak MiB', 'place', 'checks']
    rows, failing, counts, unknown_count = [], [], {}, 0
    notes = Notes()
    for case in matrix:
        if case.name not in results:
            continue
        figs, mem, place, failed, unknown = case_checks(case, results, build, by_key, args)
        unknown_count += sum(len(labels) for labels in unknown.values())
        row = [case.name]
        for label in ['open', 'crop', 'resize', 'rotate', 'drag', 'off', 'back']:
            row.append(figs[label].text(notes=notes) + (' *' if label in failed else ''))
        row.append('-' if mem is None else f'{mem:.0f}' + (' *' if 'memory' in failed else ''))
        row.append('-' if place is None else f'{place[0]},{place[1]} {place[2]}x{place[3]}' +
                   (' *' if 'place' in failed else ''))
        verdict = 'pass' if not failed else 'FAIL: ' + ', '.join(sorted({w for what in failed.values() for w in what}))
        for why, labels in unknown.items():
            verdict += ' ' + notes.mark(f'not checked ({why}): ' + ', '.join(labels))
        row.append(verdict)
        rows.append(row)
        if failed:
            failing.append((case.name, failed))
            for what in {w for ws in failed.values() for w in ws}:
                counts[what] = counts.get(what, 0) + 1
    print_table(rows, header)
    notes.print()
    return failing, len(rows), counts, unknown_count


def report_repro(repro, results, builds, by_key, args):
    first, others = builds[0], builds[1:]
    print('### The reproducers\n')
    print(f'Medians (least-greatest) over {args.repro_repeats} runs a build, the builds in turns; a step past the cap '
          'is not run again in later runs of the same build.\n')
    header = ['case', 'step'] + [f'{b.label} ms' for b in builds] + [f'{first.label}/{b.label}' for b in others] + \
        [f'checks {b.label}' for b in builds]
    rows = []
    notes = Notes()
    for case in repro:
        if case.name not in results:
            continue
        per_build = {b.label: case_checks(case, results, b, by_key, args, repro=True) for b in builds}
        for i, label in enumerate(case.figures):
            row = [case.name.replace('repro: ', '') if i == 0 else '', label]
            for b in builds:
                fig = per_build[b.label][0][label]
                text = fig.text()
                if fig.value is not None and not fig.bound and fig.runs > 1 and fig.low is not None:
                    text += f' ({fmt_seconds(fig.low)}-{fmt_seconds(fig.high)})'
                if fig.value is None:
                    text = f'n/a {notes.mark(fig.why)}'
                row.append(text)
            for b in others:
                a, c = per_build[first.label][0][label], per_build[b.label][0][label]
                if a.value is None or c.value is None or c.value <= 0:
                    row.append('-')
                else:
                    prefix = '<' if c.bound and not a.bound else '>' if a.bound and not c.bound else ''
                    row.append('?' if a.bound and c.bound else f'{prefix}{a.value / c.value:.2f}x')
            for b in builds:
                failed = per_build[b.label][3]
                row.append(', '.join(failed[label]) if label in failed else 'pass')
            rows.append(row)
    print_table(rows, header)
    notes.print()


def yardstick_names(chosen, cases):
    """The names of the cases the chosen cases' checks compare them with."""
    by_key = {('repro' in c.info,) + c.info['key']: c for c in cases if 'key' in c.info}
    names = set()
    for case in chosen:
        if 'key' in case.info:
            for other in yardsticks(case, by_key, 'repro' in case.info):
                if other is not None:
                    names.add(other.name)
    return names
