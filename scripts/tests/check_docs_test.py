#!/usr/bin/env python3
"""scripts/check_docs over a small tree of its own: the tree whose documents
name only what is there passes; each planted break (a name of the code
renamed or left only in a comment, a member moved off its class, a test or
fuzz target gone, a prefix no name carries, a path, a link, an anchor or a
HALVORN_ name that is not there) fails with the line that names it."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'check_docs')

GUIDE = '''# Guide

## The travel

The next map comes from `ReadTravelOptions()` (`core/travel.cpp`), which
`UTravel::Tick` calls each frame; `host::ge::RunList` runs the lists and
`Viewport->Present()` shows them. `GTravelCount` counts the travels,
`kTravelFlags` holds their flags, `TRAVEL_DECLARE(Name)` declares one and
`TArray<T>` holds them. `UTravel` is the travel's object.

The tests: `core_travel` and `engine_tests_sp` (`ReadTravelTest` in
`core/tests/travel_test.cpp`); the fuzz target `url` (`fuzz/url_fuzz.cpp`).
The natives answer an `NR_` code; `execHighNative15` is pasted and the
slots without a name are `SlotN`. `HALVORN_FRAMES` and its `_PNG` twin.
Not names: `Core.u`, `-usecrc`, `menus_<name>_page`, `Write...Seeds`.
See [the travel](#the-travel) and [the README](../README.md#start).

| prefix | what carries it |
|---|---|
| `U`, `GTravel` | objects, the travel's globals |

```
NotChecked `InAFence` ReadTravelOptions2()
```
'''

TREE = {
    'README.md': '# Start\n\nRead [the guide](docs/guide.md#the-travel).\n',
    'docs/guide.md': GUIDE,
    'core/travel.cpp': '''#include "core/travel.h"
namespace host::ge
{
void RunList();
}
int GTravelCount;
static const int kTravelFlags = 1;
#define TRAVEL_DECLARE(Name) int Name
#define NATIVE(N) void execHighNative##N();
enum { NR_Done };
template <class T> struct TArray {};
struct FViewport { void Present(); } *Viewport;
struct UTravel { void Tick(); };
void UTravel::Tick() { ReadTravelOptions(); }
// The slots: Slot0 to Slot9.
void Slot0();
int ReadTravelOptions() { return getenv("HALVORN_FRAMES") || getenv("HALVORN_FRAMES_PNG"); }
''',
    'core/travel.h': 'struct FClock { void Tick(); };\n',
    'core/tests/travel_test.cpp': 'TEST(ReadTravelTest, Reads) {}\n',
    'fuzz/url_fuzz.cpp': '',
    'engine/CMakeLists.txt': 'halvorn_add_subsystem(engine DIRS .)\n',
}

GUIDE_PATH = 'docs/guide.md'

# A planted break: the file, a text of it and what replaces it (a list of
# such pairs; None takes the file away), and the reports expected (none: the
# tree still passes).
CASES = [
    ('the tree as it is', None, [], []),
    ('a function renamed', 'core/travel.cpp', ('ReadTravelOptions', 'ReadTravelSettings'),
     ['docs/guide.md:5: `ReadTravelOptions()` is named nowhere in the code']),
    ('a function left only in comments', 'core/travel.cpp',
     [('void UTravel::Tick() { ReadTravelOptions(); }\n', '// ReadTravelOptions\n/* ReadTravelOptions */\n'
                                                         '// "ReadTravelOptions"\n'),
      ('int ReadTravelOptions()', 'int ReadTravel()')],
     ['docs/guide.md:5: `ReadTravelOptions()` is named nowhere in the code']),
    ('a name only in a string of the code (a script\'s or a native\'s name)', 'core/travel.cpp',
     [('void UTravel::Tick() { ReadTravelOptions(); }\n', ''),
      ('int ReadTravelOptions()', 'auto s = "ReadTravelOptions";\nint ReadTravel()')], []),
    ('a member moved off its class', 'core/travel.cpp',
     ('void Tick(); };\nvoid UTravel::Tick() {', 'void Step(); };\nvoid UTravel::Step() {'),
     ['docs/guide.md:6: `UTravel::Tick`: no file of the code names UTravel and Tick together']),
    ('a namespace renamed', 'core/travel.cpp', ('namespace host::ge', 'namespace host::gpu'),
     ['docs/guide.md:6: `host::ge::RunList`: no file of the code names host and ge and RunList together']),
    ('a member renamed', 'core/travel.cpp', ('Present', 'Show'),
     ['docs/guide.md:7: `Viewport->Present()`: no file of the code names Viewport and Present together']),
    ('a global renamed', 'core/travel.cpp', ('int GTravelCount', 'int GTravels'),
     ['docs/guide.md:7: `GTravelCount` is named nowhere in the code']),
    ('a file-local constant renamed', 'core/travel.cpp', ('kTravelFlags', 'kFlags'),
     ['docs/guide.md:8: `kTravelFlags` is named nowhere in the code']),
    ('a macro renamed', 'core/travel.cpp', ('TRAVEL_DECLARE', 'DECLARE_TRAVEL'),
     ['docs/guide.md:8: `TRAVEL_DECLARE(Name)` is named nowhere in the code']),
    ('a class renamed (the prefix table names the name as a prefix too)', 'core/travel.cpp', ('UTravel', 'UJourney'),
     ['docs/guide.md:6: `UTravel::Tick`: no file of the code names UTravel and Tick together',
      'docs/guide.md:9: `UTravel` is named nowhere in the code']),
    ('a test\'s file renamed', 'core/tests/travel_test.cpp', None,
     ['docs/guide.md:11: `core_travel` is named nowhere in the code',
      'docs/guide.md:11: `ReadTravelTest` is named nowhere in the code',
      'docs/guide.md:12: `core/tests/travel_test.cpp` is not in the tree']),
    ('a fuzz target renamed', 'fuzz/url_fuzz.cpp', None,
     ['docs/guide.md:12: `url` is named nowhere in the code',
      'docs/guide.md:12: `fuzz/url_fuzz.cpp` is not in the tree']),
    ('a prefix no name carries', 'core/travel.cpp', ('NR_Done', 'NativeDone'),
     ['docs/guide.md:13: `NR_` is named nowhere in the code']),
    ('a pasted name\'s macro gone', 'core/travel.cpp', ('execHighNative##N', 'execHigh##N'),
     ['docs/guide.md:13: `execHighNative15` is named nowhere in the code']),
    ('numbered names gone', 'core/travel.cpp', ('void Slot0();', ''),
     ['docs/guide.md:14: `SlotN` is named nowhere in the code']),
    ('a suffix no name ends in', 'core/travel.cpp', ('HALVORN_FRAMES_PNG', 'HALVORN_FRAMES_JPG'),
     ['docs/guide.md:14: `_PNG` is named nowhere in the code']),
    ('a name that only starts a name, off the prefix table', GUIDE_PATH, ('`kTravelFlags`', '`kTravel`'),
     ['docs/guide.md:8: `kTravel` is named nowhere in the code']),
    ('a prefix in the prefix table that starts no name', GUIDE_PATH, ('`GTravel`', '`GJourney`'),
     ['docs/guide.md:20: `GJourney` is named nowhere in the code']),
    ('a name cited beside a file that does not name it', GUIDE_PATH,
     ('`ReadTravelOptions()` (`core/travel.cpp`)', '`ReadTravelOptions()` (`core/travel.h`)'),
     ['docs/guide.md:5: `ReadTravelOptions()` is cited beside `core/travel.h`, which does not name it: cite the file '
      'that does']),
    ('a member cited beside a file that names only its member\'s name', GUIDE_PATH,
     ('`UTravel::Tick` calls', '`UTravel::Tick` (`core/travel.h`) calls'),
     ['docs/guide.md:6: `UTravel::Tick` is cited beside `core/travel.h`, which does not name it: cite the file '
      'that does']),
    ('a path that is not there', GUIDE_PATH, ('`core/travel.cpp`', '`core/journey.cpp`'),
     ['docs/guide.md:5: `core/journey.cpp` is not in the tree']),
    ('a HALVORN_ name the code does not read', 'core/travel.cpp', ('getenv("HALVORN_FRAMES")', '0'),
     ['docs/guide.md:14: HALVORN_FRAMES is named nowhere in the code']),
    ('an anchor the document does not have', GUIDE_PATH, ('## The travel', '## The journey'),
     ['README.md:3: docs/guide.md has no heading #the-travel',
      'docs/guide.md:16: docs/guide.md has no heading #the-travel']),
    ('a link to a heading of another document that is gone', 'README.md', ('# Start', '# Begin'),
     ['docs/guide.md:16: README.md has no heading #start']),
    ('a link\'s target that is gone', 'README.md', ('docs/guide.md#', 'docs/journey.md#'),
     ['README.md:3: the link\'s target docs/journey.md#the-travel does not exist']),
]


def make_tree(root, planted_file, planted):
    for path, text in TREE.items():
        if path == planted_file and planted is None:
            continue  # the planted break takes the file away
        for old, new in (planted if isinstance(planted, list) else [planted]) if path == planted_file else []:
            assert old in text, old
            text = text.replace(old, new)
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as out:
            out.write(text)


def main():
    failures = 0
    for name, planted_file, planted, expected in CASES:
        with tempfile.TemporaryDirectory(prefix='check-docs-') as root:
            make_tree(root, planted_file, planted)
            run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
        lines = run.stdout.splitlines()
        if expected:
            good = run.returncode == 1 and sorted(lines) == sorted(expected)
        else:
            good = run.returncode == 0 and len(lines) == 1 and lines[0].endswith('all there')
        if not good:
            failures += 1
            print(f'FAIL: {name}: exit {run.returncode}, expected {expected or "exit 0"}')
            print(run.stdout + run.stderr)
        else:
            print(f'ok: {name}')
    print('PASS' if not failures else f'{failures} cases failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
