"""Every entry point called from a thread-exit hook, on a thread that called
it before, gives its normal result, and the process ends normally: the
per-thread state a call keeps is gone by then, and the call must work
without it (each case runs in a child process of its own, so that a crash
fails only its case)."""

import os
import subprocess
import sys

import pytest

import thread_exit_calls

CHILD = os.path.abspath(thread_exit_calls.__file__)


@pytest.mark.parametrize("name", list(thread_exit_calls.CALLS))
def test_a_call_from_a_thread_exit_hook_gives_its_normal_result(name):
    child = subprocess.run([sys.executable, CHILD, name], capture_output=True, text=True, timeout=300)
    assert (child.returncode, child.stdout) == (0, "ok\n"), child.stderr[-3000:]
