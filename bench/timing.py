"""Timing shared by the benchmark scripts."""

import time


def best_seconds(function, inputs, rounds):
    """The shortest of `rounds` runs of `function` over every item of `inputs`."""
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        for item in inputs:
            function(item)
        best = min(best, time.perf_counter() - start)
    return best
