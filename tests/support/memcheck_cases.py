#!/usr/bin/env python3
"""The constant-time checks of one test binary under memcheck, from one run.

A valgrind start costs more than most checks, so the checks of a binary share
one run of it, and each check reads its cases' results from the run's log:
the per-test error counts that tests/support/memcheck_case_errors.cpp prints.

usage: memcheck_cases.py run LOG COMMAND...
         Runs COMMAND (the binary under memcheck) with its output in LOG; fails
         when the run did not finish or printed no error counts.
       memcheck_cases.py check LOG clean|flagged FILTER
         The cases of the gtest FILTER in LOG: each must have passed (or, when
         clean, skipped), and memcheck must have counted no error in it (clean;
         nor outside every test) or at least one (flagged: a path that branches
         on the secret by design must be caught)."""
import fnmatch
import re
import subprocess
import sys

COUNT = re.compile(r'^\[ MEMCHECK \] (.+) errors: (\d+)$')
RESULT = re.compile(r'^\[ +(OK|FAILED|SKIPPED) +\] (\S+) \(')
OUTSIDE = 'outside tests'


def run(log, command):
    with open(log, 'w') as out:
        status = subprocess.call(command, stdout=out, stderr=subprocess.STDOUT)
    text = open(log, errors='replace').read()
    print(f'{" ".join(command)}: status {status}, log {log}')

    def fail(why):
        print(text[-20000:])
        print('FAIL: ' + why)
        return 1

    # Status 1 is GoogleTest's for a failed case, which the checks judge;
    # any other (a signal, an abort) ended the program itself.
    if status not in (0, 1):
        return fail(f'the program ended with status {status}')
    if not re.search(r'^\[=+\] \d+ tests? from .* ran\.', text, re.M):
        return fail('the run did not finish')
    if not re.search(r'^\[ MEMCHECK \] %s errors: \d+$' % OUTSIDE, text, re.M):
        return fail('the run printed no memcheck error counts')
    # Valgrind's own total takes in what ran after the last count (static
    # destructors, exit handlers): an error there belongs to no case.
    summaries = re.findall(r'ERROR SUMMARY: (\d+) errors', text)
    if not summaries:
        return fail('valgrind printed no error summary')
    after = int(summaries[-1]) - sum(int(m.group(2)) for m in map(COUNT.match, text.splitlines()) if m)
    if after > 0:
        return fail(f'memcheck counted {after} errors after the last test')
    return 0


def matches(name, gtest_filter):
    positive, _, negative = gtest_filter.partition('-')
    def any_of(patterns):
        return any(fnmatch.fnmatchcase(name, p) for p in patterns.split(':') if p)
    return any_of(positive or '*') and not any_of(negative)


def section(lines, name):
    """The log lines of one case: from its start to its error count."""
    start = next((i for i, line in enumerate(lines) if line.startswith('[ RUN      ] ' + name)), None)
    if start is None:
        return []
    end = next((i for i in range(start, len(lines)) if lines[i].startswith(f'[ MEMCHECK ] {name} errors:')),
               len(lines) - 1)
    return lines[start:end + 1]


def check(log, expect, gtest_filter):
    lines = open(log, errors='replace').read().splitlines()
    errors, results = {}, {}
    for line in lines:
        counted = COUNT.match(line)
        if counted:
            errors[counted.group(1)] = int(counted.group(2))
        result = RESULT.match(line)
        if result:
            results[result.group(2)] = result.group(1)
    cases = [name for name in errors if name != OUTSIDE and matches(name, gtest_filter)]
    if not cases:
        print(f'FAIL: no case of {gtest_filter} ran in {log}')
        return 1
    failed = []
    for name in cases:
        count, result = errors[name], results.get(name)
        if result == 'SKIPPED' and expect == 'flagged':
            failed.append((name, 'the case was skipped: nothing was there to flag'))
        elif result not in ('OK', 'SKIPPED'):
            failed.append((name, 'the case failed'))
        elif expect == 'clean' and count:
            failed.append((name, f'memcheck counted {count} errors (each is shown where it first occurred in the run)'))
        elif expect == 'flagged' and not count:
            failed.append((name, 'memcheck reported nothing: the secret-dependent path was not caught'))
        else:
            print(f'{name}: {count} memcheck errors ({expect}{", skipped" if result == "SKIPPED" else ""})')
    if expect == 'clean' and errors.get(OUTSIDE):
        failed.append((OUTSIDE, f'memcheck counted {errors[OUTSIDE]} errors outside every test'))
    for name, why in failed:
        print('\n'.join(section(lines, name)))
        print(f'FAIL: {name}: {why}')
    return 1 if failed else 0


def main():
    if len(sys.argv) > 3 and sys.argv[1] == 'run':
        return run(sys.argv[2], sys.argv[3:])
    if len(sys.argv) == 5 and sys.argv[1] == 'check' and sys.argv[3] in ('clean', 'flagged'):
        return check(sys.argv[2], sys.argv[3], sys.argv[4])
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main())
