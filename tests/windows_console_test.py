#!/usr/bin/env python3
"""The Windows quiz at a Windows console, as a cadet plays it: wine's
console on a tmux pseudo-terminal, what the cadet types sent as keys, and
what the screen shows read back, since wine draws the console with cursor
moves that no byte-for-byte comparison can follow.

    windows_console_test.py WINE CORPSQUIZ.EXE ROSTER

ROSTER is the roster that the quiz was built from (quiz/roster.tsv), read
by the build's own check, tools/rostercheck. The quiz runs
under wine's cmd three times: in the console's code page as wine opens it,
after chcp 437 (the code page of many Windows machines) and after
chcp 65001.
Each time the player's name, with letters beyond A to Z and beyond
Latin-1, typed at the console must show as written in the wrong-answer
message, whatever the roster holds; every holder with a letter beyond A to
Z (where the roster has one) must show as written in a wrong-answer message
and, typed as shown, be graded "Correct"; "exit" ends the quiz with status
42 and leaves the code page as it was. Once more, Ctrl-Z and Enter at the
start of a line end it with status 42. Exits with status 1 after the first
failure. WINEPREFIX and WINEDEBUG pass on to wine."""

import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import time

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "rostercheck")
loader = importlib.machinery.SourceFileLoader("rostercheck", CHECK)
rostercheck = importlib.util.module_from_spec(importlib.util.spec_from_loader("rostercheck",
                                                                             loader))
loader.exec_module(rostercheck)

NAME_PROMPT = "Enter Your Name (i.e MR.OSTRAND, one word) -"
WRONG = "NOBODY nobody"  # no holder's surname begins with a small letter
# The player's name: one word, typed in and shown back in each wrong-answer
# message, with letters of Latin-1 and beyond it.
NAME = "Ștefan-Öztürk"
STALL = 60  # seconds that the quiz may take to show what is expected


class failure(Exception):
    pass


class console:
    """A tmux server of our own, running one command on its terminal."""

    opened = 0

    def __init__(self, command):
        console.opened += 1
        self.socket = "corpsquiz-console-%d-%d" % (os.getpid(), console.opened)
        self.tmux("start-server", ";", "set-option", "-g", "history-limit", "100000", ";",
                  "new-session", "-d", "-s", "quiz", "-x", "160", "-y", "50", command)

    def tmux(self, *arguments):
        run = subprocess.run(["tmux", "-f", "/dev/null", "-L", self.socket, *arguments],
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise failure("tmux %s failed: %s" % (arguments[0], run.stderr.strip()))
        return run.stdout

    def lines(self):
        """The screen and its history, wrapped lines joined, trailing blanks dropped."""
        return [line.rstrip() for line in self.tmux("capture-pane", "-p", "-J", "-S", "-",
                                                    "-t", "quiz").split("\n")]

    def type(self, text):
        self.tmux("send-keys", "-t", "quiz", "-l", text)
        self.tmux("send-keys", "-t", "quiz", "Enter")

    def key(self, name):
        self.tmux("send-keys", "-t", "quiz", name)

    def wait(self, done, what):
        """Waits until done(lines) holds, and returns what it returned."""
        deadline = time.monotonic() + STALL
        while time.monotonic() < deadline:
            lines = self.lines()
            result = done(lines)
            if result:
                return result
            time.sleep(0.02)
        raise failure("%s never came; the screen:\n%s" % (what, "\n".join(self.lines()[-30:])))

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)
        # tmux leaves its socket behind.
        folder = os.path.join(os.environ.get("TMUX_TMPDIR") or "/tmp", "tmux-%d" % os.getuid())
        try:
            os.unlink(os.path.join(folder, self.socket))
        except FileNotFoundError:
            pass


def last_text(lines):
    texts = [line for line in lines if line]
    return texts[-1] if texts else ""


