# Shared settings of the build scripts (sourced).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JOBS="${JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$JOBS"

# Makes $1 anew as a virtual environment of python3 (without the system's
# site packages), or stops saying what is missing.
make_virtual_env() {
  rm -rf "$1"
  python3 -c "import ensurepip, venv" 2>/dev/null || {
    echo "setup: $(command -v python3) cannot make a virtual environment (it has no ensurepip; on Debian install python3-venv)" >&2
    return 1
  }
  python3 -m venv "$1"
}

# The hash of the python3 first on PATH (its base prefix and version): a
# virtual environment made from another one is made anew.
python3_stamp() {
  python3 -c 'import sys; print(sys.base_prefix, sys.version)' | sha256sum | cut -d' ' -f1
}

# Whether pip may install into the python3 first on PATH: yes in a virtual
# environment; outside one, no when the system manages that interpreter (an
# EXTERNALLY-MANAGED file beside its standard library, as Debian's own
# python3 has: pip's own test).
python3_takes_installs() {
  python3 -c '
import os, sys, sysconfig
managed = os.path.exists(os.path.join(sysconfig.get_path("stdlib"), "EXTERNALLY-MANAGED"))
sys.exit(1 if sys.prefix == sys.base_prefix and managed else 0)'
}

# The interpreter scripts/demo builds for and installs into: the python3
# first on PATH when it takes installs; otherwise the virtual environment
# build/venv, made from it when missing (or when python3 changed since), put
# first on PATH (USE_VENV then names it). Nothing is ever installed into a
# python3 that refuses installs.
VENV="$ROOT/build/venv"
USE_VENV=""
use_install_python() {
  python3_takes_installs && return 0
  local want
  want="$(python3_stamp)"
  if [ ! -x "$VENV/bin/python" ] || [ "$(cat "$VENV/python.sha256" 2>/dev/null)" != "$want" ]; then
    echo "setup: $(command -v python3) refuses pip installs (its system manages it); making the virtual environment $VENV"
    make_virtual_env "$VENV"
    echo "$want" > "$VENV/python.sha256"
  fi
  export PATH="$VENV/bin:$PATH"
  USE_VENV="$VENV"
}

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
  make_virtual_env "$TEST_ENV"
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

# Builds and installs the package into the python3 first on PATH as pip does
# for a user (stripped of its debug information), in build/release.
install_release_package() {
  python3 -m pip install -q --no-build-isolation --no-deps --config-settings=build-dir="$ROOT/build/release" "$ROOT"
}
export PIP_ROOT_USER_ACTION=ignore

# pytest's arguments that spread the tests over JOBS worker processes, when
# pytest-xdist is installed (requirements-test.txt has it); none otherwise.
pytest_parallel_args() {
  if ((JOBS > 1)) && python3 -c "import xdist" 2>/dev/null; then echo "-n $JOBS"; fi
}
