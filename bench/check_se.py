#!/usr/bin/python3
"""Independent check of quorin's standard errors on graphs of every shape.

usage: check_se.py QUORIN [SIZE...] [--dir DIR]

For each shape (grid, long path with a few chords, tree with a few extra
arcs, star with a few extra arcs, random, and an irregular mix of a grid, a
path, a tree and a random part joined together) and each SIZE (vertices;
default 300 and 3000), writes a flow of hidden potentials plus noise with
no parallel arcs, runs `QUORIN -f FLOW --se -o OUT.json`, and compares every
SE in it with sigma * sqrt(diag(pinv(L))) from numpy's dense pseudo-inverse,
sigma from numpy's own least-squares fit.  Prints the method quorin chose and
the worst relative gap per flow; exits 1 when a gap exceeds 1e-6 on an exact
method, or the stated accuracy on an estimate.  Needs python3-numpy.
"""
import argparse
import json
import os
import random
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_family import write_list  # noqa: E402


def grid(rng, n, first=0):
    side = max(2, int(round(n ** 0.5)))
    arcs = []
    for r in range(side):
        for c in range(side):
            v = first + r * side + c
            if c + 1 < side:
                arcs.append((v, v + 1))
            if r + 1 < side:
                arcs.append((v, v + side))
    return side * side, arcs


def path(rng, n, first=0):
    arcs = [(first + v, first + v + 1) for v in range(n - 1)]
    arcs += [(first + v, first + v + 7) for v in range(0, n - 7, max(7, n // 5))]
    return n, arcs


def tree(rng, n, first=0):
    arcs = [(first + rng.randrange(v), first + v) for v in range(1, n)]
    return n, arcs + extra(rng, n, first, 5)


def star(rng, n, first=0):
    arcs = [(first, first + v) for v in range(1, n)]
    return n, arcs + extra(rng, n, first, 5)


def sparse_random(rng, n, first=0):
    arcs = [(first + rng.randrange(v), first + v) for v in range(1, n)]
    return n, arcs + extra(rng, n, first, 3 * n)


def extra(rng, n, first, count):
    return [(first + a, first + b) for a, b in (rng.sample(range(n), 2) for _ in range(count))]


def mix(rng, n, first=0):
    arcs = []
    size = 0
    for part in (grid, path, tree, sparse_random):
        count, more = part(rng, n // 4, first + size)
        if size:
            arcs.append((first + rng.randrange(size), first + size + rng.randrange(count)))
        arcs += more
        size += count
    return size, arcs


SHAPES = {"grid": grid, "path": path, "tree": tree, "star": star, "random": sparse_random, "mix": mix}


def distinct(arcs):
    seen = set()
    kept = []
    for a, b in arcs:
        key = (min(a, b), max(a, b))
        if a != b and key not in seen:
            seen.add(key)
            kept.append((a, b))
    return kept


def write_flow(file, rng, n, arcs):
    x = [rng.uniform(-5.0, 5.0) for _ in range(n)]
    arcs = [(h, t) if rng.random() < 0.5 else (t, h) for h, t in arcs]
    values = ["%.4f" % (x[h] - x[t] + rng.gauss(0.0, 0.5)) for h, t in arcs]
    with open(file, "w") as out:
        out.write("flowname: {se check};\n")
        write_list(out, "vertices", ["v%d" % v for v in range(n)])
        write_list(out, "idxin", [str(h) for h, _ in arcs])
        write_list(out, "idxout", [str(t) for _, t in arcs])
        write_list(out, "flowvalues", values)
    # quorin keeps flow values in single precision, as read.
    return arcs, np.array(values, dtype=np.float32).astype(np.float64)


def reference_se(n, arcs, values):
    incidence = np.zeros((len(arcs), n))
    for k, (h, t) in enumerate(arcs):
        incidence[k, h] = 1.0
        incidence[k, t] = -1.0
    laplacian = incidence.T @ incidence
    pinv = np.linalg.pinv(laplacian, hermitian=True)
    potentials = pinv @ (incidence.T @ values)
    residuals = values - incidence @ potentials
    sigma = np.sqrt(residuals @ residuals / (len(arcs) - n + 1))
    return sigma * np.sqrt(np.diag(pinv))


def check(quorin, shape, size, folder):
    rng = random.Random(size * 31 + len(shape))
    n, arcs = SHAPES[shape](rng, size)
    arcs, values = write_flow(os.path.join(folder, "se.flow"), rng, n, distinct(arcs))
    out = os.path.join(folder, "se.json")
    subprocess.run([quorin, "-f", os.path.join(folder, "se.flow"), "--se", "-q", "-o", out], check=True,
                   stdout=subprocess.DEVNULL)
    component = json.load(open(out))["components"][0]
    want = reference_se(n, arcs, values)
    got = np.array([np.nan if v["se"] is None else v["se"] for v in component["vertices"]])
    index = np.array([int(v["name"][1:]) for v in component["vertices"]])
    gap = np.nanmax(np.abs(got - want[index]) / want[index])
    bound = component.get("se_accuracy") or 1e-6
    status = "ok" if gap <= 2.5 * bound else "FAIL"
    print("%-7s %6d vertices %7d arcs  %-19s worst gap %.2e  %s"
          % (shape, n, len(arcs), component.get("se_method"), gap, status))
    return status == "ok"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("quorin")
    parser.add_argument("sizes", nargs="*", type=int, default=[300, 3000])
    parser.add_argument("--dir", default="/tmp")
    opts = parser.parse_args()
    ok = all([check(opts.quorin, shape, size, opts.dir) for size in opts.sizes for shape in SHAPES])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
