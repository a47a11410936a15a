"""Running test code on a thread with a small stack."""

import threading


def run_on_small_stack(body, stack_bytes=256 * 1024):
    """Runs `body` on a thread with a stack of `stack_bytes` (256 KiB unless
    given), where native code whose call depth grows with the input's nesting
    cannot fit, and raises in the calling thread what `body` raised."""
    failures = []

    def target():
        try:
            body()
        except BaseException as e:  # reported in the calling thread
            failures.append(e)

    old = threading.stack_size(stack_bytes)
    try:
        thread = threading.Thread(target=target)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(old)
    if failures:
        raise failures[0]
