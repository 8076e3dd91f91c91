"""The rules of a maintainer's name, as the release holds the changelog's
to them and the publish a package's: no control character and none that
shows as nothing (named as the roster's check names them), not the
example of doc/keeper.md, no mark that Debian reads as its own outside
double quotes, none in typographic quotes, no quote or parenthesis that
none closes. Each rule gives what is wrong, what to do and the name as it
should stand."""

import importlib.machinery
import importlib.util
import os
import re

EXAMPLE_NAME = "Your Name"


def roster_check():
    """tools/rostercheck, the roster's check, as a module: a name is held to
    its rules for the characters that show as nothing, in its words."""
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "rostercheck")
    loader = importlib.machinery.SourceFileLoader("rostercheck", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module


_ROSTER_CHECK = roster_check()
is_invisible = _ROSTER_CHECK.is_invisible
named_code_point = _ROSTER_CHECK.named_code_point
control_character = _ROSTER_CHECK.control_character

# What a name may not hold, since Debian's reading of a contact (lintian's)
# takes it for a mark of its own.
NAME_MARKS = {",": "a comma, which Debian reads as the end of one contact and the start of "
                   "another",
              ";": "a semicolon", "\\": "a backslash", "<": "an angle bracket",
              ">": "an angle bracket", "@": "an at sign", "[": "a square bracket",
              "]": "a square bracket"}
# Double quotes that a word processor or a phone writes, which Debian does
# not read as quotes.
TYPOGRAPHIC_QUOTES = "\u201c\u201d\u201e\u201f\u00ab\u00bb\uff02"
def outside_quotes(name):
    """The name's characters outside its double-quoted parts, where a
    backslash marks the next character as written, and whether every
    double quote that opens a part closes it."""
    outside = []
    quoted = escaped = False
    for character in name:
        if escaped:
            escaped = False
        elif quoted and character == "\\":
            escaped = True
        elif character == '"':
            quoted = not quoted
        elif not quoted:
            outside.append(character)
    return "".join(outside), not quoted and not escaped


def marks_outside_quotes(name):
    """The marks of NAME_MARKS that the name holds outside its double-quoted
    parts, in that table's order."""
    unquoted, _ = outside_quotes(name)
    return [mark for mark in NAME_MARKS if mark in unquoted]


def is_unseen(character):
    """Whether the character is a control character or shows as nothing."""
    return bool(control_character(character)) or is_invisible(character)


def without_unseen(name):
    """The name with each control character and each character that shows
    as nothing deleted, a tab written as a blank."""
    kept = "".join(" " if c == "\t" else "" if is_unseen(c) else c for c in name)
    return " ".join(kept.split())


def name_from_address(address):
    """A name made of the address's mailbox ("dana.keeper@..." gives "Dana
    Keeper"), for a line that must give one where the keeper wrote none."""
    words = re.findall(r"[^\W\d_]+", address.partition("@")[0].split("+")[0])
    return " ".join(word.capitalize() for word in words) or "Keeper"


def unseen_fault(name):
    """A control character, or one that shows as nothing, named as the
    roster's check names it: the name would reach the packages with it."""
    unseen = [c for c in name if is_unseen(c)]
    if not unseen:
        return None
    before = name[:name.index(unseen[0])]
    return ("the name holds %s (%s) %s" % (
        "a control character" if control_character(unseen[0]) else "an invisible character",
        named_code_point(unseen[0]), 'after "%s"' % before if before else "at its start"),
        "write a blank for it" if unseen == ["\t"] else
        "delete %s" % ("it" if len(unseen) == 1 else "them"), without_unseen(name))


def typographic_quote_fault(name):
    """A name that holds a mark within typographic quotes, where plain ones
    would hold it."""
    plain = "".join('"' if c in TYPOGRAPHIC_QUOTES else c for c in name)
    if (plain == name or not marks_outside_quotes(name) or marks_outside_quotes(plain) or
            not outside_quotes(plain)[1]):
        return None
    return ('the name "%s" is in typographic quotes (%s), which Debian does not read as quotes' %
            (name, " ".join(sorted(set(name) - set(plain), key=name.index))),
            "write it in plain double quotes", plain)


def mark_fault(name):
    """A mark outside double quotes that Debian reads as its own."""
    for mark in marks_outside_quotes(name):
        if mark == "," and name.count(",") == 1 and '"' not in name:
            last, first = name.split(",")
            return ('the name "%s" holds %s' % (name, NAME_MARKS[mark]), "write it without",
                    "%s %s" % (first.strip(), last.strip()))
        return ('the name "%s" holds %s' % (name, NAME_MARKS[mark]), "write it in double quotes",
                '"%s"' % name.replace("\\", "\\\\").replace('"', '\\"'))
    return None


def unclosed_fault(name):
    """A double quote or a parenthesis that none closes."""
    unquoted, closed = outside_quotes(name)
    depth = 0
    for character in unquoted:
        depth += {"(": 1, ")": -1}.get(character, 0)
        if depth < 0:
            break
    if depth == 0 and closed:
        return None
    return ('the name "%s" holds a double quote or a parenthesis that none closes' % name,
            "write it without",
            " ".join(name.replace('"', " ").replace("(", " ").replace(")", " ").split()))


def name_fault(name):
    """What is wrong in a maintainer's name as written (NAME of "NAME
    <ADDRESS>"), what to do, and the name as it should stand: (what, fix,
    better), or None when the release takes it. The better of an empty
    name and of the example is None: only the keeper knows it."""
    if not name:
        return "the name is empty", "write your name", None
    found = unseen_fault(name)
    if not found and name == EXAMPLE_NAME:
        found = 'the name "%s" is the example of doc/keeper.md' % name, "write your own", None
    return (found or typographic_quote_fault(name) or mark_fault(name) or
            unclosed_fault(name))


def name_problem(name):
    """What is wrong in a maintainer's name (NAME of a package's "NAME
    <ADDRESS>" field, as written), in the keeper's words and without a
    file or line, or None when the release takes it."""
    fault = name_fault(name)
    return fault[0] if fault else None
