#!/usr/bin/env python3
"""Finds the sources that must compile alone when a library's sources are
compiled in batches (CMake unity builds).

In a batch, what one file declares at file scope is seen by the files after
it. Two files of one folder that each declare a helper of the same name (a
`log`, an `areaOf`) would meet: with different parameters an unqualified call
can bind to the neighbour's helper without any error. A `using namespace` or
a `#define` at file scope changes every file after it, and so do Xlib's
headers (their macros) and GLib's (they clash with Qt's keywords); a file's
own helper named like something our headers declare meets it once a
neighbour includes that header. Such files compile alone.

  unity_hazards.py SRC_DIR               prints the files, one per line
  unity_hazards.py SRC_DIR --check LIST  fails when LIST lacks one of them
"""
import collections
import os
import re
import sys

KEYWORDS = {'if', 'while', 'for', 'switch', 'return', 'sizeof', 'decltype', 'alignof', 'static_assert',
            'operator', 'Q_DECLARE_METATYPE', 'Q_GLOBAL_STATIC', 'Q_LOGGING_CATEGORY', 'Q_DECLARE_FLAGS',
            'Q_DECLARE_OPERATORS_FOR_FLAGS'}


def without_comments_and_strings(text):
    text = re.sub(r'//[^\n]*', '', text)
    text = re.sub(r'/\*.*?\*/', '', text, flags=re.S)
    text = re.sub(r'R"(\w*)\((.*?)\)\1"', '""', text, flags=re.S)
    text = re.sub(r'"(\\.|[^"\\\n])*"', '""', text)
    return re.sub(r"'(\\.|[^'\\\n])*'", "''", text)


def declared_name(head, names, hazards):
    head = ' '.join(head.split())
    head = re.sub(r'^template\s*<[^{;]*?>\s*', '', head)
    head = re.sub(r'\[\[[^\]]*\]\]\s*', '', head)
    if not head or head.startswith('namespace '):
        return
    if head.startswith('using namespace'):
        hazards.append(head)
        return
    m = re.match(r'^(?:struct|class|enum(?:\s+class)?|union)\s+(\w+)', head)
    if m:
        names.add(m.group(1))
        return
    m = re.match(r'^using\s+(\w+)\s*=', head)
    if m:
        names.add(m.group(1))
        return
    if head.startswith(('using ', 'typedef', 'friend', 'extern', 'static_assert')):
        return
    paren, equals = head.find('('), head.find('=')
    if paren >= 0 and (equals < 0 or paren < equals):
        m = re.search(r'(::)?\s*(~?[A-Za-z_]\w*)\s*$', head[:paren])
        # Qualified names are members or definitions of declared functions.
        if m and not m.group(1) and m.group(2) not in KEYWORDS and 'operator' not in head[:paren]:
            names.add(m.group(2))
        return
    left = re.sub(r'\{.*', '', head[:equals] if equals >= 0 else head)
    m = re.search(r'([A-Za-z_]\w*)\s*(\[[^\]]*\])?\s*$', left)
    if m and m.group(1) not in KEYWORDS and '::' not in left[max(0, m.start() - 2):m.start()]:
        names.add(m.group(1))


