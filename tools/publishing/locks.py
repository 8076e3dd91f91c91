"""One publish at a time: this machine's lock (flock on a file of the state
folder), and the lock folder in the repository, which a publish on another
host sees too. Each lock names its owner (host, process, start, time); a
lock folder left by a killed publish of this host is taken over, and the
pool files it names as begun are removed."""

import fcntl
import hashlib
import os
import shutil
import signal
import socket
import stat
import tempfile
import time

from .interruptions import SIGNALS
from .common import LOCK, POOL, Refusal, STAGE_PREFIX, write
from .share import SMALL, pool_names, share_bytes, share_folder, share_stat
from .record import state_folder


def process_start(pid):
    """The start time of the process PID, as /proc gives it, or ""."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as status:
            return status.read().rpartition(")")[2].split()[19]
    except (OSError, IndexError):
        return ""


def owner_line():
    pid = os.getpid()
    return (f"{socket.gethostname()} {pid} {process_start(pid) or '-'} "
            f"{time.strftime('%Y-%m-%dT%H:%M:%SZ', time.gmtime())}")


def owner_of(line):
    """The host, process, start and time of a lock's owner line."""
    words = (line.split() + ["?"] * 4)[:4]
    return {"host": words[0], "pid": words[1], "start": words[2], "since": words[3]}


def gone(owner):
    """Whether the publish that holds a lock of this host has ended."""
    pid = owner["pid"]
    if owner["host"] != socket.gethostname() or not (pid.isascii() and pid.isdigit() and 0 < int(pid) < 1 << 31):
        return False
    try:
        os.kill(int(owner["pid"]), 0)
    except ProcessLookupError:
        return True
    except PermissionError:
        pass
    return owner["start"] not in ("-", process_start(owner["pid"]))


def busy(path, owner):
    return Refusal(f"{path} is being published by process {owner['pid']} on {owner['host']} since "
                   f"{owner['since']}: wait for it to end; if no publish runs there, remove the folder "
                   f"{path}/{LOCK}, then publish again")


def local_lock(path, shown):
    """Holds this machine's lock on the repository at PATH for the life of
    the process; refuses when another publish holds it."""
    name = hashlib.sha256(os.path.realpath(path).encode()).hexdigest()[:32]
    handle = open(os.path.join(state_folder(), f"lock-{name}"), "a+", encoding="utf-8")
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        # The holder writes its line just after it takes the lock.
        for _ in range(100):
            handle.seek(0)
            line = handle.read()
            if line.endswith("\n"):
                break
            time.sleep(0.02)
        raise busy(shown, owner_of(line)) from None
    handle.seek(0)
    handle.truncate()
    handle.write(owner_line() + "\n")
    handle.flush()
    return handle


def share_lock(path, shown):
    """The lock folder in the repository: none, or one left by a publish of
    this host that has ended (its owner and the pool files it had begun to
    add); refuses one that a publish holds."""
    todo = f"remove the folder {shown}/{LOCK}, then publish again"
    if share_stat(path, LOCK, shown) is None:
        return None
    record = share_bytes(path, f"{LOCK}/owner", shown, SMALL, f"the share was changed; {todo}")
    if record is None:
        raise busy(shown, owner_of("? ? - ?"))
    if len(record) > SMALL:
        raise Refusal(f"{shown}/{LOCK}/owner: it is larger than {SMALL} bytes, far more than a publish writes: "
                      f"the share was changed; {todo}")
    lines = record.decode(errors="replace").splitlines()
    owner = owner_of(lines[0] if lines else "")
    if not gone(owner):
        raise busy(shown, owner)
    return pool_names(lines[1:], f"{shown}/{LOCK}/owner", f"the share was changed; {todo}")


def remove_left(path, shown, left, state):
    """Removes the pool files that LEFT names and no signed state does: a
    killed publish had begun to add them. Only a plain file of the pool
    folder itself is removed, never one through a link."""
    fd = share_folder(path, POOL.split("/"), shown)
    if fd is None:
        return
    try:
        for name in sorted(left - set(state.files)):
            try:
                facts = os.stat(name, dir_fd=fd, follow_symlinks=False)
            except FileNotFoundError:
                continue
            if stat.S_ISREG(facts.st_mode):
                os.unlink(name, dir_fd=fd)
    finally:
        os.close(fd)


def remove_entry(path):
    """Removes the file, link or folder PATH of this tool's own, never
    anything a link in it points at."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)  # which follows no link in it
    else:
        try:
            os.unlink(path)
        except OSError:
            pass


def drop_share_lock(path):
    """Removes the lock folder of the repository PATH whole: it is set aside
    under a name of its own first, so that a kill meanwhile leaves a folder
    that the next publish removes, never a lock without its owner."""
    aside = tempfile.mkdtemp(prefix=LOCK + "-", dir=path)
    try:
        os.replace(os.path.join(path, LOCK), os.path.join(aside, "lock"))
    finally:
        shutil.rmtree(aside, ignore_errors=True)


def take_share_lock(path, shown, left, adding):
    """Takes the lock folder in the repository, over one that LEFT says a
    publish of this host left: the pool files that it had begun to add and
    that no signed state names are removed, as are stage folders. The new
    lock names the pool files that this publish adds."""
    if left is not None:
        drop_share_lock(path)
    fresh = tempfile.mkdtemp(prefix=LOCK + "-", dir=path)
    write(os.path.join(fresh, "owner"), "".join(line + "\n" for line in [owner_line(), *adding]).encode())
    try:
        os.rename(fresh, os.path.join(path, LOCK))
    except OSError:
        shutil.rmtree(fresh, ignore_errors=True)
        share_lock(path, shown)  # refuses, naming the publish that took it
        raise
    for name in os.listdir(path):
        if name.startswith(STAGE_PREFIX) or name.startswith(LOCK + "-"):
            remove_entry(os.path.join(path, name))


def clear_left(path, shown, left, state):
    """Takes over the lock that LEFT says a killed publish of this host
    left, removes what it had begun to add and its stage folders, and lets
    the lock go: for a publish that has nothing to add itself."""
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
    try:
        take_share_lock(path, shown, left, [])
        try:
            remove_left(path, shown, left, state)
        finally:
            drop_share_lock(path)
    finally:
        signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)
