"""The CTest oracles and the C++ tests start Python only through the
interpreter CMake was given (Python_EXECUTABLE), never through whichever
`python3` comes first on PATH: a `ctest` run by hand then uses the test
environment's peers as scripts/test does."""

import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[2]

# A command word `python3` (not python3.11, python3-typeshed or a path to
# python3 inside a longer word) followed by an argument.
BARE_PYTHON = re.compile(r"(?<![\w./-])python3(?=\s+\S)")


def cmake_command_lines():
    for path in sorted([*ROOT.glob("tools/*/CMakeLists.txt"), *ROOT.glob("tests/**/CMakeLists.txt"),
                        ROOT / "CMakeLists.txt"]):
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            code = line.split("#", 1)[0]
            yield path, number, code


def cpp_string_literals():
    for path in sorted([*ROOT.glob("tests/cpp/**/*.cpp"), *ROOT.glob("tests/cpp/**/*.h")]):
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            for literal in re.findall(r'"((?:[^"\\]|\\.)*)"', line):
                if literal.startswith("python3"):
                    yield path, number, literal


def test_no_ctest_command_runs_a_bare_python3():
    found = [f"{path.relative_to(ROOT)}:{number}" for path, number, code in cmake_command_lines()
             if BARE_PYTHON.search(code)]
    assert found == []


def test_no_cpp_test_starts_a_bare_python3():
    found = [f"{path.relative_to(ROOT)}:{number}: {literal}" for path, number, literal in cpp_string_literals()
             if BARE_PYTHON.match(literal)]
    assert found == []


def test_the_checks_see_a_bare_python3():
    assert BARE_PYTHON.search('  COMMAND python3 "${X}/a.py"')
    assert BARE_PYTHON.search('sh -c "d=$(mktemp -d) && python3 \\"$1\\"')
    assert not BARE_PYTHON.search('COMMAND "${Python_EXECUTABLE}" a.py /usr/lib/python3.11 --dpkg python3-typeshed')
    assert BARE_PYTHON.match("python3 -c \\\"import sysconfig\\\"")
