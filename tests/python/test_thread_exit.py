"""Every entry point called from a thread-exit hook, on a thread that called
it before, gives its normal result, and the process ends normally: the
per-thread state a call keeps may be gone by then, and the call must work
without it. A thread whose first call comes from its exit hook leaves
nothing of what that call kept behind, and one whose first syntax-tree chunk
could not be had still ends. (Each case runs in a child process of its own,
so that a crash fails only its case.)"""

import os
import subprocess
import sys

import pytest

import thread_exit_calls

CHILD = os.path.abspath(thread_exit_calls.__file__)
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.parametrize("name", list(thread_exit_calls.CALLS))
def test_a_call_from_a_thread_exit_hook_gives_its_normal_result(name):
    child = subprocess.run([sys.executable, CHILD, name], capture_output=True, text=True, timeout=300)
    assert (child.returncode, child.stdout) == (0, "ok\n"), child.stderr[-3000:]


@pytest.mark.parametrize("names", [[name] for name in ("format_template", "parse_template", "CompiledCatalog.format")]
                         + [["format_template", "parse_template", "CompiledCatalog.format"]], ids="+".join)
def test_threads_whose_first_call_comes_from_their_exit_hook_leave_nothing_behind(names):
    # Each such thread keeps 14-70 KB per entry point while its call runs;
    # the resident memory grows by less than 2 KB per thread when it all
    # goes with the thread. Under AddressSanitizer, whose allocator holds
    # freed memory back, a few threads only check the calls and their end.
    threads = 40 if SANITIZED else 800
    child = subprocess.run([sys.executable, CHILD, "--first-in-hooks", str(threads), *names], capture_output=True,
                           text=True, timeout=600)
    assert child.returncode == 0, child.stderr[-3000:]
    per_thread = float(child.stdout)
    if not SANITIZED:
        assert per_thread < 2048, (per_thread, child.stderr[-3000:])


@pytest.mark.skipif(SANITIZED, reason="no node chunks under AddressSanitizer")
def test_a_thread_whose_first_tree_chunk_failed_parses_again_and_ends():
    # Its first parse raises MemoryError; the thread parses again, ends, and
    # the process exits.
    library = os.path.join(os.environ["TOLVO_TEST_HOOKS_DIR"], "libtolvo_failing_allocations.so")
    child = subprocess.run([sys.executable, CHILD, "--first-chunk-fails", library], capture_output=True, text=True,
                           timeout=300, env={**os.environ, "LD_PRELOAD": library})
    assert (child.returncode, child.stdout) == (0, "ok\n"), child.stderr[-3000:]
