"""Group issue99 of bench/measure_builds.py: what saves cost.

- The time of saving a 32-bit document of 24 megapixels unedited (agpsd/depth32-6000.psd, made
  by bench/measure_inputs.js with ag-psd), as PSD and as PSB; checked: within 1.3x of the build
  labelled 4b39d28.
- The peak memory of saving the six-density-shapes file (agpsd/repro1-6000.psd) unedited and
  after `rotate` 108 and `resize` 5805 x 7122, as PSD and as PSB, each save in a process of its
  own: the peak resident size while the save ran minus the resident size before it (the
  document's own memory, as the process holds it), beside the written file's size, one merged
  image (canvas w x h x 4 bytes) and the largest layer's planes (its w x h x 4 bytes in the
  snapshot); checked: the peak above the document no more than the three together.
"""
import os
import re
import statistics

from measure_sessions import Case, Notes, fmt_seconds, print_table

EDIT = ['rotate: cmd {"op":"rotate","degrees":108}', 'resize: cmd {"op":"resize","width":5805,"height":7122}']
TIME_REFERENCE = '4b39d28'
TIME_LIMIT = 1.3


def cases(inputs):
    agpsd = os.path.join(inputs, 'agpsd')
    result = [Case('issue99', '32-bit 6000x4000: save unedited', os.path.join(agpsd, 'depth32-6000.psd'),
                   ['write_psd: write psd', 'write_psb: write psb'], ['open', 'write_psd', 'write_psb'], 'save',
                   info={'kind': 'time'})]
    for edited in (False, True):
        for fmt in ('psd', 'psb'):
            name = f'repro1 6000x4000{": rotate 108, resize 5805x7122," if edited else ""} save {fmt.upper()}' + \
                ('' if edited else ' unedited')
            steps = (EDIT if edited else []) + ['sizes: sizes', f'save: write {fmt}']
            result.append(Case('issue99', name, os.path.join(agpsd, 'repro1-6000.psd'), steps,
                               (['rotate', 'resize'] if edited else []) + ['save'], 'save', info={'kind': 'memory'}))
    return result


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def save_memory(runs):
    """(save seconds, resident MiB before, peak above it MiB, file bytes, merged bytes, largest
    layer's bytes) as medians over the runs, None where no run gave it."""
    seconds, before, above, size, merged, layer = [], [], [], [], [], []
    for run in runs:
        if 'save' not in run.steps or run.steps['save'][1] != 'ok':
            continue
        fields = run.step('save')
        seconds.append(fields[0])
        if fields[4] is not None and fields[5] is not None and fields[5] >= 0:
            before.append(fields[4] / 1024)
            above.append((fields[5] - fields[4]) / 1024)
        m = re.match(r'(\d+) bytes', fields[2])
        if m:
            size.append(int(m.group(1)))
        if 'sizes' in run.steps:
            m = re.match(r'canvas (\d+)x(\d+) largest (\d+)x(\d+)', run.steps['sizes'][2])
            if m:
                w, h, lw, lh = map(int, m.groups())
                merged.append(w * h * 4)
                layer.append(lw * lh * 4)
    return [median_or_none(v) for v in (seconds, before, above, size, merged, layer)]


def why_not(runs, label):
    for run in runs:
        if label in run.steps and run.steps[label][1] != 'ok':
            return f'{run.steps[label][1]}: {run.steps[label][2]}'
        if run.problem:
            return run.problem
    return 'not run'


def report(cases, results, builds, args):
    print('## issue99\n')
    notes = Notes()
    timed = [c for c in cases if c.info.get('kind') == 'time' and c.name in results]
    reference = next((b for b in builds if b.label == TIME_REFERENCE), None)
    if timed:
        print(f'Saves of the 32-bit document (ms, median (least-greatest) of {args.save_repeats} runs); checked: '
              f'within {TIME_LIMIT}x of {TIME_REFERENCE}.\n')
        header = ['case', 'step'] + [f'{b.label} ms' for b in builds] + \
            [f'{b.label}/{TIME_REFERENCE}' for b in builds if reference and b is not reference] + ['check']
        rows = []
        for case in timed:
            for i, label in enumerate(case.figures):
                row = [case.name if i == 0 else '', label]
                medians = {}
                for b in builds:
                    runs = results[case.name][b.label]
                    times = [r.steps[label][0] for r in runs if label in r.steps and r.steps[label][1] == 'ok']
                    if times:
                        medians[b.label] = statistics.median(times)
                        row.append(f'{fmt_seconds(medians[b.label])} ({fmt_seconds(min(times))}-'
                                   f'{fmt_seconds(max(times))})')
                    else:
                        row.append(f'n/a {notes.mark(why_not(runs, label))}')
                verdicts = []
                for b in builds:
                    if not reference or b is reference:
                        continue
                    if b.label in medians and reference.label in medians:
                        r = medians[b.label] / medians[reference.label]
                        row.append(f'{r:.2f}x')
                        if label != 'open':
                            verdicts.append(f'{b.label} {"pass" if r <= TIME_LIMIT else "FAIL"}')
                    else:
                        row.append('-')
                row.append(', '.join(verdicts) if verdicts else '-')
                rows.append(row)
        print_table(rows, header)
    memory = [c for c in cases if c.info.get('kind') == 'memory' and c.name in results]
    if memory:
        print('Peak memory of saves (MiB; medians over the runs, each save in a process of its own): the resident '
              'size before the save (the document), the peak while it ran above that, and the bound: the written '
              'file + one merged image (w x h x 4) + the largest layer\'s planes (w x h x 4).\n')
        header = ['case', 'build', 'save ms', 'before', 'peak above', 'file', 'merged', 'layer', 'bound', 'check']
        rows = []
        for case in memory:
            for i, b in enumerate(builds):
                runs = results[case.name][b.label]
                seconds, before, above, size, merged, layer = save_memory(runs)
                if seconds is None:
                    rows.append([case.name if i == 0 else '', b.label, f'n/a {notes.mark(why_not(runs, "save"))}']
                                + [''] * 7)
                    continue
                bound = None
                if None not in (size, merged, layer):
                    bound = (size + merged + layer) / 2**20
                check = '-' if above is None or bound is None else ('pass' if above <= bound else 'FAIL')
                mib = lambda v: '-' if v is None else f'{v / 2**20:.0f}'
                rows.append([case.name if i == 0 else '', b.label, fmt_seconds(seconds),
                             '-' if before is None else f'{before:.0f}', '-' if above is None else f'{above:.0f}',
                             mib(size), mib(merged), mib(layer), '-' if bound is None else f'{bound:.0f}', check])
        print_table(rows, header)
    notes.print()
