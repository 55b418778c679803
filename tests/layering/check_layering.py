#!/usr/bin/env python3
"""Checks every project include of the tree against the allowed edges
between its folders (LAYERS below) and between the folders inside the crypto
library, the core, API and token libraries, the engine and the program
(FOLDER_EDGES). Every target has the project root on its include path, so
the compiler accepts any include; this check is what keeps the layers apart.

It also keeps result codes in their homes: outside the facility headers and
the message tables (RESULT_CODE_HOMES), the libraries and the program name a
code by its constant, never by a literal such as 0xC0800002.

What it does not see: it reads include lines only, so a class declared in a
lower layer and defined a layer up, or a call through a function pointer or a
name looked up at run time, passes unnoticed; and an include that a macro
builds, or one under a condition, counts as written. The members defined a
layer up on purpose, each beside the class it needs:
  TVyX509::fromRequest (core/x509) in core/requests/x509_from_request.cpp;
  TVyX509List::toPKCS7, fromPKCS7 (core/x509) in core/pkcs7/x509_list_pkcs7.cpp.
The calls up through hooks that the core library's attach code
(core/core_attach.cpp, a file at the library's top, which no table checks)
installs: a self-issued certificate joining its signer's container
(core/x509 to core/container) and the profile extension's caption look-up
(core/ext to core/profiles).

usage: check_layering.py SOURCE_ROOT [--qt-include DIR]... [--tops TOP,...] [--model-source FILE]...
The Qt include folders are those the build compiles the program with (the Qt
Core target's); a folder of a module (.../QtCore) stands for the folder above
it, which holds every module. --tops names the top folders the tree must hold
(all of the table's when not given, as for the real tree). --model-source
names a file of the program's model (PROGRAM_UNITS), as a path from
SOURCE_ROOT or an absolute one; the build gives the model library's files.
Prints each include that crosses a layer it may not cross and each misplaced
result-code literal, and exits 1; exits 0 when there is none. Folder edges a
table allows but no include uses any more are listed as a notice, so that the
table can be tightened.
"""
import argparse
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cc', '.cpp', '.inc', '.ipp')
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include\s*[<"]([^>"]+)[>"]', re.M)

# What each top folder may include besides itself. A set of folders, or for
# one folder a set of its headers: the only ones of that folder it may name.
ANY = None
LAYERS = {
    # The runtime library is below everything.
    'rtl': {},
    # The crypto library links nothing of the system.
    'cryptolib': {},
    # The engine: the crypto library, and of the core only the contract both sides share
# (with the ASN.1 source both compile).
    'engine': {'cryptolib': ANY, 'core': {'core/engine_contract/velmar_engine_contract.h',
                                          'core/velmar_engine/dstu_params_asn1.h'}},
    'core': {'rtl': ANY},
    'api': {'core': ANY, 'rtl': ANY},
    'p11': {'api': ANY, 'core': ANY, 'rtl': ANY},
    # The object-database plug-in implements the API library's engine entries.
    'vyx509db': {'api': ANY, 'rtl': ANY},
    # The program: the libraries, and of the token library only its administration header.
    'ctxviewer': {'api': ANY, 'core': ANY, 'rtl': ANY, 'p11': {'p11/admin/p11_token_admin.h'}},
}
# The program in two units, its model below its windows. The model is the
# library ctxviewer_model, which links Qt Core and no widget library; which
# files it holds ctxviewer/model_sources.cmake chooses, and the build hands
# them to the checker (--model-source). Every other file of the program
# belongs to the windows. The model names no file of the windows and no
# header of Qt Widgets (or Qt Gui, which the widgets draw with).
PROGRAM = 'ctxviewer'
PROGRAM_UNITS = {
    'model': set(),
    'windows': {'model'},
}
MODEL_FORBIDDEN_QT_MODULES = ('QtWidgets', 'QtGui', 'QtPrintSupport')

# Tests, benchmarks and fuzz targets may include every folder (benchmarks
# share the tests' support headers).
TEST_FOLDERS = ('tests', 'bench', 'fuzz')

# The folders of a library and which of them each may include. A folder is
# a unit of its own when its library's table lists it, as the curve families
# ec/f2m and ec/fp and the cipher folders of sym are; every other subfolder
# belongs to its top folder, and files at the library's top are not checked.
# No two folders may reach each other: every table is checked to have no
# cycle.
CRYPTOLIB_EDGES = {
    'bignum': {'common'},
    'common': set(),
    'dstu4145': {'bignum', 'common', 'ec', 'ec/f2m', 'f2m', 'front', 'rings'},
    'dstu9041': {'bignum', 'common', 'ec', 'ec/edwards', 'front', 'rings', 'sym/kalyna'},
    'ec': {'bignum', 'common', 'f2m', 'front', 'rings'},
    # The Edwards and Montgomery curves' points, parameters and limb arithmetic,
    # shared by the DSTU 9041, RFC 7748 and RFC 8032 families.
    'ec/edwards': {'bignum', 'common', 'ec', 'rings'},
    'ec/f2m': {'common', 'ec', 'f2m'},
    'ec/fp': {'bignum', 'common', 'ec', 'rings'},
    'eckas': {'bignum', 'common', 'dstu4145', 'ec', 'ecparams', 'front', 'rings'},
    'ecparams': {'bignum', 'common', 'ec', 'ec/f2m', 'ec/fp', 'f2m', 'front', 'rings'},
    'ecsig': {'bignum', 'common', 'ec', 'ecparams', 'front', 'rings'},
    'f2m': {'bignum', 'common', 'rings'},
    'front': {'common'},
    'hash': {'common', 'sym/gost28147', 'sym/kalyna'},
    'rfc7748': {'bignum', 'common', 'ec', 'ec/edwards', 'front', 'rings'},
    'rfc8032': {'bignum', 'common', 'ec', 'ec/edwards', 'front', 'hash', 'rings'},
    'rings': {'bignum', 'common'},
    'rng': {'common', 'hash', 'sym/gost28147', 'sym/kalyna', 'sym/modes', 'sym/strumok'},
    'rsa': {'bignum', 'common', 'front', 'rings'},
    # The cipher interface every symmetric object implements, below the ciphers.
    'sym': set(),
    'sym/aes': {'common'},
    'sym/chacha20': {'common', 'sym', 'sym/modes'},
    'sym/des': {'common'},
    # The symmetric factory, above every cipher it hands out.
    'sym/factory': {'common', 'sym', 'sym/chacha20', 'sym/gost28147', 'sym/kalyna', 'sym/modes', 'sym/strumok'},
    # GOST 28147-89 and Kalyna bring their own modes, built on the generic ones.
    'sym/gost28147': {'common', 'sym', 'sym/modes'},
    'sym/kalyna': {'common', 'f2m', 'sym/modes'},
    # The generic modes over the block ciphers without modes of their own.
    'sym/modes': {'common', 'sym', 'sym/aes', 'sym/des'},
    'sym/strumok': {'common', 'sym', 'sym/kalyna'},
    'tools': {'bignum', 'ec', 'ec/f2m', 'ec/fp', 'ecparams', 'f2m', 'rfc8032', 'rings'},
}

CORE_EDGES = {
    # The contract the core and the engine share, and what the core needs of
    # the API library: interfaces and records, below everything.
    'engine_contract': set(),
    'csp_contract': set(),
    # The object identifiers bound at start, then the shared texts, result
    # codes, settings and log every part writes through.
    'oid': {'engine_contract'},
    'common': {'oid'},
    # The binding to the crypto library: the engine's loading, digests,
    # ciphers, MACs and the identifier predicates.
    'velmar_engine': {'common', 'engine_contract', 'oid'},
    'asn1': {'common', 'velmar_engine'},
    'routines': {'asn1', 'common', 'oid', 'velmar_engine'},
    # The key and signature records of the containers.
    'records': {'asn1', 'common', 'csp_contract', 'oid', 'velmar_engine'},
    # XML and JSON documents and the configuration files read from them.
    'xml': {'common'},
    'json': {'xml'},
    'cfg': {'common', 'velmar_engine', 'xml'},
    # Edit-entry descriptors, then the X.509 names built on them, then the
    # extensions and their entries, then the certificate profiles.
    'descr': {'common', 'xml'},
    'names': {'asn1', 'common', 'descr', 'xml'},
    'ext': {'asn1', 'common', 'csp_contract', 'descr', 'names', 'oid', 'routines', 'velmar_engine', 'xml'},
    'profiles': {'common', 'ext', 'names', 'xml'},
    # The PKI object base, its named values and class table.
    'objects': {'asn1', 'common', 'csp_contract', 'ext', 'names', 'oid', 'profiles', 'routines', 'velmar_engine'},
    'keys': {'asn1', 'common', 'engine_contract', 'objects', 'oid', 'records', 'velmar_engine'},
    # Certificates, then what is made of them: messages, revocation lists,
    # requests, and the key containers that hold them all.
    'x509': {'asn1', 'common', 'csp_contract', 'ext', 'keys', 'names', 'objects', 'oid', 'profiles', 'routines',
             'velmar_engine'},
    'pkcs7': {'common', 'csp_contract', 'keys', 'objects', 'x509'},
    'crl': {'asn1', 'common', 'csp_contract', 'ext', 'keys', 'objects', 'records', 'routines', 'velmar_engine', 'x509',
            'xml'},
    'nskz': {'common', 'csp_contract', 'ext', 'keys', 'objects', 'pkcs7', 'routines', 'x509'},
    'messages': {'asn1', 'common', 'nskz', 'objects', 'velmar_engine', 'x509'},
    'requests': {'asn1', 'common', 'crl', 'csp_contract', 'ext', 'keys', 'nskz', 'objects', 'oid', 'pkcs7', 'profiles',
                 'records', 'routines', 'velmar_engine', 'x509'},
    'container': {'asn1', 'common', 'csp_contract', 'keys', 'objects', 'oid', 'records', 'requests', 'velmar_engine',
                  'x509'},
    'p12template': {'asn1', 'common', 'container', 'keys', 'oid', 'velmar_engine', 'x509'},
    'xmlsign': {'asn1', 'cfg', 'common', 'csp_contract', 'names', 'records', 'x509', 'xml'},
    # The start of the binding: engine load and the registrations.
    'startup': {'common', 'engine_contract', 'ext', 'oid', 'velmar_engine'},
}

API_EDGES = {
    # The flat interface's C headers, its export macro and its settings:
    # what every part of the library answers in.
    'flatapi': set(),
    'csp': {'flatapi'},
    'db': {'flatapi'},
    'devices': {'flatapi'},
    'reqparams': {'csp', 'flatapi'},
    # The flat functions, above every part they reach.
    'flatimpl': {'csp', 'db', 'devices', 'flatapi', 'reqparams'},
    # The password-dialogs plug-in.
    'dialogs': {'devices'},
}

P11_EDGES = {
    # The PKCS#11 module, its slots and attributes.
    'cryptoki': set(),
    'token': {'cryptoki'},
    # The key container's storage on a token.
    'storage': {'cryptoki', 'token'},
    # Token administration, the program's one way in.
    'admin': {'storage', 'token'},
}

CTXVIEWER_EDGES = {
    # Settings stores, texts, message boxes and the forms every window uses.
    'framework': set(),
    'components': {'framework'},
    # The HTTP transport of CA exchanges and downloads.
    'net': {'framework'},
    # The program's settings, the system descriptor, updates and the settings forms.
    'config': {'components', 'framework', 'net'},
    # The CA client.
    'ca': {'config', 'framework', 'net'},
    # The program's settings and workflows without a window.
    'model': {'ca', 'config', 'framework', 'net'},
    'app': {'ca', 'components', 'config', 'framework', 'model'},
}

ENGINE_EDGES = {
    # Errors, log, the engine's objects and its random source.
    'common': set(),
    # The bridges to the crypto library: digests, ciphers, DSTU 4145, the
    # EC and RSA key caches.
    'bridges': {'common'},
    # OpenSSL's key, ASN.1 and pkey methods of DSTU 4145 and the national
    # ciphers' parameters.
    'uadstu': {'bridges', 'common'},
    # The records OpenSSL calls: digests, ciphers, the EC and RSA methods.
    'methods': {'bridges', 'common', 'uadstu'},
    # The engine's binding: its entry, controls and selectors.
    'binding': {'bridges', 'common', 'methods', 'uadstu'},
}

# Each library whose folders are kept in an order, with its table.
FOLDER_EDGES = {
    'cryptolib': CRYPTOLIB_EDGES,
    'core': CORE_EDGES,
    'engine': ENGINE_EDGES,
    'api': API_EDGES,
    'p11': P11_EDGES,
    'ctxviewer': CTXVIEWER_EDGES,
}

TOP_FOLDERS = set(LAYERS) | set(TEST_FOLDERS)

# A result code literal: severity 4, 8 or C, facility 0x040, 0x080, 0x090,
# 0x0B0 or 0x0C0, a 16-bit number.
RESULT_CODE = re.compile(r'\b0[xX][48cC]0[489bBcC]0[0-9a-fA-F]{4}[uU]?\b')
# The facility headers, the runtime's base header and the message tables.
RESULT_CODE_HOMES = {
    'rtl/rtl_base.h',
    'core/common/result_codes.h',
    'core/common/token_result_codes.h',
    'core/common/ca_result_codes.h',
    'api/db/engine_entries.h',
    'api/flatapi/VyX509Codes.h',
    'ctxviewer/ca/jcmp_result_codes.h',
    'api/csp/error_texts.cpp',
    'ctxviewer/config/ca_texts.cpp',
    'ctxviewer/ca/jcmp_texts.cpp',
    'p11/cryptoki/p11_result_texts.h',
}
# The crypto library numbers its own reasons; tests may spell codes out.
RESULT_CODE_FREE = ('cryptolib',) + TEST_FOLDERS
# Comments and string or character literals, in one pass so that a "//"
# inside a string is not taken for a comment; a code in either is prose.
COMMENT_OR_LITERAL = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*.*?\*/', re.S)


def code_only(text):
    """The text with its comments and string literals blanked (line numbers kept)."""
    return COMMENT_OR_LITERAL.sub(lambda match: re.sub(r'[^\n]', ' ', match.group(0)), text)


def result_code_faults(source, text):
    if source in RESULT_CODE_HOMES or source.split('/')[0] in RESULT_CODE_FREE:
        return []
    code = code_only(text)
    return [f'{source}:{code.count(chr(10), 0, m.start()) + 1}: result code {m.group(0)} as a literal: '
            'name it in its facility header' for m in RESULT_CODE.finditer(code)]


def project_files(root):
    for top in sorted(TOP_FOLDERS):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root)


