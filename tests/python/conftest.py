"""Shared fixtures of the Python tests."""

import importlib
import os
import sys

import pytest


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
