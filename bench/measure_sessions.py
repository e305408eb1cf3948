"""What bench/measure_builds.py and its groups share: the builds, the sessions of the host
bench/editor_session_host.cpp run against them, the cases, and the tables the figures go in."""
import hashlib
import os
import re
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LIBRARY = 'libdazo-editor-native.so'
DEFAULT_CORPUS = '/work/shared/corpus'
DEFAULT_AGPSD = '/tmp/agpsd/node_modules/ag-psd'
PEER_PYTHON = '/usr/bin/python3'  # the interpreter psd-tools is installed for


# Builds
# ======

class Build:
    def __init__(self, argument):
        label, _, folder = argument.rpartition('=')
        self.dir = os.path.abspath(folder)
        self.library = find_library(self.dir)
        self.label = label or os.path.basename(os.path.dirname(self.dir.rstrip('/'))) or self.dir
        stat = os.stat(self.library)
        self.stamp = f'{os.path.realpath(self.library)} {stat.st_size} {stat.st_mtime_ns}'
        # The commit of the source tree the build folder sits in, when it is a git checkout.
        source = os.path.dirname(self.dir) if os.path.isdir(self.dir) else os.path.dirname(os.path.dirname(self.dir))
        described = subprocess.run(['git', '-C', source, 'log', '-1', '--format=%h'], capture_output=True, text=True)
        self.commit = described.stdout.strip() if described.returncode == 0 else ''


def find_library(folder):
    if os.path.isfile(folder):
        return folder
    preferred = os.path.join(folder, 'engine', LIBRARY)
    if os.path.exists(preferred):
        return preferred
    for root, _, files in os.walk(folder):
        if LIBRARY in files:
            return os.path.join(root, LIBRARY)
    sys.exit(f'no {LIBRARY} in {folder}')


def find_host(builds, explicit):
    candidates = [explicit] if explicit else [
        os.path.join(HERE, '..', 'build', 'bench', 'dazo-editor-session')] + [
        os.path.join(b.dir, 'bench', 'dazo-editor-session') for b in builds]
    for path in candidates:
        if path and os.access(path, os.X_OK):
            return os.path.abspath(path)
    sys.exit('no dazo-editor-session host found; build bench/ (cmake -DDAZO_BUILD_BENCH=ON) or pass --host')


# Sessions
# ========

class Run:
    """One session of the host (one process, or several when a step ran past its cap and the
    session went on in a fresh process): each step's (seconds, status, text, peak KiB, resident
    KiB before it, its own peak KiB, its CPU seconds) by label, and the process's figures."""

    def __init__(self):
        self.steps = {}
        self.order = []
        self.peak_kib = None
        self.base_kib = None  # the host's resident size before it read the file
        self.cpu = None  # user and system seconds of the host process(es), from the kernel
        self.problem = None  # a timeout, a crash or a host that would not start

    def step(self, label):
        """The step's fields, padded for runs of hosts that gave fewer."""
        fields = list(self.steps[label])
        return fields + [None] * (7 - len(fields))


def step_labels(steps):
    """The labels the host gives the steps after the open, as run_session keys them."""
    labels, seen = [], set()
    for index, step in enumerate(steps, 1):
        word = step.strip().split(' ')[0]
        label = word[:-1] if len(word) > 1 and word.endswith(':') and '{' not in word else word
        if label in seen:
            label = f'{label}#{index}'
        seen.add(label)
        labels.append(label)
    return labels


