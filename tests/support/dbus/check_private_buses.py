#!/usr/bin/env python3
"""Fails when a test, script or benchmark starts a D-Bus session bus with the
machine's own configuration (`dbus-daemon --session`, `dbus-run-session`
without `--config-file`): such a bus activates whatever the machine has
installed (a file manager, a keyring, a notification daemon, portals), and a
test on it passes or fails with the machine. Buses are started with one of
the configurations beside this script.

  check_private_buses.py ROOT    checks ROOT's scripts/, tests/, bench/ and .ci/
"""
import os
import re
import sys

FOLDERS = ('scripts', 'tests', 'bench', '.ci')
SUFFIXES = ('.cpp', '.h', '.sh', '.py', '')
# dbus-daemon given --session on its command line, or as the first of the
# arguments on its line or the next (a QProcess's setProgram/setArguments).
DAEMON_SESSION = re.compile(r'dbus-daemon\s[^\n]*--session\b|"dbus-daemon"[^\n]*(\n[^\n]*)?\{\s*"--session"')
# dbus-run-session whose own options end (its "--") before any --config-file.
RUN_SESSION = re.compile(r'dbus-run-session"?\s*(,\s*\{\s*)?"?--"?[\s,]')


def offences(text):
    for pattern in (DAEMON_SESSION, RUN_SESSION):
        for match in pattern.finditer(text):
            line = text.count('\n', 0, match.start()) + 1
            yield line, ' '.join(match.group(0).split())


def main(root):
    found = []
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = [d for d in dirs if not d.startswith('build')]
            for name in files:
                path = os.path.join(base, name)
                if os.path.splitext(name)[1] not in SUFFIXES or name == os.path.basename(__file__):
                    continue
                try:
                    with open(path, encoding='utf-8') as f:
                        text = f.read()
                except (UnicodeDecodeError, OSError):
                    continue
                for line, what in offences(text):
                    found.append(f'{os.path.relpath(path, root)}:{line}: {what}')
    for offence in found:
        print(offence + '  (start it with --config-file=tests/support/dbus/session.conf or no-services.conf)')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else '.'))
