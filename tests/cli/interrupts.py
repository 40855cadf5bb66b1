"""Runs that are interrupted: a signal sent while the command waits in a
read of a FIFO, or while its standard output, a pipe of one page, is full.
"""

import fcntl
import os
import select
import struct
import subprocess
import tempfile
import termios
import threading
import time

# fcntl's F_SETPIPE_SZ (Linux), which Python names from 3.10 on.
F_SETPIPE_SZ = getattr(fcntl, "F_SETPIPE_SZ", 1031)

# -- an interrupted run ------------------------------------------------------

def interrupt_while_reading(command, cwd, env, fifo, marker, sig):
    """Runs command in cwd, its stdout in a file of its own, while a FIFO made
    at fifo gives 5000 bytes and then stays open, so that the command ends up
    waiting in a read. Once marker is on its stdout (and a moment later, when
    the command waits in that read) it is sent sig. Returns (exit code,
    stdout bytes), or (None, fault) when the command ended before the signal
    or still ran 60 s after it."""
    os.mkfifo(fifo)
    stop = threading.Event()

    def feed():
        # Opened for reading and writing, the FIFO opens at once and has a
        # writer before the command opens it, whenever that is.
        fd = os.open(fifo, os.O_RDWR)
        try:
            os.write(fd, b"\0" * 5000)
            stop.wait(120)
        finally:
            os.close(fd)

    threading.Thread(target=feed, daemon=True).start()
    with tempfile.NamedTemporaryFile(prefix="kerfcut-out-") as out:
        try:
            proc = subprocess.Popen(command, cwd=cwd, stdout=out, stdin=subprocess.DEVNULL,
                                    env=env)
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and proc.poll() is None:
                with open(out.name, "rb") as f:
                    if marker in f.read():
                        break
                time.sleep(0.1)
            if proc.poll() is not None:
                return None, "ended before it was interrupted, exit %d" % proc.returncode
            time.sleep(0.3)
            code, fault = signal_and_wait(proc, sig)
            if fault:
                return None, fault
        finally:
            stop.set()
        with open(out.name, "rb") as f:
            return code, f.read()


def signal_and_wait(proc, sig):
    """Sends sig to proc and waits for it to end: (exit code, None), or
    (None, fault) when it still runs 60 s later (it is then killed)."""
    proc.send_signal(sig)
    try:
        return proc.wait(60), None
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None, "still running 60 s after %s" % sig.name


def interrupt_while_writing(command, cwd, env, marker, sig, ready):
    """Runs command in cwd with its stdout a pipe of one page, which is read
    until marker is in it and then no more, so that the command ends up
    waiting to write its report. Once it waits (the pipe fills no further)
    and ready() is true, it is sent sig. Returns (exit code, stdout bytes
    read), or (None, fault) when the command ended before the signal, never
    came to wait, or still ran 60 s after the signal."""
    read_end, write_end = os.pipe()
    try:
        fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
        proc = subprocess.Popen(command, cwd=cwd, stdout=write_end, stdin=subprocess.DEVNULL,
                                env=env)
    finally:
        os.close(write_end)
    try:
        seen = b""
        deadline = time.monotonic() + 120
        while marker not in seen and time.monotonic() < deadline and proc.poll() is None:
            if select.select([read_end], [], [], 0.1)[0]:
                seen += os.read(read_end, 65536)
        # Unread, the pipe fills until the command waits in a write.
        held, still = -1, 0
        while still < 5 and time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.1)
            now = struct.unpack("i", fcntl.ioctl(read_end, termios.FIONREAD, b"\0\0\0\0"))[0]
            still = still + 1 if now == held else 0
            held = now
        if proc.poll() is not None:
            return None, "ended before it was interrupted, exit %d" % proc.returncode
        if still < 5 or not ready():
            proc.kill()
            proc.wait()
            return None, "never came to wait with its stdout full (%r)" % seen[-200:]
        code, fault = signal_and_wait(proc, sig)
        return (None, fault) if fault else (code, seen)
    finally:
        os.close(read_end)
