#!/usr/bin/env python3
"""scripts/check_layers over small trees of its own: a tree that keeps the
layering rule passes; each planted include that breaks it (upward in the
libraries, written "..." or <...>, into tests or tools from library code,
into an upper library's test support from a test, through a library not
named, a missing file, up a sub-folder order) fails with the line that names
it, what the includer may include and where the rule is written; so does
each planted drift of the document's table from the libraries' LIBS."""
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
    'docs/architecture.md': '# Architecture\n\n## The layers and what may include what\n\n'
                            '| library | folder | includes headers of |\n|---|---|---|\n'
                            '| `host` | `platform/host/` | nothing of the project |\n'
                            '| `core` | `core/` | `host` |\n'
                            '| `build_mp`, `build_sp` | `programs/` | `core` |\n'
                            '| `engine` | `engine/` | `core`, `host`, `build` |\n'
                            '| `psp` | `platform/psp/` | `engine`, `core`, `host` |\n'
                            '| `game` | `game/` | `engine`, `core` |\n'
                            '| the programs | `programs/program_main.cpp` | `psp`, `engine`, `core`, `host`, `build`; the '
                            'entry points of `game` it declares weak |\n\n'
                            '## Seams and hooks\n\n| `engine` | `psp` |\n',
}

# Where every library break's report points.
RULE = '; the rule: docs/architecture.md, "The layers and what may include what"'
SEAM = '; a call upward goes through a seam: "Seams and hooks" there'

def library_break(head, may, upward=True):
    """The report of a library's include that breaks the rule."""
    return f'{head}: {may}{RULE}' + (SEAM if upward else '')


ENGINE_MAY = 'engine may include its own code and the code of build, core, host'
GAME_MAY = 'game may include its own code and the code of core, engine'
ENGINE_TESTS_MAY = 'engine tests may include engine (tests too), tools/ and the code and test support of build, core, host'
PROGRAMS_MAY = ('programs may include its own files and the code of psp, engine, core, host, host_sdl, build, '
                'zuna')
TOOL_MAY = 'tools/fixture_maker may include every library, the programs\' main, tools/ and fuzz/support/'
SUBFOLDERS = ' (SUBFOLDER_ORDER in scripts/check_layers)' + RULE + SEAM
GAME_ROW = '| `game` | `game/` | `engine`, `core` |'

