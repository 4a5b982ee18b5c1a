#!/usr/bin/env python3
"""Runs a command and prints the CPU seconds (user + system) the kernel
counted for it and everything it waited for, to the microsecond; GNU time
prints them in steps of 10 ms, too coarse for a recorder that costs a few
hundredths of a second. The command's own output goes to --log (default: none).

Usage: cpu_of.py [--log FILE] [--out FILE] -- COMMAND [ARGS...]
Exit status: the command's."""
import os
import sys


def main(argv):
    log = os.devnull
    out = None
    while argv and argv[0] != "--":
        option, value = argv[0], argv[1]
        if option == "--log":
            log = value
        elif option == "--out":
            out = value
        else:
            sys.exit("cpu_of.py: unknown option " + option)
        argv = argv[2:]
    command = argv[1:]
    if not command:
        sys.exit(__doc__)
    pid = os.fork()
    if pid == 0:
        fd = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    text = "%.6f\n" % (usage.ru_utime + usage.ru_stime)
    if out:
        with open(out, "w") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
