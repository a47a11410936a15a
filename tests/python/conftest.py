"""Shared fixtures of the Python tests."""

import importlib
import os
import pathlib
import re
import sys

import pytest

# The host example, examples/host.py, is the README's runtime and sandbox and
# the tests' sandbox; it is imported as `host`.
EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))

# Under scripts/test (TOLVO_REQUIRE_TEST_INPUTS=1) a skip for want of what
# `scripts/setup --test` provides (a test peer of requirements-test.txt, the
# Fluent corpus, a Debian package of the oracles) is a failure, so that a
# forgotten install step cannot shrink the run unnoticed. Such a skip names
# "scripts/setup --test" in its reason; an importorskip without a reason names
# the module it could not import, which counts unless the standard library has
# it. Other skips (what a machine may lack: node, HTML pages, a sanitizer's
# limits) stay skips.
REQUIRE_TEST_INPUTS = os.environ.get("TOLVO_REQUIRE_TEST_INPUTS") == "1"
SETUP_PROVIDES = "scripts/setup --test"


def missing_setup_input(reason):
    """Whether a skip's reason is a missing input of `scripts/setup --test`."""
    if SETUP_PROVIDES in reason:
        return True
    imported = re.match(r"could not import '([\w.]+)'", reason)
    return imported is not None and imported[1].split(".")[0] not in sys.stdlib_module_names


def fail_missing_input(report):
    if not REQUIRE_TEST_INPUTS or not report.skipped or hasattr(report, "wasxfail"):
        return
    reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
    reason = reason.removeprefix("Skipped: ")
    if missing_setup_input(reason):
        report.outcome = "failed"
        report.longrepr = f"skipped for a missing test input, a failure under scripts/test: {reason}"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    fail_missing_input(outcome.get_result())


@pytest.hookimpl(hookwrapper=True)
def pytest_make_collect_report(collector):
    outcome = yield
    fail_missing_input(outcome.get_result())


@pytest.fixture(scope="session")
def hooks():
    """The test-only extension module built beside the C++ tests."""
    directory = os.environ.get("TOLVO_TEST_HOOKS_DIR")
    if not directory:
        pytest.fail("TOLVO_TEST_HOOKS_DIR is not set; run the tests through scripts/test")
    sys.path.insert(0, directory)
    try:
        return importlib.import_module("_tolvo_test_hooks")
    finally:
        sys.path.remove(directory)
