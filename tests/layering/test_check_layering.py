#!/usr/bin/env python3
"""The layering checker on tiny trees, each built to break one rule (or none),
run as CTest runs it on the real tree."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_layering  # noqa: E402


def run_checker_on(root, *options):
    return subprocess.run([sys.executable, os.path.join(HERE, 'check_layering.py'), root, *options],
                          capture_output=True, text=True, timeout=60)


def run_checker(fixture, *options):
    """The checker on a fixture tree, told to expect the top folders the
    fixture holds (the real tree is checked for all of them)."""
    root = os.path.join(HERE, 'fixtures', fixture)
    tops = sorted(name for name in os.listdir(root) if name in check_layering.TOP_FOLDERS)
    return run_checker_on(root, '--tops=' + ','.join(tops), *options)


def fault_lines(output):
    """The fault lines of the checker's output (not its notices nor its count)."""
    return [line for line in output.splitlines()
            if not line.startswith('notice:') and not line.endswith('out of their homes')]


class CheckerOnFixtureTrees(unittest.TestCase):
    def test_each_tree_gives_its_verdict(self):
        # The program's trees name one file of its model, as the build names the model library's.
        program = ['--model-source=ctxviewer/framework/qtext.h']
        cases = [
            # fixture, checker options, exit status, the faults expected (file and what is said)
            ('clean', [], 0, []),
            ('upward', [], 1, ['core/keys/key.h:3: includes "api/csp/csp.h": core may not include api']),
            ('cycle', [], 1, ['cryptolib/bignum/number.h:3: includes "cryptolib/rings/ring.h": '
                              'cryptolib/bignum may not include cryptolib/rings']),
            ('literal', [], 1, ['api/csp/csp.cpp:2: result code 0xC0800002u as a literal']),
            ('folder_cycle', [], 1, ['p11/cryptoki/attributes.cpp:2: includes "p11/token/token.h": '
                                     'p11/cryptoki may not include p11/token']),
            # A certificate that reaches up into the key containers holding it.
            ('core_folder_cycle', [], 1, ['core/x509/x509_sign.cpp:2: includes "core/container/keys_context.h": '
                                          'core/x509 may not include core/container']),
            ('unlisted_folder', program, 1, ['ctxviewer/widgets/panel.cpp:1: includes "ctxviewer/framework/qtext.h": '
                                             'ctxviewer/widgets is not in the table of ctxviewer\'s folders']),
        ]
        for fixture, options, status, expected in cases:
            with self.subTest(fixture=fixture):
                self.assert_verdict(run_checker(fixture, *options), status, expected)

    def test_the_model_names_no_file_of_the_windows(self):
        # One folder holds a file of each unit: the units are the build's, not the folders.
        model = ['--model-source=ctxviewer/framework/settings_store.cpp',
                 '--model-source=ctxviewer/framework/settings_store.h']
        cases = [
            # The windows may include the model, not the other way round.
            (model, ['ctxviewer/framework/settings_store.cpp:2: includes "ctxviewer/framework/message_box.h": '
                     'the program\'s model may not include its windows']),
            # Everything is the windows: nothing of the model would be checked.
            ([], ['no source of the program\'s model given']),
            # A model file that the tree does not hold: the list is not this tree's.
            (model + ['--model-source=ctxviewer/framework/gone.cpp'],
             ['model source ctxviewer/framework/gone.cpp is not a file of ctxviewer',
              'ctxviewer/framework/settings_store.cpp:2: includes "ctxviewer/framework/message_box.h": '
              'the program\'s model may not include its windows']),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                self.assert_verdict(run_checker('model_unit', *options), 1, expected)

    def assert_verdict(self, result, status, expected):
        self.assertEqual(result.returncode, status, result.stdout + result.stderr)
        faults = fault_lines(result.stdout)
        self.assertEqual(len(faults), len(expected), result.stdout)
        for fault, start in zip(faults, expected):
            self.assertTrue(fault.startswith(start), f'{fault!r} does not start with {start!r}')

    def test_the_model_names_no_header_of_qt_widgets(self):
        qt = os.path.join(HERE, 'fixtures', 'model_qt', 'qt')
        model = '--model-source=ctxviewer/model/session.cpp'
        cases = [
            # Qt folders given as the build hands them (a module's folder and
            # the one above it), then none: a bare class header cannot be told.
            ([f'--qt-include={qt}/QtCore', f'--qt-include={qt}'],
             ['ctxviewer/model/session.cpp:2: includes "QMessageBox": the program\'s model may not include QtWidgets',
              'ctxviewer/model/session.cpp:3: includes "QtGui/QColor": the program\'s model may not include QtGui']),
            ([],
             ['ctxviewer/model/session.cpp:1: includes "QString": no Qt include folder given',
              'ctxviewer/model/session.cpp:2: includes "QMessageBox": no Qt include folder given',
              'ctxviewer/model/session.cpp:3: includes "QtGui/QColor": the program\'s model may not include QtGui']),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                self.assert_verdict(run_checker('model_qt', model, *options), 1, expected)

    def test_a_tree_that_is_not_there_checks_nothing_and_fails(self):
        with tempfile.TemporaryDirectory() as empty:
            os.makedirs(os.path.join(empty, 'core', 'keys'))
            cases = [
                # The real tree's run: every top folder of the table is expected.
                ([], [f'top folder {top} is missing' for top in sorted(check_layering.LAYERS) if top != 'core'] +
                 [f'no source file read under {empty}']),
                # The folder is there, with no source in it.
                (['--tops=core'], [f'no source file read under {empty}']),
            ]
            for options, expected in cases:
                with self.subTest(options=options):
                    self.assert_verdict(run_checker_on(empty, *options), 1, expected)

    def test_a_table_whose_folders_reach_each_other_is_refused(self):
        cyclic = {'a': {'b'}, 'b': {'c'}, 'c': {'a'}, 'd': {'a'}}
        self.assertEqual(check_layering.table_cycles(cyclic), [['a', 'b', 'c', 'a']])
        self.assertEqual(check_layering.table_cycles({'a': {'b'}, 'b': set(), 'd': {'a', 'b'}}), [])

    def test_every_library_table_is_in_order(self):
        tables = dict(check_layering.FOLDER_EDGES, program_units=check_layering.PROGRAM_UNITS)
        for library, edges in tables.items():
            with self.subTest(library=library):
                self.assertEqual(check_layering.table_cycles(edges), [])


if __name__ == '__main__':
    unittest.main()