def resolve(root, source, included):
    """The included file as a path from the root, or None for a system header.
    Quoted names are looked for beside the including file first."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), included))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    if included.split('/')[0] in TOP_FOLDERS:
        return os.path.normpath(included)
    return None


def layer_fault(source, target):
    src_top, dst_top = source.split('/')[0], target.split('/')[0]
    if src_top in TEST_FOLDERS or src_top == dst_top:
        return None
    allowed = LAYERS[src_top]
    if dst_top not in allowed:
        return f'{src_top} may not include {dst_top}'
    headers = allowed[dst_top]
    if headers is not ANY and target not in headers:
        return f'{src_top} may include of {dst_top} only {", ".join(sorted(headers))}'
    return None


def qt_roots_of(include_dirs):
    """The folders holding Qt's module folders, from the include folders of a
    Qt target (a module's own folder stands for the one above it)."""
    roots = []
    for folder in include_dirs:
        folder = os.path.normpath(folder)
        if os.path.basename(folder).startswith('Qt'):
            folder = os.path.dirname(folder)
        if folder not in roots:
            roots.append(folder)
    return roots


# A class header named bare ('QWidget'), whose module only Qt's folders tell.
BARE_QT_HEADER = re.compile(r'^Q[A-Za-z0-9]+$')
UNKNOWN_QT_MODULE = 'unknown'


def qt_module_of(included, qt_roots):
    """The Qt module a system include belongs to ('QtWidgets/QWidget' and
    'QWidget' alike), UNKNOWN_QT_MODULE for a bare class header when no Qt
    folder was given, or None for a header of no Qt module found."""
    if included.startswith('Qt') and '/' in included:
        return included.split('/')[0]
    if not BARE_QT_HEADER.match(included):
        return None
    if not qt_roots:
        return UNKNOWN_QT_MODULE
    for root in qt_roots:
        if not os.path.isdir(root):
            continue
        for module in sorted(os.listdir(root)):
            if os.path.isfile(os.path.join(root, module, included)):
                return module
    return None


def program_unit(path, model_files):
    """The unit of the program a file belongs to, or None outside the program."""
    if path.split('/')[0] != PROGRAM:
        return None
    return 'model' if path in model_files else 'windows'


def unit_fault(source, included, target, qt_roots, model_files):
    unit = program_unit(source, model_files)
    if unit is None:
        return None
    if target is None:
        if unit != 'model':
            return None
        module = qt_module_of(included, qt_roots)
        if module == UNKNOWN_QT_MODULE:
            return f'no Qt include folder given to tell the module of {included}'
        if module in MODEL_FORBIDDEN_QT_MODULES:
            return f'the program\'s model may not include {module}'
        return None
    dst = program_unit(target, model_files)
    if dst is None or dst == unit or dst in PROGRAM_UNITS[unit]:
        return None
    return f'the program\'s {unit} may not include its {dst}'


def model_files_of(root, model_sources):
    """The model's files as paths from the root, and a fault for each source
    given that is not a file of the program in the tree."""
    files, faults = set(), []
    for given in model_sources:
        path = os.path.relpath(os.path.abspath(os.path.join(root, given)), os.path.abspath(root))
        if path.split('/')[0] != PROGRAM or not os.path.isfile(os.path.join(root, path)):
            faults.append(f'model source {given} is not a file of {PROGRAM} under {root}')
        else:
            files.add(path)
    return files, faults


def library_folder(edges, path):
    """The unit of the library's table the file belongs to, or None for a
    file at the library's top."""
    parts = path.split('/')
    if len(parts) <= 2:
        return None
    if len(parts) > 3 and f'{parts[1]}/{parts[2]}' in edges:
        return f'{parts[1]}/{parts[2]}'
    return parts[1]


def table_cycles(edges):
    """Each cycle of a library's table, as the folders along it."""
    cycles = []
    state = {}  # folder -> 'open' while on the walk's path, 'done' after

    def walk(folder, path):
        state[folder] = 'open'
        for dep in sorted(edges.get(folder, ())):
            if state.get(dep) == 'open':
                cycles.append(path[path.index(dep):] + [dep])
            elif dep not in state:
                walk(dep, path + [dep])
        state[folder] = 'done'

    for folder in sorted(edges):
        if folder not in state:
            walk(folder, [folder])
    return cycles


def folder_fault(source, target, used):
    library = source.split('/')[0]
    if library not in FOLDER_EDGES or target.split('/')[0] != library:
        return None
    edges = FOLDER_EDGES[library]
    src, dst = library_folder(edges, source), library_folder(edges, target)
    if src is None or dst is None or src == dst:
        return None
    used.add((library, src, dst))
    if src not in edges:
        return f'{library}/{src} is not in the table of {library}\'s folders'
    if dst not in edges[src]:
        return f'{library}/{src} may not include {library}/{dst}'
    return None


def missing_tops(root, tops):
    return [f'top folder {top} is missing from {root}' for top in sorted(tops)
            if not os.path.isdir(os.path.join(root, top))]


def check(root, qt_roots=(), tops=None, model_sources=()):
    """The faults of the tree, the folder edges its includes use and the
    number of files read. Every top folder of the table (or of tops) must be
    there and a file must be read: a wrong root checks nothing. Where the
    program is checked, the model's sources must be given."""
    tops = set(LAYERS) if tops is None else tops
    faults = missing_tops(root, tops)
    model_files, model_faults = model_files_of(root, model_sources)
    faults.extend(model_faults)
    if PROGRAM in tops and os.path.isdir(os.path.join(root, PROGRAM)) and not model_sources:
        faults.append('no source of the program\'s model given (--model-source): its units cannot be told apart')
    used = set()
    read = 0
    for source in project_files(root):
        read += 1
        with open(os.path.join(root, source), encoding='utf-8', errors='replace') as f:
            text = f.read()
        for match in INCLUDE.finditer(text):
            target = resolve(root, source, match.group(1))
            line = text.count('\n', 0, match.start()) + 1
            unit = unit_fault(source, match.group(1), target, qt_roots, model_files)
            if unit:
                faults.append(f'{source}:{line}: includes "{match.group(1)}": {unit}')
            if target is None:
                continue
            for fault in (layer_fault(source, target), folder_fault(source, target, used)):
                if fault:
                    faults.append(f'{source}:{line}: includes "{match.group(1)}": {fault}')
        faults.extend(result_code_faults(source, text))
    if read == 0:
        faults.append(f'no source file read under {root}')
    return faults, used


def parse_args(argv):
    parser = argparse.ArgumentParser(description='Checks the includes of the tree against its layers.')
    parser.add_argument('root')
    parser.add_argument('--qt-include', action='append', default=[], metavar='DIR')
    parser.add_argument('--tops', type=lambda text: set(filter(None, text.split(','))))
    parser.add_argument('--model-source', action='append', default=[], metavar='FILE')
    return parser.parse_args(argv)


def main():
    args = parse_args(sys.argv[1:])
    root = args.root
    faults, used = check(root, qt_roots_of(args.qt_include), args.tops, args.model_source)
    for cycle in table_cycles(PROGRAM_UNITS):
        faults.append('the table of the program\'s units lets units reach each other: ' + ' -> '.join(cycle))
    for library, edges in FOLDER_EDGES.items():
        for cycle in table_cycles(edges):
            faults.append(f'the table of {library}\'s folders lets folders reach each other: ' +
                          ' -> '.join(f'{library}/{folder}' for folder in cycle))
        unused = sorted((a, b) for a, deps in edges.items() for b in deps if (library, a, b) not in used)
        for a, b in unused:
            print(f'notice: no include of {library}/{a} names {library}/{b} any more: the table can drop the edge')
    for fault in faults:
        print(fault)
    print(f'{len(faults)} fault(s): includes across a layer they may not cross, result codes out of their homes')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
