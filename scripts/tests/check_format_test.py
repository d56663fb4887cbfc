#!/usr/bin/env python3
"""scripts/check_format over a small git tree with the project's
.clang-format: laid-out sources pass; a tracked source that drifts fails
with its first differing line, an untracked one and one a tool writes are
not read, and --fix lays the drifting file out so that the check passes,
pass after pass where clang-format takes more than one."""
import os
import shutil
import subprocess
import sys
import tempfile

SCRIPTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CHECKER = os.path.join(SCRIPTS, 'check_format')
STYLE = os.path.join(os.path.dirname(SCRIPTS), '.clang-format')

TREE = {
    'core/names.h': '#pragma once\n\nint CountNames(int First, int Last);\n',
    'core/names.cpp': '#include "core/names.h"\n\nint CountNames(int First, int Last)\n{\n    return Last - First;\n}\n',
}
DRIFTED = 'int CountNames(int First, int Last) {\n  return Last-First;\n}\n'

# A planted file: path, text, whether git tracks it, the arguments, the exit
# and the lines expected on standard output (a prefix of each).
CASES = [
    ('the tree as it is', None, None, True, [], 0, ['check_format: 2 files keep .clang-format']),
    ('a tracked file drifts', 'core/names.cpp', '#include "core/names.h"\n\n' + DRIFTED, True, [], 1,
     ['core/names.cpp:3: differs from .clang-format (']),
    ('a drifting file named alone', 'core/names.cpp', '#include "core/names.h"\n\n' + DRIFTED, True,
     ['core/names.cpp'], 1, ['core/names.cpp:3: differs from .clang-format (']),
    ('an untracked file drifts', 'core/scratch.cpp', DRIFTED, False, [], 0,
     ['check_format: 2 files keep .clang-format']),
    ('a file that xxd writes drifts', 'bench/host_ge_bench_front_end.inc', 'unsigned char x[] = {\n  0x47, 0x45};\n',
     True, [], 0, ['check_format: 2 files keep .clang-format']),
]


def git(root, *arguments):
    subprocess.run(['git', '-c', 'user.name=t', '-c', 'user.email=t@t', *arguments], cwd=root, check=True,
                   capture_output=True)


def make_tree(root, planted_path, planted_text, tracked):
    shutil.copy(STYLE, os.path.join(root, '.clang-format'))
    files = dict(TREE)
    if planted_path and tracked:
        files[planted_path] = planted_text
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), 'w', encoding='utf-8') as out:
            out.write(text)
    git(root, 'init', '-q')
    git(root, 'add', '.')
    if planted_path and not tracked:
        os.makedirs(os.path.dirname(os.path.join(root, planted_path)), exist_ok=True)
        with open(os.path.join(root, planted_path), 'w', encoding='utf-8') as out:
            out.write(planted_text)


def run(root, *arguments):
    return subprocess.run([sys.executable, CHECKER, '--root', root, *arguments], capture_output=True, text=True)


def main():
    failures = 0

    def report(name, good, done):
        nonlocal failures
        if good:
            print(f'ok: {name}')
        else:
            failures += 1
            print(f'FAIL: {name}: exit {done.returncode}\n{done.stdout}{done.stderr}')

    for name, path, text, tracked, arguments, code, expected in CASES:
        with tempfile.TemporaryDirectory(prefix='check-format-') as root:
            make_tree(root, path, text, tracked)
            done = run(root, *arguments)
        lines = done.stdout.splitlines()
        report(name, done.returncode == code and len(lines) == len(expected) and all(
            line.startswith(prefix) for line, prefix in zip(lines, expected)), done)
    # --fix lays the drifting file out as the style says, and the check passes.
    with tempfile.TemporaryDirectory(prefix='check-format-') as root:
        make_tree(root, 'core/names.cpp', '#include "core/names.h"\n\n' + DRIFTED, True)
        fixed = run(root, '--fix')
        with open(os.path.join(root, 'core/names.cpp'), encoding='utf-8') as laid_out:
            text = laid_out.read()
        again = run(root)
    report('--fix lays a drifting file out', fixed.returncode == 0 and text == TREE['core/names.cpp'] and
           again.returncode == 0, fixed)
    # A long macro list that clang-format breaks one item a pass: --fix
    # passes until it holds.
    listing = '\n'.join(['#define OPS(X)'.ljust(109) + '\\'] + [f'    X({n})'.ljust(109) + '\\' for n in 'PQ'] +
                        ['    ' + ' '.join(f'X(LongName{i})' for i in range(30))]) + '\n'
    with tempfile.TemporaryDirectory(prefix='check-format-') as root:
        make_tree(root, 'core/ops.h', listing, True)
        fixed = run(root, '--fix')
        again = run(root)
    report('--fix lays out a macro list over many passes', fixed.returncode == 0 and again.returncode == 0, again)
    print('PASS' if not failures else f'{failures} cases failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
