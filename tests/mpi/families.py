#!/usr/bin/env python3
"""Randomized flows of every graph family, run by quorin and by quorin-mpi at
several rank counts: the reports must agree.

Usage: families.py QUORIN LAUNCHER QUORIN_MPI SEED NP...

The single process is the reference.  Both programs print six significant
digits of values that they compute to a relative residual of 1e-12 by
different iterations (and, under hypre, in an order of summation that
depends on the rank count), so a value lying on a rounding boundary of its
sixth digit may print one unit apart.  Lines are therefore compared as text
first; a line that differs must have the same words, and each pair of
numbers in it may differ by at most one unit in the sixth significant digit
of the larger, or by 1e-9 of the largest magnitude in the report (noise
around zero, which has no digits of its own).  Sorted tables may order
alternatives whose values agree so either way.

With the default gather limit every component is solved whole on one rank by
quorin's own solver, on the same system as in one process: then the report
and the results file (-o) must be byte for byte quorin's, at every rank count;
so must the report be for a tree, which both integrate along it wherever it
is.
With a gather limit of 0 every component is solved on all ranks, none holding
it whole (hypre, the tables sorted across the ranks); with a limit between
the component sizes both ways meet in one run.  There the report and the
results file are compared as above, number by number.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from make_family import joined_arcs  # noqa: E402

NUMBER = re.compile(r"-?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?")


def write_flow(path, name, n, arcs, aggmethod=None):
    heads = ",".join(str(h) for _, h, _ in arcs)
    tails = ",".join(str(t) for t, _, _ in arcs)
    values = ",".join(v for _, _, v in arcs)
    with open(path, "w") as f:
        f.write(f"flowname: {{{name}}};\n")
        f.write("vertices: {" + ",".join(f"v{i}" for i in range(n)) + "};\n")
        f.write(f"idxin: {{{heads}}};\nidxout: {{{tails}}};\nflowvalues: {{{values}}};\n")
        if aggmethod:
            f.write(f"aggmethod: {{{aggmethod}}};\n")


def value(rng):
    return f"{rng.uniform(-5, 5):.3f}"


def random_graph(rng, n, m, first=0):
    arcs = []
    for i in range(1, n):  # a random tree keeps it connected
        arcs.append((first + rng.randrange(i), first + i, value(rng)))
    while len(arcs) < m:
        t, h = rng.sample(range(n), 2)
        arcs.append((first + t, first + h, value(rng)))
    rng.shuffle(arcs)
    return arcs


def family(name, rng):
    if name == "random":
        return 400, random_graph(rng, 400, 1600), None
    if name == "grid":
        k = 45
        arcs = []
        for r in range(k):
            for c in range(k):
                v = r * k + c
                if c + 1 < k:
                    arcs.append((v, v + 1, value(rng)))
                if r + 1 < k:
                    arcs.append((v, v + k, value(rng)))
        return k * k, arcs, None
    if name == "path":
        n = 500
        arcs = [(i, i + 1, value(rng)) for i in range(n - 1)]
        arcs += [(rng.randrange(n), rng.randrange(n), value(rng)) for _ in range(6)]
        arcs = [a for a in arcs if a[0] != a[1]]
        return n, arcs, None
    if name == "components":
        arcs = []
        sizes = [150, 200, 3, 130, 2, 170]
        first = 0
        for size in sizes:
            arcs += random_graph(rng, size, 3 * size, first)
            first += size
        n = first + 7  # isolated vertices at the end and between
        rng.shuffle(arcs)
        return n, arcs, None
    if name == "complete":
        n = 40
        arcs = [(i, j, value(rng)) for i in range(n) for j in range(i + 1, n)]
        rng.shuffle(arcs)
        return n, arcs, "sum"
    if name == "aggregated":
        pairs = [tuple(rng.sample(range(300), 2)) for _ in range(700)]
        pairs += [(rng.randrange(i), i) for i in range(1, 300)]
        arcs = []
        for _ in range(2500):
            t, h = rng.choice(pairs)
            if rng.random() < 0.5:
                t, h = h, t
            arcs.append((t, h, value(rng)))
        return 300, arcs, rng.choice(["sum", "average"])
    if name in ("tree", "mixed"):
        # One component of 10^5 vertices as comparisons come: stars, trees and
        # long paths (a tree only: pieces of up to 40,000 vertices, on which
        # a solve for the whole potential keeps fewer digits than the report
        # prints), or pieces of up to 2,000 of these with grids and random
        # ones, joined by a few arcs; numbered at random.
        n = 100000
        if name == "tree":
            arcs = joined_arcs(rng, n, ["path", "star", "tree"], 1, 40000)
            # Six decimals, so that no two leaves of a star tie exactly: tied
            # alternatives may take their ranks in the results in either order.
            return n, [(t, h, f"{rng.uniform(-5, 5):.6f}") for t, h in arcs], None
        arcs = joined_arcs(rng, n, ["path", "star", "tree", "grid", "random"], 2, 2000)
        # Judgements as they come: the difference of hidden potentials, with noise.
        x = [rng.uniform(-50, 50) for _ in range(n)]
        return n, [(t, h, f"{x[h] - x[t] + rng.gauss(0, 2):.6f}") for t, h in arcs], None
    raise ValueError(name)


def run(command, cwd, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, capture_output=True, text=True)
    return result.stdout, result.stderr, result.returncode


def close(a, b, scale):
    x, y = float(a), float(b)
    big = max(abs(x), abs(y))
    if big == 0 or abs(x - y) <= 1e-9 * scale:
        return True
    digit = 10.0 ** (int(f"{big:e}".split("e")[1]) - 5)
    return abs(x - y) <= digit * 1.000001


def lines_agree(le, la, scale, ties=None):
    """With `ties` (a one-element list counting down), whole numbers one apart
    pass too while the count lasts: the ranks of two alternatives whose
    potentials lie closer than the two solves agree may be swapped."""
    if NUMBER.sub("#", le) != NUMBER.sub("#", la):
        return False
    for a, b in zip(NUMBER.findall(le), NUMBER.findall(la)):
        if close(a, b, scale):
            continue
        if ties and ties[0] > 0 and a.isdigit() and b.isdigit() and abs(int(a) - int(b)) == 1:
            ties[0] -= 1
            continue
        return False
    return True


def agree(expected, actual):
    """Whether two reports agree by the rule above.  In a table sorted by
    value, alternatives whose values agree to the rule may stand in either
    order: a run of lines that differ in their words is compared as a set;
    and up to ten ranks in a results file may be one apart."""
    if expected == actual:
        return True, ""
    scale = max([abs(float(x)) for x in NUMBER.findall(expected)] + [1.0])
    lines_e, lines_a = expected.split("\n"), actual.split("\n")
    if len(lines_e) != len(lines_a):
        return False, "line counts differ"
    ties = [10]
    i = 0
    while i < len(lines_e):
        le, la = lines_e[i], lines_a[i]
        if le == la or lines_agree(le, la, scale, ties):
            i += 1
            continue
        j = i
        while j < len(lines_e) and lines_e[j] != lines_a[j] and not lines_agree(lines_e[j], lines_a[j], scale):
            j += 1
        if not all(lines_agree(x, y, scale) for x, y in zip(sorted(lines_e[i:j]), sorted(lines_a[i:j]))):
            return False, f"{le!r} vs {la!r}"
        i = j
    return True, "within the sixth digit"


def run_family(quorin, launcher, env, tmp, name, options, ranks):
    """Runs quorin and quorin-mpi at each rank count under `env` on f.flow;
    returns the number of disagreements."""
    whole = "QUORIN_MPI_GATHER_LIMIT" not in env
    # Both programs integrate a tree's flow along it, with no system to
    # solve: the same printed digits, wherever it is solved (the results
    # file's full digits differ in the last places, summed in other orders).
    exact = whole or name == "tree"
    results = "r.csv" if "-o" in options else None
    args = ["-f", "f.flow"] + options
    expected = run(["bash", "-c", 'exec -a quorin "$0" "$@"', quorin] + args, tmp)
    expected_file = open(os.path.join(tmp, results)).read() if results else None
    failures = 0
    for np_ in ranks:
        env["QUORIN_MPI_NP"] = np_
        if results:
            os.remove(os.path.join(tmp, results))
        actual = run([launcher] + args, tmp, env)
        if exact:
            ok, note = expected[0] == actual[0], "byte for byte"
        else:
            ok, note = agree(expected[0], actual[0])
        ok = ok and actual[1:] == expected[1:]
        if results:
            actual_file = open(os.path.join(tmp, results)).read()
            ok = ok and (actual_file == expected_file if whole else agree(expected_file, actual_file)[0])
        mode = "whole on ranks" if whole else "limit " + env["QUORIN_MPI_GATHER_LIMIT"]
        print(f"{name} {' '.join(options)} -np {np_} ({mode}): {'agrees' if ok else 'DIFFERS'} {note}")
        failures += not ok
    return failures


def main():
    quorin, launcher, quorin_mpi = (os.path.abspath(p) for p in sys.argv[1:4])
    seed = sys.argv[4]
    ranks = sys.argv[5:]
    rng = random.Random(int(seed))
    hypre = dict(os.environ, QUORIN_MPI_BIN=quorin_mpi, QUORIN_MPI_GATHER_LIMIT="0")
    mixed = dict(os.environ, QUORIN_MPI_BIN=quorin_mpi, QUORIN_MPI_GATHER_LIMIT="160")
    whole = dict(os.environ, QUORIN_MPI_BIN=quorin_mpi)
    whole.pop("QUORIN_MPI_GATHER_LIMIT", None)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name in ["random", "grid", "path", "components", "complete", "aggregated", "tree", "mixed"]:
            n, arcs, aggmethod = family(name, rng)
            write_flow(os.path.join(tmp, "f.flow"), name, n, arcs, aggmethod)
            options = rng.choice([[], ["-w"], ["-s", "-w"], ["-r", "0,100"]])
            failures += run_family(quorin, launcher, hypre, tmp, name, options, ranks)
            # -n 1e200: values far from 1, solved divided by a power of two.
            options = rng.choice([["-s", "-w", "-o", "r.csv"], ["-w", "-r", "1,10", "-o", "r.csv"],
                                  ["-w", "-n", "1e200", "-o", "r.csv"]])
            failures += run_family(quorin, launcher, mixed if name == "components" else hypre, tmp, name,
                                   options, ranks)
            options = rng.choice([["-s", "-w", "-r", "-10,10"], ["-q", "-o", "r.csv"], ["-w", "-o", "r.csv"]])
            failures += run_family(quorin, launcher, whole, tmp, name, options, ranks)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
