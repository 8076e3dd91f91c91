"""The Debian packages that the play and test commands need, as the
README's two set-up commands ("    apt-get update && apt-get install ...")
name them: their one home, which a newcomer types and .ci/run installs
from. A test that is skipped for want of a package names it through
install(), which refuses a package that neither command names, so that no
skip reason can point at a package that the README leaves out."""

import os

README = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "README.md")
SETUP = "    apt-get update && apt-get install "


def setup_commands(path=README):
    """The packages of each of the README's set-up commands, in its order."""
    with open(path, encoding="utf-8") as stream:
        return [line[len(SETUP):].split() for line in stream.read().split("\n")
                if line.startswith(SETUP)]


def unnamed(package):
    """The line that tells that no set-up command names the package."""
    return ("README.md: neither set-up command names %s: add it to the test command's one "
            "(apt-get update && apt-get install ... %s)" % (package, package))


def install(*packages):
    """The command that installs the packages: "apt-get install PACKAGE...";
    LookupError, with its line, for a package that the README does not name."""
    named = {package for command in setup_commands() for package in command}
    for package in packages:
        if package not in named:
            raise LookupError(unnamed(package))
    return "apt-get install " + " ".join(packages)
