# Shared settings of the build scripts (sourced).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JOBS="${JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$JOBS"

# The test environment: a virtual environment without the system's site
# packages that holds exactly requirements-test.txt (the test and benchmark
# peers). The tests run its interpreter, so that a peer missing from the list
# fails on every machine alike, not only on a fresh one.
TEST_ENV="$ROOT/build/test-env"
TEST_PYTHON="$TEST_ENV/bin/python"

# Makes the test environment when it is missing, or anew when
# requirements-test.txt or the python3 it is made from changed since (a stamp
# holds their hash), so that it never keeps a peer the list no longer names.
make_test_env() {
  local stamp="$TEST_ENV/requirements.sha256" want
  want="$({ cat "$ROOT/requirements-test.txt"; python3 -c 'import sys; print(sys.base_prefix, sys.version)'; } |
    sha256sum | cut -d' ' -f1)"
  [ -x "$TEST_PYTHON" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$want" ] && return 0
  echo "setup: making the test environment $TEST_ENV from requirements-test.txt"
  rm -rf "$TEST_ENV"
  python3 -c "import ensurepip, venv" 2>/dev/null || {
    echo "setup: $(command -v python3) cannot make a virtual environment (it has no ensurepip; on Debian install python3-venv)" >&2
    return 1
  }
  python3 -m venv "$TEST_ENV"
  "$TEST_PYTHON" -m pip install -q --disable-pip-version-check -r "$ROOT/requirements-test.txt"
  echo "$want" > "$stamp"
}

# Puts the test environment's interpreter first on PATH, for pytest and the
# scripts' own python3 (CTest's oracles and the C++ tests run the interpreter
# CMake is given, Python_EXECUTABLE).
use_test_env() {
  make_test_env
  export PATH="$TEST_ENV/bin:$PATH"
}

# Builds and installs the package into the python3 first on PATH (the test
# environment's, in scripts/test), for a developer: with debug information, in
# build/py; scikit-build-core builds the extension for that interpreter. Extra
# --config-settings (e.g. test options) go to scikit-build-core; the long form
# of the option, which the pip of Debian's python3 (23.0) knows too.
install_package() {
  python3 -m pip install -q --disable-pip-version-check --no-build-isolation --no-deps \
    --config-settings=build-dir="$ROOT/build/py" --config-settings=install.strip=false "$@" "$ROOT"
}

# Builds and installs the package into the default python3 as pip does for a
# user (stripped of its debug information), in build/release.
install_release_package() {
  python3 -m pip install -q --no-build-isolation --no-deps --config-settings=build-dir="$ROOT/build/release" "$ROOT"
}
export PIP_ROOT_USER_ACTION=ignore

# pytest's arguments that spread the tests over JOBS worker processes, when
# pytest-xdist is installed (requirements-test.txt has it); none otherwise.
pytest_parallel_args() {
  if ((JOBS > 1)) && python3 -c "import xdist" 2>/dev/null; then echo "-n $JOBS"; fi
}