# A planted break: the file, the line put at its end (or a pair: a text of
# the file and what replaces it), and the report expected (None: the tree
# still keeps the rule). With --subfolders where the case says so.
CASES = [
    ('the tree as it is', None, None, None, []),
    ('a library includes an upper one', 'engine/world/level.h', '#include "game/game.h"',
     library_break('engine/world/level.h:3: engine includes game/game.h of game', ENGINE_MAY), []),
    ('a library includes an upper one by <...> (the root is an include folder)', 'engine/world/level.h',
     '#include <game/game.h>', library_break('engine/world/level.h:3: engine includes game/game.h of game', ENGINE_MAY),
     []),
    ('Core includes the engine', 'core/text/names.h', '#include "engine/render/canvas.h"',
     library_break('core/text/names.h:2: core includes engine/render/canvas.h of engine',
                   'core may include its own code and the code of host'), []),
    ('Core includes the engine by <...>, spaced', 'core/text/names.h', '  # include <engine/world/level.h>',
     library_break('core/text/names.h:2: core includes engine/world/level.h of engine',
                   'core may include its own code and the code of host'), []),
    ('the host, which includes nothing, includes Core by <...>', 'platform/host/host.h', '#include <core/core.h>',
     library_break('platform/host/host.h:1: host includes core/core.h of core', 'host may include its own code only'),
     []),
    ('system headers by <...>, one of a name a folder of the tree has', 'core/text/names.h',
     '#include <string>\n#include <sound/asound.h>\n#include <engine/gone.h>', None, []),
    ('Core includes the engine through a step out of its own folder', 'core/text/names.h',
     '#include "core/../engine/world/level.h"',
     library_break('core/text/names.h:2: core includes engine/world/level.h of engine',
                   'core may include its own code and the code of host'), []),
    ('Core includes the engine by <...> through ./ and ..', 'core/text/names.h',
     '#include <./core/text/../../engine/render/canvas.h>',
     library_break('core/text/names.h:2: core includes engine/render/canvas.h of engine',
                   'core may include its own code and the code of host'), []),
    ('Core includes the engine by a path beside it', 'core/text/names.h', '#include "../../engine/world/level.h"',
     library_break('core/text/names.h:2: core includes engine/world/level.h of engine',
                   'core may include its own code and the code of host'), []),
    ('a library includes one it does not name (only linked through another)', 'game/game.h',
     '#include "platform/host/host.h"',
     library_break('game/game.h:3: game includes platform/host/host.h of host', GAME_MAY), []),
    ('library code includes its own test support', 'engine/world/level.cpp',
     '#include "engine/world/tests/support/world_fixture.h"',
     library_break('engine/world/level.cpp:6: engine includes engine/world/tests/support/world_fixture.h of engine '
                   'test support', ENGINE_MAY), []),
    ('library code includes a tool', 'game/game.h', '#include "tools/fixture_maker/maker.h"',
     library_break('game/game.h:3: game includes tools/fixture_maker/maker.h of tools/fixture_maker', GAME_MAY,
                   upward=False), []),
    ('library code includes the end-to-end tests\' support', 'game/game.h', '#include <tests/support/disc.h>',
     library_break('game/game.h:3: game includes tests/support/disc.h of tests/support', GAME_MAY, upward=False),
     []),
    ('a test includes an upper library\'s test support', 'engine/world/tests/level_test.cpp',
     '#include "game/tests/support/game_fixture.h"',
     library_break('engine/world/tests/level_test.cpp:3: engine tests includes game/tests/support/game_fixture.h of '
                   'game test support', ENGINE_TESTS_MAY), []),
    ('a test includes a lower library\'s test that is no support', 'engine/world/tests/level_test.cpp',
     '#include "core/tests/names_helpers.h"',
     library_break('engine/world/tests/level_test.cpp:3: engine tests includes core/tests/names_helpers.h of core '
                   'tests', ENGINE_TESTS_MAY), []),
    ('a test includes the programs\' main', 'game/tests/game_test.cpp', '#include "programs/program_main.cpp"',
     library_break('game/tests/game_test.cpp:3: game tests includes programs/program_main.cpp of programs',
                   'game tests may include game (tests too), tools/ and the code and test support of core, engine'),
     []),
    ('the programs\' main includes a library it reaches by weak declarations', 'programs/program_main.cpp',
     '#include "game/game.h"',
     library_break('programs/program_main.cpp:3: programs includes game/game.h of game', PROGRAMS_MAY), []),
    ('the programs\' main includes a tool', 'programs/program_main.cpp', '#include "tools/fixture_maker/maker.h"',
     library_break('programs/program_main.cpp:3: programs includes tools/fixture_maker/maker.h of tools/fixture_maker',
                   PROGRAMS_MAY, upward=False), []),
    ('a tool includes a benchmark', 'tools/fixture_maker/maker.h', '#include "bench/game_bench.cpp"',
     library_break('tools/fixture_maker/maker.h:3: tools/fixture_maker includes bench/game_bench.cpp of bench',
                   TOOL_MAY, upward=False), []),
    ('an include of no file', 'game/game.h', '#include "game/gone.h"',
     'game/game.h:3: game includes game/gone.h of no file', []),
    # The sub-folder order of psp: base/ < render/ < save/ movie/ net/ < launcher/ < the client.
    ('a sub-folder includes an upper one', 'platform/psp/render/device.cpp', '#include "platform/psp/launcher/loop.h"',
     'platform/psp/render/device.cpp:2: psp [render/] includes platform/psp/launcher/loop.h of psp [launcher/]: '
     'psp [render/] may include psp [base/], psp [render/]' + SUBFOLDERS, []),
    ('a sub-folder includes an upper one by <...>', 'platform/psp/base/arena.h', '#include <platform/psp/psp_client.h>',
     'platform/psp/base/arena.h:2: psp [base/] includes platform/psp/psp_client.h of psp [psp_client.* psp.h]: '
     'psp [base/] may include psp [base/]' + SUBFOLDERS, []),
    ('the launcher includes the client above it', 'platform/psp/launcher/loop.h', '#include "platform/psp/psp_client.h"',
     'platform/psp/launcher/loop.h:2: psp [launcher/] includes platform/psp/psp_client.h of psp [psp_client.* psp.h]: '
     'psp [launcher/] may include psp [base/], psp [render/], psp [save/ movie/ net/], psp [launcher/]' + SUBFOLDERS,
     []),
    ('a sub-folder includes the one below it', 'platform/psp/launcher/loop.h',
     '#include "platform/psp/base/arena.h"', None, []),
    ('the client includes the launcher below it', 'platform/psp/psp_client.cpp',
     '#include "platform/psp/launcher/loop.h"', None, []),
    ('a file in no tier of its library\'s order', 'platform/psp/tools/dump.h', '',
     'platform/psp/tools/dump.h:1: psp has no place for this file in its sub-folder order: give it one in '
     'SUBFOLDER_ORDER in scripts/check_layers' + RULE, []),
    # The table of docs/architecture.md against the LIBS of the build.
    ('the table names a library its row\'s library does not include', 'docs/architecture.md',
     (GAME_ROW, '| `game` | `game/` | `engine`, `core`, `psp` |'),
     'docs/architecture.md:12: the row of game also names psp (the LIBS of game/CMakeLists.txt: core, engine)', []),
    ('the LIBS grow a library that the table leaves out', 'game/CMakeLists.txt', ('LIBS engine', 'LIBS psp engine'),
     'docs/architecture.md:12: the row of game leaves out psp (the LIBS of game/CMakeLists.txt: core, engine, psp)',
     []),
    ('the table both names one and leaves one out', 'docs/architecture.md',
     ('| `platform/psp/` | `engine`, `core`, `host` |', '| `platform/psp/` | `game`, `core`, `host` |'),
     'docs/architecture.md:11: the row of psp also names game and leaves out engine '
     '(the LIBS of platform/psp/CMakeLists.txt: core, engine, host)', []),
    ('the table has a row for a library the build does not make', 'docs/architecture.md',
     (GAME_ROW, GAME_ROW + '\n| `gone` | `gone/` | `core` |'),
     'docs/architecture.md:13: the table has a row for gone, a library the build does not make', []),
    ('the table leaves a library out', 'docs/architecture.md', (GAME_ROW + '\n', ''),
     'docs/architecture.md:3: the table has no row for game (game/CMakeLists.txt)', []),
    ('the table\'s programs row names a library their main does not include', 'docs/architecture.md',
     ('`host`, `build`; the', '`host`, `build`, `game`; the'),
     'docs/architecture.md:13: the row of programs also names game (PROGRAMS_INCLUDE in scripts/check_layers: '
     'build, core, engine, host, psp)', []),
    ('the table\'s rows in the seams section are not the layers\'', 'docs/architecture.md',
     ('| `engine` | `psp` |', '| `engine` | `psp` | `game` |'), None, []),
]


def make_tree(root, planted_file, planted):
    for path, text in list(TREE.items()) + ([(planted_file, '')] if planted_file and planted_file not in TREE else []):
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if path == planted_file and isinstance(planted, tuple):
            assert planted[0] in text, planted
            text = text.replace(planted[0], planted[1])
        elif path == planted_file:
            text += planted + '\n'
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
