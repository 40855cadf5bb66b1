#!/usr/bin/env python3
"""Times commands side by side in alternating rounds and prints each as a
ratio to the first one, with its spread.

Each round runs every command once, in turn (after an untimed --prepare
command, if given), so that a machine shared with other work slows all of
them alike. For every command the table gives, over the rounds:

  - the median wall time and its interquartile range;
  - the median of the per-round ratios to the first command's wall time, and
    their interquartile range: a ratio is taken within one round, so a slow
    moment of the machine cancels out;
  - the median of the per-round differences from the first command's wall
    time, in milliseconds (what a short command adds);
  - the median processor time (user + system, of the command and everything
    it waited for) and its ratio to the first command's;
  - the peak resident set of one more run (GNU time).

Commands are run without a shell (split as a shell would split words, no
expansion); give "bash -c '...'" for one that needs a shell.

Usage: alternate.py [--rounds N] [--warmup N] [--prepare CMD] [--out DIR]
                    [--title TEXT] [--csv FILE] [--ratio I/J]... NAME|COMMAND...
  --out DIR   the output folder: its file system is named in the table
  --ratio I/J also the median and interquartile range of the per-round
              ratios of command I's wall time to command J's (counted from 1
              in the order given), below the table
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time


def quartiles(values):
    """The first quartile, the median and the third quartile."""
    if len(values) == 1:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3


def run(argv):
    """Runs argv once; returns wall seconds and user + system seconds. Spawned
    without copying this interpreter, which would cost milliseconds a run."""
    with tempfile.TemporaryFile() as err:
        actions = [
            (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
            (os.POSIX_SPAWN_DUP2, err.fileno(), 2),
        ]
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            err.seek(0)
            sys.stderr.write(
                "alternate: failed (%d): %s\n%s" % (code, shlex.join(argv), err.read().decode(errors="replace"))
            )
            sys.exit(1)
    return wall, usage.ru_utime + usage.ru_stime


def peak_rss(argv):
    """The peak resident set of one more run, in KiB, as GNU time reports it.
    A separate run: a spawned child's own figure includes this interpreter."""
    try:
        result = subprocess.run(
            ["/usr/bin/time", "-f", "%M", "--"] + argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True
        )
        return int(result.stderr.strip().splitlines()[-1])
    except (OSError, ValueError, IndexError):
        return 0


def file_system(folder):
    """The type of the file system holding folder, as findmnt names it."""
    try:
        return subprocess.run(
            ["findmnt", "-n", "-o", "FSTYPE", "--target", folder], capture_output=True, text=True, check=True
        ).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "?"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--prepare")
    parser.add_argument("--out")
    parser.add_argument("--title")
    parser.add_argument("--csv")
    parser.add_argument("--ratio", action="append", default=[])
    parser.add_argument("commands", nargs="+", metavar="NAME|COMMAND")
    args = parser.parse_args()

    names, argvs = [], []
    for item in args.commands:
        name, _, command = item.partition("|")
        names.append(name)
        argvs.append(shlex.split(command))
    prepare = shlex.split(args.prepare) if args.prepare else None

    def once(i):
        if prepare:
            subprocess.run(prepare, check=True)
        return run(argvs[i])

    for _ in range(args.warmup):
        for i in range(len(argvs)):
            once(i)
    walls = [[] for _ in argvs]
    cpus = [[] for _ in argvs]
    rss = [0 for _ in argvs]
    for round_ in range(args.rounds):
        for i in range(len(argvs)):
            wall, cpu = once(i)
            walls[i].append(wall)
            cpus[i].append(cpu)
    for i in range(len(argvs)):
        if prepare:
            subprocess.run(prepare, check=True)
        rss[i] = peak_rss(argvs[i])

    if args.title:
        print(args.title)
    where = ""
    if args.out:
        where = ", output on %s (%s)" % (file_system(args.out), args.out)
    print("  %d alternating rounds after %d warm-up%s; %s" % (args.rounds, args.warmup, where, spread_note()))
    print(
        "  %-46s %17s %19s %8s %7s %7s %8s"
        % ("", "wall ms (IQR)", "x first (IQR)", "+ms", "cpu ms", "x first", "RSS KiB")
    )
    base_cpu = statistics.median(cpus[0])
    rows = []
    for i, name in enumerate(names):
        q1, q2, q3 = quartiles(walls[i])
        r1, r2, r3 = quartiles([walls[i][k] / walls[0][k] for k in range(args.rounds)])
        more = statistics.median([walls[i][k] - walls[0][k] for k in range(args.rounds)])
        cpu = statistics.median(cpus[i])
        print(
            "  %-46s %7.1f (%3.0f%%) %7.3f (%.2f-%.2f) %8.2f %7.1f %7.2f %8d"
            % (
                name,
                q2 * 1e3,
                100 * (q3 - q1) / q2,
                r2,
                r1,
                r3,
                more * 1e3,
                cpu * 1e3,
                cpu / base_cpu if base_cpu else 0,
                rss[i],
            )
        )
        rows.append((name, q2, q1, q3, r2, r1, r3, cpu, rss[i]))
    for pair in args.ratio:
        i, j = (int(n) - 1 for n in pair.split("/"))
        r1, r2, r3 = quartiles([walls[i][k] / walls[j][k] for k in range(args.rounds)])
        print("  %s / %s: %.3f (%.2f-%.2f)" % (names[i], names[j], r2, r1, r3))
    if args.csv:
        with open(args.csv, "w") as out:
            out.write("name,wall_median,wall_q1,wall_q3,ratio_median,ratio_q1,ratio_q3,cpu_median,max_rss_kib\n")
            for row in rows:
                out.write('"%s",%s\n' % (row[0], ",".join("%.6f" % v for v in row[1:])))


def spread_note():
    load = os.getloadavg()[0]
    return "load average %.1f on %d processors" % (load, os.cpu_count())


if __name__ == "__main__":
    main()
