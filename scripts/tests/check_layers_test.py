#!/usr/bin/env python3
"""scripts/check_layers over small trees of its own: a tree that keeps the
layering rule passes; each planted include that breaks it (upward in the
libraries, into tests or tools from library code, into an upper library's
test support from a test, through a library not named, a missing file, up a
sub-folder order) fails with the line that names it."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'check_layers')

# host < core < engine (world, render; a build variant library) < game; psp
# over the engine with a sub-folder order; a tool, the end-to-end tests and a
# benchmark on top.
TREE = {
    'platform/host/CMakeLists.txt': 'halvorn_add_subsystem(host BASE DIRS . LIBS Threads::Threads)\n',
    'platform/host/host.h': '',
    'core/CMakeLists.txt': 'halvorn_add_subsystem(core BASE\n  DIRS . text LIBS host ZLIB::ZLIB)\n',
    'core/core.h': '#include "platform/host/host.h"\n',
    'core/text/names.h': '#include "core/core.h"\n',
    'core/tests/support/core_fixture.h': '#include "core/core.h"\n',
    'core/tests/names_helpers.h': '#include "core/text/names.h"\n',
    'core/tests/names_test.cpp': '#include "core/tests/names_helpers.h"\n#include "platform/host/host.h"\n',
    'programs/CMakeLists.txt': 'set(HALVORN_PROGRAM_SOURCES ${Halvorn_SOURCE_DIR}/programs/program_main.cpp)\n',
    'programs/build_variant.cpp': '#include "core/core.h"\n',
    'programs/program_main.cpp': '#include "engine/world/level.h"\n#include "programs/program_entry.h"\n',
    'programs/program_entry.h': '#include "platform/host/host.h"\n',
    'programs/tests/entry_test.cpp': '#include "programs/program_entry.h"\n'
                                     '#include "core/tests/support/core_fixture.h"\n'
                                     '#include "tools/fixture_maker/maker.h"\n',
    'engine/CMakeLists.txt': '# The engine.\nset(ENGINE_DIRS world render)\n'
                             'halvorn_add_subsystem(engine BUILD_VARIANT DIRS ${ENGINE_DIRS} LIBS core host\n'
                             '  TEST_LIBS core_test_support)\n',
    'engine/world/level.h': '#include "core/text/names.h"\n#include "platform/host/host.h"\n',
    'engine/world/level.cpp': '#include "engine/world/level.h"\n// #include "game/game.h"\n'
                              '/* #include "game/game.h"\n#include "game/game.h" */\n#include "engine/render/canvas.h"\n',
    'engine/render/canvas.h': '',
    'engine/world/tests/support/world_fixture.h': '#include "engine/world/level.h"\n'
                                                  '#include "core/tests/support/core_fixture.h"\n',
    'engine/world/tests/level_test.cpp': '#include "engine/world/tests/support/world_fixture.h"\n'
                                         '#include "tools/fixture_maker/maker.h"\n',
    'game/CMakeLists.txt': 'halvorn_add_subsystem(game DIRS . LIBS engine core)\n',
    'game/game.h': '#include "engine/world/level.h"\n#include "core/core.h"\n',
    'game/tests/support/game_fixture.h': '#include "game/game.h"\n',
    'game/tests/game_test.cpp': '#include "game/tests/support/game_fixture.h"\n'
                                '#include "engine/world/tests/support/world_fixture.h"\n',
    'platform/psp/CMakeLists.txt': 'halvorn_add_subsystem(psp DIRS . base render launcher LIBS engine core host)\n',
    'platform/psp/base/arena.h': '#include "core/core.h"\n',
    'platform/psp/render/device.cpp': '#include "platform/psp/base/arena.h"\n',
    'platform/psp/psp_client.cpp': '#include "platform/psp/render/device.h"\n',
    'platform/psp/render/device.h': '',
    'platform/psp/launcher/loop.h': '#include "platform/psp/render/device.h"\n',
    'platform/psp/psp_client.h': '',
    'tools/fixture_maker/maker.h': '#include "game/game.h"\n#include "engine/world/tests/support/world_fixture.h"\n',
    'tests/support/disc.h': '#include "programs/program_main.cpp"\n',
    'tests/disc_test.cpp': '#include "tests/support/disc.h"\n#include "engine/world/tests/level_test.cpp"\n',
    'bench/game_bench.cpp': '#include "game/tests/support/game_fixture.h"\n#include "tests/support/disc.h"\n',
}

# A planted include: the file, the line put at its end, and the report
# expected (None: the tree still keeps the rule). With --subfolders where the
# case says so.
CASES = [
    ('the tree as it is', None, None, None, []),
    ('a library includes an upper one', 'engine/world/level.h', '#include "game/game.h"',
     'engine/world/level.h:3: engine includes game/game.h of game', []),
    ('Core includes the engine', 'core/text/names.h', '#include "engine/render/canvas.h"',
     'core/text/names.h:2: core includes engine/render/canvas.h of engine', []),
    ('a library includes one it does not name (only linked through another)', 'game/game.h',
     '#include "platform/host/host.h"', 'game/game.h:3: game includes platform/host/host.h of host', []),
    ('library code includes its own test support', 'engine/world/level.cpp',
     '#include "engine/world/tests/support/world_fixture.h"',
     'engine/world/level.cpp:6: engine includes engine/world/tests/support/world_fixture.h of engine test support',
     []),
    ('library code includes a tool', 'game/game.h', '#include "tools/fixture_maker/maker.h"',
     'game/game.h:3: game includes tools/fixture_maker/maker.h of tools/fixture_maker', []),
    ('library code includes the end-to-end tests\' support', 'game/game.h', '#include "tests/support/disc.h"',
     'game/game.h:3: game includes tests/support/disc.h of tests/support', []),
    ('a test includes an upper library\'s test support', 'engine/world/tests/level_test.cpp',
     '#include "game/tests/support/game_fixture.h"',
     'engine/world/tests/level_test.cpp:3: engine tests includes game/tests/support/game_fixture.h of game test '
     'support', []),
    ('a test includes a lower library\'s test that is no support', 'engine/world/tests/level_test.cpp',
     '#include "core/tests/names_helpers.h"',
     'engine/world/tests/level_test.cpp:3: engine tests includes core/tests/names_helpers.h of core tests', []),
    ('a test includes the programs\' main', 'game/tests/game_test.cpp', '#include "programs/program_main.cpp"',
     'game/tests/game_test.cpp:3: game tests includes programs/program_main.cpp of programs', []),
    ('the programs\' main includes a library it reaches by weak declarations', 'programs/program_main.cpp',
     '#include "game/game.h"', 'programs/program_main.cpp:3: programs includes game/game.h of game', []),
    ('the programs\' main includes a tool', 'programs/program_main.cpp', '#include "tools/fixture_maker/maker.h"',
     'programs/program_main.cpp:3: programs includes tools/fixture_maker/maker.h of tools/fixture_maker', []),
    ('a tool includes a benchmark', 'tools/fixture_maker/maker.h', '#include "bench/game_bench.cpp"',
     'tools/fixture_maker/maker.h:3: tools/fixture_maker includes bench/game_bench.cpp of bench', []),
    ('an include of no file', 'game/game.h', '#include "game/gone.h"',
     'game/game.h:3: game includes game/gone.h of no file', []),
    # The sub-folder order of psp: base/ < render/ < save/ movie/ net/ < launcher/ < the client.
    ('a sub-folder includes an upper one', 'platform/psp/render/device.cpp', '#include "platform/psp/launcher/loop.h"',
     'platform/psp/render/device.cpp:2: psp [render/] includes platform/psp/launcher/loop.h of psp [launcher/]', []),
    ('the launcher includes the client above it', 'platform/psp/launcher/loop.h', '#include "platform/psp/psp_client.h"',
     'platform/psp/launcher/loop.h:2: psp [launcher/] includes platform/psp/psp_client.h of psp [psp_client.* psp.h]',
     []),
    ('a sub-folder includes the one below it', 'platform/psp/launcher/loop.h',
     '#include "platform/psp/base/arena.h"', None, []),
    ('the client includes the launcher below it', 'platform/psp/psp_client.cpp',
     '#include "platform/psp/launcher/loop.h"', None, []),
]


def make_tree(root, planted_file, planted_line):
    for path, text in TREE.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if path == planted_file:
            text += planted_line + '\n'
        with open(full, 'w', encoding='utf-8') as out:
            out.write(text)


def main():
    failures = 0
    for name, planted_file, planted_line, expected, options in CASES:
        with tempfile.TemporaryDirectory(prefix='check-layers-') as root:
            make_tree(root, planted_file, planted_line)
            run = subprocess.run([sys.executable, CHECKER, '--root', root] + options, capture_output=True, text=True)
        lines = run.stdout.splitlines()
        if expected is None:
            good = run.returncode == 0 and len(lines) == 1 and 'keep the layering rule' in lines[0]
        else:
            good = run.returncode == 1 and lines == [expected]
        if not good:
            failures += 1
            print(f'FAIL: {name}: exit {run.returncode}, expected {"0" if expected is None else "1 and " + expected}')
            print(run.stdout + run.stderr)
        else:
            print(f'ok: {name}')
    # Only the files named are checked.
    with tempfile.TemporaryDirectory(prefix='check-layers-') as root:
        make_tree(root, 'engine/world/level.h', '#include "game/game.h"')
        named = subprocess.run([sys.executable, CHECKER, '--root', root, 'engine/world/level.cpp'],
                               capture_output=True, text=True)
        if named.returncode != 0:
            failures += 1
            print('FAIL: a file named alone is checked alone\n' + named.stdout)
    print('PASS' if not failures else f'{failures} cases failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
