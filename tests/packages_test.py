#!/usr/bin/env python3
"""The packages that the tests and CI name are those of the README's two
set-up commands, their one home (tests/readme_packages.py reads them).

    packages_test.py [PROJECT]

In the project's folder (the one above this file's by default): every
package that a CMake file's line names for what it leaves out goes through
installCommand(), and every package that a Python test's skip reason names
through install(), each a package of the README's set-up commands; no
GoogleTest skip names a package; .ci/run installs the README's packages
from the README's lines, and names none of them again among its own. Each
slip is one line, "FILE:LINE: what is wrong"."""

import ast
import os
import re
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import readme_packages  # noqa: E402

PROJECT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, ".."))
CMAKE_FILES = ["CMakeLists.txt", "tests/CMakeLists.txt", "bench/CMakeLists.txt",
               "fuzz/CMakeLists.txt"]
# A package named by hand: "apt-get install" and a name, not a variable
# ("${...}") or an ellipsis.
BY_HAND = re.compile(r"apt-get install (?!\$\{|\.\.\.)[a-z0-9][a-z0-9+.:-]*")
INSTALL_COMMAND = re.compile(r"\binstallCommand\(\s*\w+((?:\s+[^\s)]+)*)\s*\)")
SKIPS = {"skip", "skipIf", "skipUnless", "skipTest", "SkipTest"}


def lines_of(path):
    with open(os.path.join(PROJECT, path), encoding="utf-8") as stream:
        return stream.read().split("\n")


def named_packages():
    return {package for command in readme_packages.setup_commands(
        os.path.join(PROJECT, "README.md")) for package in command}


def unnamed(path, number, package):
    return "%s:%d: %s" % (path, number, readme_packages.unnamed(package))


def cmake_slips(named):
    """Each CMake file's lines: packages by hand, and installCommand()'s
    packages that the README does not name."""
    slips = []
    for path in CMAKE_FILES:
        for number, line in enumerate(lines_of(path), 1):
            if line.lstrip().startswith("#"):
                continue
            if BY_HAND.search(line):
                slips.append("%s:%d: names a package by hand: take its command from "
                             "installCommand(VARIABLE PACKAGE...)" % (path, number))
            for called in INSTALL_COMMAND.finditer(line):
                slips += [unnamed(path, number, package) for package in called.group(1).split()
                          if package not in named]
    return slips


def called_name(call):
    return getattr(call.func, "attr", getattr(call.func, "id", None))


def python_slips(path, named):
    """A Python test's skip reasons that name a package by hand, and its
    install() calls that name a package the README does not."""
    slips = []
    for node in ast.walk(ast.parse("\n".join(lines_of(path)), path)):
        if not isinstance(node, ast.Call):
            continue
        if called_name(node) in SKIPS:
            texts = [each.value for each in ast.walk(node)
                     if isinstance(each, ast.Constant) and isinstance(each.value, str)]
            if any(BY_HAND.search(text) for text in texts):
                slips.append("%s:%d: a skip reason names a package by hand: name it through "
                             "install(PACKAGE) of tests/readme_packages.py" % (path, node.lineno))
        elif called_name(node) == "install":
            for argument in node.args:
                if not isinstance(argument, ast.Constant):
                    slips.append("%s:%d: install() is given something else than a package's "
                                 "name: write the name" % (path, node.lineno))
                elif argument.value not in named:
                    slips.append(unnamed(path, node.lineno, argument.value))
    return slips


def gtest_slips():
    slips = []
    for name in sorted(os.listdir(os.path.join(PROJECT, "tests"))):
        if name.endswith(".cpp"):
            path = "tests/" + name
            for number, line in enumerate(lines_of(path), 1):
                if "GTEST_SKIP" in line and "apt-get" in line:
                    slips.append("%s:%d: a GoogleTest skip names a package: leave the test out in "
                                 "tests/CMakeLists.txt instead, with installCommand()'s line" %
                                 (path, number))
    return slips


def ci_slips(named):
    """.ci/run's installs: the README's lines through readmePackages, and
    none of their packages among its own."""
    path = ".ci/run"
    lines = lines_of(path)
    slips = []
    if not any(re.fullmatch(r"\s*installPackages \$\(readmePackages\)", line) for line in lines):
        slips.append("%s: installs no packages of the README's set-up commands "
                     "(installPackages $(readmePackages))" % path)
    reader = "readmePackages() { sed -n 's/^%s//p' README.md; }" % readme_packages.SETUP
    if reader not in lines:
        slips.append("%s: readmePackages does not read the README's lines \"%s...\"" %
                     (path, readme_packages.SETUP))
    for number, line in enumerate(lines, 1):
        words = line.split()
        # A call's words, continued over the lines that end in a backslash.
        for continued in lines[number:]:
            if words[-1:] != ["\\"]:
                break
            words = words[:-1] + continued.split()
        if words[:1] == ["installPackages"]:
            slips += ["%s:%d: installs %s, which the README's set-up commands name: leave it to "
                      "them" % (path, number, word) for word in words[1:] if word in named]
    return slips


class Packages(unittest.TestCase):
    def test_the_readme_has_two_set_up_commands(self):
        commands = readme_packages.setup_commands(os.path.join(PROJECT, "README.md"))
        self.assertEqual(len(commands), 2, commands)
        self.assertIn("ninja-build", commands[0])
        every = [package for command in commands for package in command]
        self.assertEqual(sorted(every), sorted(set(every)), "a package named twice")

    def test_every_package_named_is_the_readmes(self):
        named = named_packages()
        slips = cmake_slips(named) + gtest_slips() + ci_slips(named)
        for name in sorted(os.listdir(os.path.join(PROJECT, "tests"))):
            if name.endswith(".py"):
                slips += python_slips("tests/" + name, named)
        self.assertEqual(slips, [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=1)
