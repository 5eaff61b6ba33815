#!/usr/bin/python3
"""Independent check of quorin's potentials, and the scipy peer's timing.

usage: check_potentials.py FLOW REPORT [--path]

Reads the flow file with numpy, solves every component's least-squares
potentials with scipy (Jacobi-preconditioned conjugate gradients on the
grounded Laplacian to a relative residual of 1e-12; with --path, a path
v0 - v1 - ... is integrated exactly along itself instead, as a generic solver
loses digits there), and compares them with the potentials printed in
REPORT (six significant digits), after rounding the flow values to single
precision as quorin reads them.  Prints the time scipy took for the solve
alone and for reading plus solving, and the worst disagreement; exits 1 when
a printed potential is off by more than one unit in its last digit.
"""
import re
import sys
import time

import numpy as np
import scipy.sparse as sp
import scipy.sparse.csgraph as csgraph
import scipy.sparse.linalg as spla


def read_flow(path):
    text = open(path).read()
    text = "".join(line for line in text.splitlines() if not line.lstrip().startswith("#"))
    lists = {}
    for statement in text.split(";"):
        if ":" not in statement:
            continue
        key, value = statement.split(":", 1)
        lists[key.strip()] = value.strip().strip("{}").replace("\n", "").replace(" ", "")
    names = lists["vertices"].split(",")
    heads = np.array(lists["idxin"].split(","), dtype=np.int64)
    tails = np.array(lists["idxout"].split(","), dtype=np.int64)
    # quorin keeps flow values in single precision, as read.
    values = np.array(lists["flowvalues"].split(","), dtype=np.float32).astype(np.float64)
    return names, heads, tails, values


def solve(n, heads, tails, values, path):
    if path:
        # Arc k joins v_k and v_k+1 in one direction or the other.
        lo = np.minimum(heads, tails)
        step = np.where(heads > tails, values, -values)
        x = np.zeros(n)
        x[lo + 1] = step
        x = np.cumsum(x)
        return x - x.mean(), 0
    m = len(heads)
    a = sp.csr_matrix((np.concatenate([np.ones(m), -np.ones(m)]),
                       (np.concatenate([np.arange(m), np.arange(m)]), np.concatenate([heads, tails]))),
                      shape=(m, n))
    laplacian = (a.T @ a).tocsr()
    b = a.T @ values
    count, labels = csgraph.connected_components(laplacian, directed=False)
    x = np.zeros(n)
    iterations = 0
    for c in range(count):
        members = np.flatnonzero(labels == c)
        if len(members) < 2:
            continue
        sub = laplacian[members][:, members]
        keep = members[:-1]
        grounded = sub[:-1, :-1].tocsr()
        rhs = b[keep]
        inverse = sp.diags(1.0 / grounded.diagonal())
        counter = [0]

        def count_step(_):
            counter[0] += 1

        try:
            solution, info = spla.cg(grounded, rhs, rtol=1e-12, atol=0.0, M=inverse, maxiter=100000,
                                     callback=count_step)
        except TypeError:  # scipy before 1.12 names the tolerance tol
            solution, info = spla.cg(grounded, rhs, tol=1e-12, atol=0.0, M=inverse, maxiter=100000,
                                     callback=count_step)
        iterations += counter[0]
        full = np.append(solution, 0.0)
        x[members] = full - full.mean()
    return x, iterations


def read_report(path, n):
    printed = np.full(n, np.nan)
    pattern = re.compile(rb"^\s*\S*\((\d+)\) -> (\S+)$")
    inside = False
    with open(path, "rb") as report:
        for line in report:
            if line.startswith(b"  Potential"):
                inside = True
            elif line.startswith(b"  Weight") or line.startswith(b"  aggregation:"):
                inside = False
            elif inside:
                match = pattern.match(line)
                if match:
                    printed[int(match.group(1))] = float(match.group(2))
    return printed


def main():
    flow, report = sys.argv[1], sys.argv[2]
    path = "--path" in sys.argv[3:]
    start = time.perf_counter()
    names, heads, tails, values = read_flow(flow)
    read_seconds = time.perf_counter() - start
    start = time.perf_counter()
    x, iterations = solve(len(names), heads, tails, values, path)
    solve_seconds = time.perf_counter() - start
    printed = read_report(report, len(names))
    shown = ~np.isnan(printed)
    scale = np.abs(x[shown]).max()
    # One unit in the sixth significant digit of each printed value; values
    # a billion times below the largest are compared with the largest's.
    magnitude = np.maximum(np.abs(printed[shown]), 1e-9 * scale)
    unit = 10.0 ** (np.floor(np.log10(magnitude)) - 5)
    worst = (np.abs(printed[shown] - x[shown]) / unit).max()
    print("scipy read %.2f s, solve %.2f s (%d CG iterations); %d potentials compared, "
          "worst gap %.3f units of the last printed digit" % (read_seconds, solve_seconds, iterations,
                                                              shown.sum(), worst))
    return 0 if worst <= 1.0 and shown.sum() > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