def run_session(host, build, input_path, steps, timeout, env=None, prefix=None, step_cap=None):
    """Runs the host on the file with the steps. `env` adds to the environment (a value None
    removes the variable), `prefix` goes before the command (taskset), a step running past
    `step_cap` seconds stops the process (the step then has status 'timeout' and the seconds it
    had run), as does the whole past `timeout`."""
    run = Run()
    command = list(prefix or []) + [host, build.library, input_path] + steps
    environment = dict(os.environ)
    for key, value in (env or {}).items():
        if value is None:
            environment.pop(key, None)
        else:
            environment[key] = value
    start = time.monotonic()
    lines, errors = [], []
    last = [start]

    def read_lines():
        for raw in process.stdout:
            last[0] = time.monotonic()
            lines.append(raw)

    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=environment)
    readers = [threading.Thread(target=read_lines), threading.Thread(target=lambda: errors.append(process.stderr.read()))]
    for reader in readers:
        reader.start()
    stopped = None
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            break
        now = time.monotonic()
        if now - start > timeout:
            stopped = ('whole', now - start)
        elif step_cap and now - last[0] > step_cap and len(lines) > 0:
            stopped = ('step', now - last[0])
        elif step_cap and now - start > step_cap and not lines:
            stopped = ('step', now - start)
        if stopped:
            process.kill()
            pid, status, usage = os.wait4(process.pid, 0)
            break
        time.sleep(0.02)
    process.returncode = os.waitstatus_to_exitcode(status)
    for reader in readers:
        reader.join()
    run.cpu = usage.ru_utime + usage.ru_stime
    err = b''.join(errors)
    for line in b''.join(lines).decode('utf-8', 'replace').splitlines():
        fields = line.split('\t')
        if fields[0] == 'step' and len(fields) >= 6:
            label = fields[2]
            if label in run.steps:  # a repeated unlabelled step: the kind of step and its index
                label = f'{label}#{fields[1]}'
            extra = [int(fields[7]), int(fields[8]), float(fields[9])] if len(fields) >= 10 else []
            run.steps[label] = tuple([float(fields[3]), fields[5], fields[6] if len(fields) > 6 else '',
                                      int(fields[4])] + extra)
            run.order.append(label)
        elif fields[0] == 'end' and len(fields) >= 3:
            run.base_kib = int(fields[1])
            run.peak_kib = int(fields[2])
    if stopped:
        # The step that was running: the next one after the last reported.
        labels = ['open'] + step_labels(steps)
        running = labels[len(run.order)] if len(run.order) < len(labels) else None
        if stopped[0] == 'step' and running:
            run.steps[running] = (stopped[1], 'timeout', f'stopped after {stopped[1]:.0f} s', None)
            run.order.append(running)
            run.problem = f'step "{running}" stopped after {stopped[1]:.0f} s'
        else:
            run.problem = f'stopped after {timeout:.0f} s' + (f' in step "{running}"' if running else '')
    elif process.returncode != 0:
        code = process.returncode
        reason = f'signal {-code}' if code < 0 else f'exit status {code}'
        run.problem = f'the host ended with {reason}: {err.decode("utf-8", "replace").strip()[:200]}'
    if run.peak_kib is None and run.steps:
        run.peak_kib = max((s[3] for s in run.steps.values() if s[3] is not None), default=None)
    return run


def run_units(host, build, input_path, prologue, units, step_cap, budget, env=None, prefix=None, skip=()):
    """A session of units (lists of steps) after the prologue's steps; a unit with a step that
    runs past `step_cap` is cut there (that step 'timeout', the unit's later steps 'not run'),
    and the session goes on in a fresh process (the open and the prologue again) with the units
    after it, until `budget` seconds are spent, after which the units left are 'not run'. Units
    whose index is in `skip` are not run (a step of them ran past the cap before)."""
    merged = Run()
    merged.cpu = 0.0
    todo = [i for i in range(len(units)) if i not in skip]
    for i in skip:
        for label in step_labels(units[i]):
            merged.steps[label] = (None, 'not run', 'a step of it ran past the cap in an earlier run', None)
    spent = 0.0
    first = True
    timed_out = set()
    while first or todo:
        steps = list(prologue) + [step for i in todo for step in units[i]]
        started = time.monotonic()
        run = run_session(host, build, input_path, steps, max(1.0, budget - spent), env, prefix, step_cap)
        spent += time.monotonic() - started
        merged.cpu += run.cpu or 0
        for label in run.order:
            if first or label not in ('open',) + tuple(step_labels(prologue)):
                merged.steps.setdefault(label, run.steps[label])
                if label not in merged.order:
                    merged.order.append(label)
        if run.peak_kib is not None:
            merged.peak_kib = max(merged.peak_kib or 0, run.peak_kib)
        if run.base_kib is not None:
            merged.base_kib = run.base_kib if merged.base_kib is None else min(merged.base_kib, run.base_kib)
        first = False
        # Which units finished: those whose steps were all reported.
        stuck = None
        for i in todo:
            labels = step_labels(units[i])
            if any(label in run.steps and run.steps[label][1] == 'timeout' for label in labels):
                stuck = i
                break
        if 'open' in run.steps and run.steps['open'][1] == 'timeout' or ('open' not in run.steps and run.problem):
            merged.problem = run.problem or 'the open did not finish'
            for i in todo:
                for label in step_labels(units[i]):
                    merged.steps.setdefault(label, (None, 'not run', 'the open did not finish', None))
            break
        if stuck is None:
            if run.problem:
                merged.problem = run.problem
                for i in todo:
                    for label in step_labels(units[i]):
                        merged.steps.setdefault(label, (None, 'not run', run.problem, None))
            break
        timed_out.add(stuck)
        after = False
        for label in step_labels(units[stuck]):
            if label in run.steps and run.steps[label][1] == 'timeout':
                after = True
                merged.steps[label] = run.steps[label]
            elif after:
                merged.steps[label] = (None, 'not run', 'an earlier step of its unit ran past the cap', None)
        todo = todo[todo.index(stuck) + 1:]
        if spent >= budget:
            for i in todo:
                for label in step_labels(units[i]):
                    merged.steps.setdefault(label, (None, 'not run', f'the session\'s budget of {budget:.0f} s '
                                                    'was spent', None))
            break
    merged.timed_out_units = timed_out
    return merged


