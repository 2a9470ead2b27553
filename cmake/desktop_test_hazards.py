#!/usr/bin/env python3
"""Finds the desktop test files that must compile alone when their test
program's files are compiled in batches (CMake unity builds).

A desktop test drives real programs with helpers of its own (a `chromium`
query, a `kPassword`): in a batch, a neighbour's helper of the same name
could stand in for one of them without any error. A desktop test file
compiles alone when it shares a file-scope name with another source of its
folder (one folder is one test program), names a helper of its own like
something our headers (src/ and tests/) declare, or changes the files after
it (a macro or using-directive at file scope, Xlib's or GLib's headers),
or when another test file of its folder changes the files after it; the
rules are those of unity_hazards.py. gtest's own macros, its PrintTo
(which gtest calls with the exact type of a test's parameter: a file's own
overload is the better match) and main (one to a program, or it fails to
link) are not helpers.

Desktop test files: those named *Desktop*.cpp, and every file of the
folders of desktop test programs (app/road, app/pins, export/desktop).

  desktop_test_hazards.py TESTS_DIR SRC_DIR               prints the files
  desktop_test_hazards.py TESTS_DIR SRC_DIR --check LIST  fails when LIST lacks one
"""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unity_hazards  # noqa: E402

DESKTOP_PROGRAM_FOLDERS = {'app/road', 'app/pins', 'export/desktop'}
NOT_HELPERS = {'TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST', 'TYPED_TEST_P', 'TYPED_TEST_SUITE',
               'TYPED_TEST_SUITE_P', 'REGISTER_TYPED_TEST_SUITE_P', 'INSTANTIATE_TEST_SUITE_P',
               'INSTANTIATE_TYPED_TEST_SUITE_P', 'GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST',
               'PrintTo', 'main'}


def is_desktop_test(folder, name):
    return folder in DESKTOP_PROGRAM_FOLDERS or re.search(r'Desktop[^/]*\.cpp$', name) is not None


def includes_macro_headers(path, roots):
    return any(unity_hazards.includes_macro_headers(path, root) for root in roots) or any(
        unity_hazards.MACRO_HEADERS.search(open(os.path.join(os.path.dirname(path), header),
                                                encoding='utf-8', errors='replace').read())
        for header in re.findall(r'#\s*include\s*"([^"/]+)"', open(path, encoding='utf-8', errors='replace').read())
        if os.path.isfile(os.path.join(os.path.dirname(path), header)))


def compiled_alone(tests, src):
    declared_in_headers = (unity_hazards.header_names(src) | unity_hazards.header_names(tests)) - NOT_HELPERS
    alone = set()
    for folder, _, files in sorted(os.walk(tests)):
        relative = os.path.relpath(folder, tests)
        sources = sorted(f for f in files if f.endswith('.cpp'))
        holders = collections.defaultdict(set)
        flagged = set()
        changes_the_rest = False
        for name in sources:
            path = os.path.join(folder, name)
            local = set()
            declared, hazards = unity_hazards.file_scope(path, local)
            for d in declared - NOT_HELPERS:
                holders[d].add(name)
            macros = hazards or includes_macro_headers(path, (src, tests))
            if macros or (local - NOT_HELPERS) & declared_in_headers:
                flagged.add(name)
            # The other test files are batched whatever they hold: a desktop
            # test placed after one of them would see what it changes.
            if macros and not is_desktop_test(relative, name):
                changes_the_rest = True
        for holding in holders.values():
            if len(holding) > 1:
                flagged.update(holding)
        if changes_the_rest:
            flagged.update(sources)
        alone.update(os.path.normpath(os.path.join(relative, name)) for name in flagged
                     if is_desktop_test(relative, name))
    return sorted(alone)


def main():
    tests, src = sys.argv[1], sys.argv[2]
    listed = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == '--check' else None
    return unity_hazards.check_listed(compiled_alone(tests, src), listed, 'desktop test files')


if __name__ == '__main__':
    sys.exit(main())