def verdict_after(lines, answer, echoed, titles):
    """The verdict on the answer typed after it was echoed `echoed` times,
    and the title asked next, once both are on the screen: ("Correct" or
    the holder shown, the next title)."""
    if lines.count(answer) <= echoed:
        return None
    rest = [line for line in lines[len(lines) - lines[::-1].index(answer):] if line]
    if len(rest) >= 2 and rest[0] == "Correct" and rest[-1] in titles:
        return ("Correct", rest[-1])
    lead = "THE CORRECT ANSWER IS - "
    if len(rest) >= 3 and rest[0] == "YOU ARE WRONG " + NAME and rest[1].startswith(lead):
        if rest[-1] in titles:
            return (rest[1][len(lead):], rest[-1])
    return None


def play(wine, quiz, setup, holders, wanted):
    command = ('%s cmd /v:on /c "%sZ:%s & echo quiz ended with !errorlevel! & chcp"; sleep 600'
               % (wine, setup, quiz.replace("/", "\\")))
    screen = console(command)
    try:
        screen.wait(lambda lines: NAME_PROMPT in last_text(lines), "the name prompt")
        screen.type(NAME)
        titles = {title.rstrip(): holder for title, holder in holders}
        title = screen.wait(lambda lines: last_text(lines) in titles and last_text(lines),
                            "the first title")
        shown, right = set(), set()
        named = False  # whether a wrong-answer message showed the name as typed
        for _ in range(100 * len(holders)):
            if right == wanted and named:
                break
            holder = titles[title]
            # A wanted holder is first answered wrongly, so that the screen shows it.
            answer = holder if holder in wanted and holder in shown else WRONG
            echoed = screen.lines().count(answer)
            screen.type(answer)
            verdict, title = screen.wait(
                lambda lines: verdict_after(lines, answer, echoed, titles),
                "the verdict on " + answer + ", with the name " + NAME + " if wrong")
            named = named or verdict != "Correct"
            if answer == holder:
                if verdict != "Correct":
                    raise failure("%s, typed as shown, was graded wrong" % holder)
                right.add(holder)
            elif verdict != holder:
                raise failure("the screen shows the holder %r, the roster has %r" % (verdict, holder))
            else:
                shown.add(holder)
        if right != wanted:
            raise failure("not every holder was asked twice: %s" % sorted(wanted - right))
        code_page = [line for line in screen.lines() if line.startswith("Active code page")]
        screen.type("exit")
        screen.wait(lambda lines: "quiz ended with 42" in lines, "the end with status 42")
        after = screen.wait(lambda lines: [line for line in lines
                                           if line.startswith("Active code page")][len(code_page):],
                            "the code page after the quiz")
        print("  %s: the name %s shown as typed, %d holders shown and typed; %s before the quiz "
              "and after it" % (setup.rstrip(" &"), NAME, len(right), code_page[-1]))
        if after[0] != code_page[-1]:
            raise failure("the quiz left the console in another code page: " + after[0])
    finally:
        screen.close()


def end_with_ctrl_z(wine, quiz):
    # The terminal hands Ctrl-Z on as a key, not as the signal to stop a job.
    command = ('stty susp undef; %s cmd /v:on /c "Z:%s & echo quiz ended with !errorlevel!"; '
               'sleep 600' % (wine, quiz.replace("/", "\\")))
    screen = console(command)
    try:
        screen.wait(lambda lines: NAME_PROMPT in last_text(lines), "the name prompt")
        screen.type("Cadet")
        screen.wait(lambda lines: last_text(lines) and not last_text(lines).startswith("Enter"),
                    "the first title")
        screen.key("C-z")
        screen.key("Enter")
        screen.wait(lambda lines: "quiz ended with 42" in lines, "the end of input at Ctrl-Z")
        print("  Ctrl-Z and Enter at the start of a line ended the quiz with status 42")
    finally:
        screen.close()


def main():
    wine, quiz, roster = sys.argv[1:4]
    holders = [(title, holder) for _, title, holder in rostercheck.checked_roster(
        roster, roster).rows]
    wanted = {holder for _, holder in holders if not holder.isascii()}
    try:
        for setup in ["chcp & ", "chcp 437 & ", "chcp 65001 & "]:
            play(wine, os.path.abspath(quiz), setup, holders, wanted)
        end_with_ctrl_z(wine, os.path.abspath(quiz))
    except failure as error:
        print("FAILED: %s" % error)
        return 1
    print("the Windows console: every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
