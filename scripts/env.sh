# Shared settings of the build scripts (sourced).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
JOBS="${JOBS:-$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL="$JOBS"

# Builds and installs the package into the default python3, for a developer:
# with debug information, in build/py. Extra -C settings (e.g. test options)
# go to scikit-build-core.
install_package() {
  python3 -m pip install -q --no-build-isolation --no-deps \
    -C build-dir="$ROOT/build/py" -C install.strip=false "$@" "$ROOT"
}

# Builds and installs the package into the default python3 as pip does for a
# user (stripped of its debug information), in build/release.
install_release_package() {
  python3 -m pip install -q --no-build-isolation --no-deps -C build-dir="$ROOT/build/release" "$ROOT"
}
export PIP_ROOT_USER_ACTION=ignore

# pytest's arguments that spread the tests over JOBS worker processes, when
# pytest-xdist is installed (scripts/setup installs it); none otherwise.
pytest_parallel_args() {
  if ((JOBS > 1)) && python3 -c "import xdist" 2>/dev/null; then echo "-n $JOBS"; fi
}
