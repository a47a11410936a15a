"""The conftest hook that turns a skip for a missing test input into a failure
under scripts/test: run on a small suite in a pytest of its own, with and
without TOLVO_REQUIRE_TEST_INPUTS."""

import os
import pathlib
import re
import shutil
import subprocess
import sys

import pytest

PYTHON = os.path.abspath(sys.executable)
SUITE = {
    "test_inputs.py": '''
import pytest

def test_missing_peer():
    pytest.importorskip("tolvo_no_such_peer")

def test_missing_peer_with_reason():
    pytest.importorskip("tolvo_no_such_peer", reason="tolvo_no_such_peer is installed by scripts/setup --test")

@pytest.mark.skipif(True, reason="scripts/setup --test unpacks the Fluent corpus")
def test_missing_corpus():
    pass

def test_what_a_machine_may_lack():
    pytest.skip("no HTML pages on this machine")

def test_private_module_of_the_interpreter():
    pytest.importorskip("_tolvo_no_such_module", reason="this interpreter has no sub-interpreters")

@pytest.mark.xfail(reason="scripts/setup --test names no expected failure")
def test_expected_failure():
    assert False

def test_runs():
    pass
''',
    "test_module_level.py": '''
import pytest

pytest.importorskip("tolvo_no_such_peer")

def test_never_collected():
    pass
''',
}


def run_suite(tmp_path, required):
    for name, text in SUITE.items():
        (tmp_path / name).write_text(text)
    shutil.copy(pathlib.Path(__file__).with_name("conftest.py"), tmp_path / "conftest.py")
    env = dict(os.environ)
    env.pop("TOLVO_REQUIRE_TEST_INPUTS", None)
    if required:
        env["TOLVO_REQUIRE_TEST_INPUTS"] = "1"
    run = subprocess.run([PYTHON, "-m", "pytest", "-p", "no:cacheprovider", "-p", "no:xdist", "-rA",
                          "--continue-on-collection-errors", "--rootdir", str(tmp_path), str(tmp_path)],
                         cwd=tmp_path, env=env, capture_output=True, text=True)
    failed = set(re.findall(r"^(?:FAILED|ERROR) (\S+)", run.stdout, re.M))
    return run.returncode, {pathlib.PurePath(name).name for name in failed}, run.stdout.splitlines()[-1]


@pytest.mark.parametrize("required, code, failed, summary", [
    (True, 1, {"test_inputs.py::test_missing_peer", "test_inputs.py::test_missing_peer_with_reason",
               "test_inputs.py::test_missing_corpus", "test_module_level.py"},
     "2 failed, 1 passed, 2 skipped, 1 xfailed, 2 errors"),
    (False, 0, set(), "1 passed, 6 skipped, 1 xfailed"),
])
def test_a_missing_test_input_fails_only_under_scripts_test(tmp_path, required, code, failed, summary):
    returncode, names, last = run_suite(tmp_path, required)
    assert (returncode, names) == (code, failed), last
    assert summary in last


@pytest.mark.parametrize("required, code", [(False, 77), (True, 1)])
def test_a_conformance_script_skips_for_ctest_or_fails_under_scripts_test(tmp_path, required, code):
    """77 is the SKIP_RETURN_CODE of the CTest oracles; under scripts/test a
    missing Fluent corpus fails the ftl oracle instead."""
    script = pathlib.Path(__file__).resolve().parents[1] / "conformance" / "ftl_compare.py"
    env = dict(os.environ, FTL="/bin/false")
    env.pop("TOLVO_REQUIRE_TEST_INPUTS", None)
    if required:
        env["TOLVO_REQUIRE_TEST_INPUTS"] = "1"
    run = subprocess.run([PYTHON, str(script), str(tmp_path / "no-corpus")], env=env, capture_output=True,
                         text=True)
    assert run.returncode == code, run.stdout + run.stderr
    assert "scripts/setup --test provides it" in run.stdout
