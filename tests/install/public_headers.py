#!/usr/bin/env python3
"""Checks that an installed include/vyx509/ holds the public headers and only
them: the C headers at its top, every header that declares a class or
function the version scripts export, and every header those include, and
nothing else.

usage: public_headers.py INCLUDE_DIR MAP_FILE...
Prints what is wrong and exits 1; prints a summary and exits 0 otherwise."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def exported_names(map_file):
    """The class names ("Name::*") and function names ("name?*") of the
    extern "C++" block of a version script, and the plain C names."""
    text = open(map_file, encoding='utf-8').read()
    text = re.sub(r'#[^\n]*', '', text)
    classes = set(re.findall(r'\b([A-Za-z_]\w*)::\*', text))
    functions = set(re.findall(r'(?:^|[\s;])([A-Za-z_]\w*)\?', text, re.M))
    return classes, functions


def declares(text, name, is_class):
    if is_class:
        # A class or struct definition, or a namespace of that name.
        pattern = r'^\s*(class|struct)\s+(\w+\s+)?%s\s*(final\s*)?[:{]|^\s*namespace\s+%s\b' % (name, name)
    else:
        # A declaration at the start of a line, or an OpenSSL ASN.1 declaration macro
        # ("TOKEN_INFO_free" comes from DECLARE_ASN1_FUNCTIONS(TOKEN_INFO)).
        stem = re.sub(r'_(free|new)$', '', name)
        pattern = r'^[A-Za-z].*[ *&]%s\s*\(|DECLARE_ASN1_FUNCTIONS\(%s\)' % (name, stem)
    return re.search(pattern, text, re.M) is not None


def main():
    root = sys.argv[1]
    installed = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            installed[os.path.relpath(path, root)] = open(path, encoding='utf-8').read()
    problems = []

    # The roots: the C headers at the top, and each header declaring an export.
    roots = {h for h in installed if '/' not in h}
    for map_file in sys.argv[2:]:
        classes, functions = exported_names(map_file)
        for name, is_class in [(c, True) for c in sorted(classes)] + [(f, False) for f in sorted(functions)]:
            found = [h for h, text in installed.items() if '/' in h and declares(text, name, is_class)]
            if not found:
                problems.append(f'{name} ({os.path.basename(map_file)}) is declared in no installed header')
            roots.update(found)

    # Everything the roots include, resolved as the compiler does with
    # -I<root>: beside the including header first, then from the root.
    reachable = set()
    pending = sorted(roots)
    while pending:
        header = pending.pop()
        if header in reachable:
            continue
        reachable.add(header)
        for target in INCLUDE.findall(installed[header]):
            beside = os.path.normpath(os.path.join(os.path.dirname(header), target))
            if beside in installed:
                pending.append(beside)
            elif target in installed:
                pending.append(target)
            else:
                problems.append(f'{header} includes "{target}", which is not installed')

    for header in sorted(set(installed) - reachable):
        problems.append(f'{header} is installed but no export needs it')
    for line in problems:
        print(f'FAIL: {line}')
    if problems:
        return 1
    print(f'{len(installed)} public headers, {len(roots)} of them declare exports or are C headers')
    return 0


if __name__ == '__main__':
    sys.exit(main())
