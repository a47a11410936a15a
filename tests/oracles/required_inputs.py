"""The exit code of a conformance script run by CTest that misses an input
scripts/setup --test provides (a test peer of requirements-test.txt, a Debian
package of an oracle, the Fluent corpus): 77, CTest's skip (the tests'
SKIP_RETURN_CODE), or 1 under scripts/test, which sets
TOLVO_REQUIRE_TEST_INPUTS=1 so that a forgotten install step fails the run
instead of shrinking it."""

import os

SKIP = 77


def missing_setup_input(what):
    """Prints what is missing; the code to exit with."""
    if os.environ.get('TOLVO_REQUIRE_TEST_INPUTS') == '1':
        print(f'failed: {what} missing; scripts/setup --test provides it, and scripts/test requires it')
        return 1
    print(f'skipped: {what} missing; scripts/setup --test provides it')
    return SKIP