def file_scope(path, local=None):
    """The names a source declares at file scope, and its using-directives and
    macros. `local` receives those of internal linkage (an unnamed namespace,
    `static`)."""
    text = without_comments_and_strings(open(path, encoding='utf-8', errors='replace').read())
    names, hazards = set(), []
    scopes, statement, i = [], '', 0
    local = set() if local is None else local

    def declare(head):
        before = set(names)
        declared_name(head, names, hazards)
        paren, equals = head.find('('), head.find('=')
        variable = paren < 0 or 0 <= equals < paren
        if 'namespace' in scopes or re.match(r'^\s*static\b', head) or (
                variable and re.match(r'^\s*(constexpr|const)\b', head)):
            local.update(names - before)
    while i < len(text):
        c = text[i]
        if c == '#':
            end = text.find('\n', i)
            line = text[i:end if end >= 0 else len(text)]
            # A macro the file takes back (#undef) before its end changes no
            # file after it.
            defined = re.match(r'#\s*define\s+(\w+)', line)
            if defined and not re.search(r'#\s*undef\s+' + defined.group(1) + r'\b', text[i:]):
                hazards.append(line.strip())
            # Xlib's headers define macros (None, KeyPress, Status, ...) and
            # GLib's use Qt's keywords (signals) as names.
            if MACRO_HEADERS.match(line):
                hazards.append(line.strip())
            i = end if end >= 0 else len(text)
            continue
        if c == '{':
            head = statement.strip()
            if re.match(r'^(inline\s+)?namespace(\s+[\w:]+)?\s*$', head) or re.match(r'^extern\s+""\s*$', head):
                scopes.append(head.split()[-1])
                statement, i = '', i + 1
                continue
            declare(head)
            depth, i = 1, i + 1
            while i < len(text) and depth:
                depth += {'{': 1, '}': -1}.get(text[i], 0)
                i += 1
            statement = ''
            continue
        if c == '}':
            if scopes:
                scopes.pop()
            statement, i = '', i + 1
            continue
        if c == ';':
            declare(statement.strip())
            statement, i = '', i + 1
            continue
        statement += c
        i += 1
    return names, hazards


MACRO_HEADERS = re.compile(r'#\s*include\s*<(X11/|atspi/|glib|gio/|gdk/|gtk/)', re.M)


def includes_macro_headers(path, src):
    """True when a source's own headers (those it includes from src/) include Xlib or GLib."""
    for header in re.findall(r'#\s*include\s*"([^"]+)"', open(path, encoding='utf-8', errors='replace').read()):
        full = os.path.join(src, header)
        if os.path.isfile(full) and MACRO_HEADERS.search(open(full, encoding='utf-8', errors='replace').read()):
            return True
    return False


def header_names(src):
    """The namespaces our headers open and the names they declare in them: a
    file's own helper named like one meets it as soon as a neighbour includes
    that header (ambiguous, or silently the better match)."""
    found = set()
    for folder, _, files in os.walk(src):
        for name in files:
            if name.endswith('.h'):
                path = os.path.join(folder, name)
                text = open(path, encoding='utf-8', errors='replace').read()
                for opened in re.findall(r'\bnamespace\s+([\w:]+)\s*\{', text):
                    found.update(opened.split('::'))
                found.update(file_scope(path)[0])
    return found


def compiled_alone(src):
    alone = set()
    declared_in_headers = header_names(src)
    for folder, _, files in sorted(os.walk(src)):
        sources = sorted(f for f in files if f.endswith('.cpp'))
        holders = collections.defaultdict(set)
        for name in sources:
            local = set()
            declared, hazards = file_scope(os.path.join(folder, name), local)
            for d in declared:
                # Definitions of functions our headers declare (overloads of
                # one name for different types, each file defining its own)
                # meet their neighbours' in every file that includes those
                # headers anyway; file-local names are another matter.
                if d in local or d not in declared_in_headers:
                    holders[d].add(name)
            if hazards or local & declared_in_headers or includes_macro_headers(os.path.join(folder, name), src):
                alone.add(os.path.relpath(os.path.join(folder, name), src))
        for d, holding in holders.items():
            if len(holding) > 1:
                alone.update(os.path.relpath(os.path.join(folder, h), src) for h in holding)
    return sorted(alone)


def check_listed(alone, list_path, files):
    """Prints the files, or with a LIST checks that it holds every one of them."""
    if list_path is None:
        print('\n'.join(alone))
        return 0
    listed = {line.strip() for line in open(list_path) if line.strip() and not line.startswith('#')}
    missing = [f for f in alone if f not in listed]
    if missing:
        print(f'These {files} share file-scope names with a neighbour or change the files after them;')
        print('add them to ' + list_path + ' (or give their helpers distinct names):')
        print('\n'.join('  ' + f for f in missing))
        return 1
    print(f'{len(alone)} {files} compile alone, all listed')
    return 0


def main():
    src = sys.argv[1]
    listed = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == '--check' else None
    return check_listed(compiled_alone(src), listed, 'sources')


if __name__ == '__main__':
    sys.exit(main())