# Cases
# =====

class Case:
    """An input (a path, or a function of the build giving one, or None with a reason), the
    host's steps, the labels of the steps whose times are figures ('open' is the open).

    A case of units runs its steps as run_units does (`prologue` after the open, then each unit
    a list of labelled steps; a step is stopped past `step_cap` seconds and the session goes on
    in a fresh process). `env` adds to the host's environment (None removes a variable),
    `prefix` goes before the host's command line; `info` holds what a group's report needs."""

    def __init__(self, group, name, input_path, steps, figures, weight='fast', yardstick=None, units=None,
                 prologue=(), env=None, prefix=None, info=None):
        self.group, self.name, self.input, self.figures = group, name, input_path, figures
        self.units, self.prologue = units, list(prologue)
        self.steps = self.prologue + [step for unit in units for step in unit] if units is not None else steps
        self.weight = weight  # which --*-repeats option gives its repeats ('fast', 'slow', 'corpus', ...)
        self.yardstick = yardstick  # a case whose same figures each figure is also compared with
        self.env, self.prefix, self.info = env, prefix, info or {}

    def input_for(self, build):
        return self.input(build) if callable(self.input) else self.input


# Inputs and tables
# =================

def safe(text):
    return re.sub(r'[^A-Za-z0-9._-]+', '_', text)


def log(text):
    print(text, file=sys.stderr, flush=True)


def generator_stamp(*names):
    """A digest of the generator scripts: inputs they made are made again when they change."""
    digest = hashlib.sha256()
    for name in names:
        with open(os.path.join(HERE, name), 'rb') as f:
            digest.update(f.read())
    return digest.hexdigest()


def clear_stale_inputs(folder, generator, is_made_by_it):
    """Makes `folder` and removes the files `is_made_by_it` names there when `generator` changed
    since they were made; returns the path of the folder's stamp and the stamp to write there
    once they are made again."""
    os.makedirs(folder, exist_ok=True)
    stamp_path = os.path.join(folder, 'inputs.stamp')
    stamp = generator_stamp(generator)
    if not os.path.exists(stamp_path) or open(stamp_path).read() != stamp:
        for name in os.listdir(folder):
            if is_made_by_it(name):
                os.remove(os.path.join(folder, name))
    return stamp_path, stamp


def fmt_seconds(s):
    ms = s * 1000
    if ms >= 100:
        return f'{ms:.0f}'
    if ms >= 10:
        return f'{ms:.1f}'
    if ms >= 1:
        return f'{ms:.2f}'
    return f'{ms:.3f}'


class Notes:
    """Footnotes of a table: each distinct text once, numbered."""

    def __init__(self):
        self.texts = []

    def mark(self, text):
        if text not in self.texts:
            self.texts.append(text)
        return f'[{self.texts.index(text) + 1}]'

    def print(self):
        for i, text in enumerate(self.texts, 1):
            print(f'[{i}] {text}')
        if self.texts:
            print()


def print_table(rows, header):
    print('| ' + ' | '.join(header) + ' |')
    print('|' + '|'.join('---' for _ in header) + '|')
    for row in rows:
        print('| ' + ' | '.join(row) + ' |')
    print()
