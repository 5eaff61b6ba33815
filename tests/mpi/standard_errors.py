#!/usr/bin/env python3
"""Standard errors (--se) of quorin-mpi at several rank counts.

Usage: standard_errors.py QUORIN LAUNCHER QUORIN_MPI NP...

With the default gather limit every component is solved whole on one rank
with quorin's own standard errors: the report and the results file must be
byte for byte quorin's.

With a gather limit of 0 every component of two or more vertices is solved on
all ranks, and no rank holds it: there the diagonal of the pseudo-inverse of
the Laplacian is estimated.  Then, for every component and rank count:
- sigma equals quorin's within 1e-9 relative (undefined for a tree alike);
- each standard error, divided by sigma, lies within the accuracy the run
  reports for the component of sqrt((L^+)_ii), L^+ found here by numpy from
  the arcs (a dense pseudo-inverse), in the sense that accuracy has: it is
  1.96 estimated standard deviations of each vertex's estimate (95%
  confidence), taken at the worst vertex.  So at most a tenth of the
  vertices (one, in a component of fewer than ten) may lie outside it, and
  none beyond 2.5 times it (as quorin's own test of the estimate allows);
- the report is quorin's, the potentials as the families test compares them
  and each printed standard error within that accuracy of quorin's (exact)
  one by the same rule, with one line more per estimated component saying
  how it was found.
"""
import json
import os
import random
import re
import subprocess
import sys
import tempfile

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import families  # noqa: E402
import results_files  # noqa: E402

ESTIMATE_LINE = re.compile(r"^ SE estimated from \d+ random probes: each within [0-9.]+% at 95% confidence$")


def flows(rng):
    """(name, n, arcs, aggregation, options) of each case."""
    n, arcs, _ = families.family("components", rng)
    # A tree of six vertices after the others: no arc beyond a spanning
    # tree, so no sigma and no standard errors.
    arcs += [(n + i, n + i + 1, families.value(rng)) for i in range(5)]
    yield "components", n + 6, arcs, None, ["-s", "-o", "r.json"]
    n, arcs, aggregation = families.family("aggregated", rng)
    yield "aggregated", n, arcs, aggregation, ["-w", "-r", "0,100", "-o", "r.json"]
    yield "random", 250, families.random_graph(rng, 250, 1500), None, ["-o", "r.json"]


def solver_arcs(arcs, aggregation):
    """The arcs the Laplacian counts: aggregation merges the arcs between the
    same two vertices, either way round; loops count nowhere."""
    pairs = [tuple(sorted((t, h))) for t, h, _ in arcs if t != h]
    return sorted(set(pairs)) if aggregation in ("sum", "average") else pairs


def exact_diagonals(n, pairs):
    """By vertex: (L^+)_ii of its component's Laplacian."""
    components, _ = results_files.labelling(n, [(a, b, None) for a, b in pairs])
    diagonal = {}
    for vertices in components:
        place = {v: i for i, v in enumerate(vertices)}
        laplacian = numpy.zeros((len(vertices), len(vertices)))
        for a, b in pairs:
            if a in place:
                i, j = place[a], place[b]
                laplacian[i, i] += 1
                laplacian[j, j] += 1
                laplacian[i, j] -= 1
                laplacian[j, i] -= 1
        inverse = numpy.linalg.pinv(laplacian)
        for v, i in place.items():
            diagonal[v] = inverse[i, i]
    return diagonal


def outside_accuracy(relative_errors, accuracy):
    """Why the errors break the rule above, or None."""
    worst = max(relative_errors)
    outside = sum(e > accuracy for e in relative_errors)
    if worst > 2.5 * accuracy:
        return f"an SE is {worst:.4%} off, beyond 2.5 times the accuracy {accuracy:.4%}"
    if outside > max(1, len(relative_errors) // 10):
        return f"{outside} of {len(relative_errors)} SEs are further off than the accuracy {accuracy:.4%}"
    return None


def check_results(expected, actual, diagonal, label):
    """sigma against quorin's, each SE against the exact diagonal; returns
    the accuracy reported by component id and the failures."""
    failures = []
    accuracy = {}
    ours = {c["id"]: c for c in actual["components"]}
    for reference in expected["components"]:
        c = ours[reference["id"]]
        where = f"{label} Comp_{c['id']}"
        if reference["sigma"] is None or c["sigma"] is None:
            if reference["sigma"] != c["sigma"] or any(v["se"] is not None for v in c["vertices"]):
                failures.append(f"{where}: sigma {c['sigma']} where quorin has {reference['sigma']}")
            continue
        if abs(c["sigma"] - reference["sigma"]) > 1e-9 * abs(reference["sigma"]):
            failures.append(f"{where}: sigma {c['sigma']!r} vs quorin's {reference['sigma']!r}")
        if c["se_method"] != "estimate" or not 0 < c["se_accuracy"] < 1:
            failures.append(f"{where}: method {c['se_method']}, accuracy {c.get('se_accuracy')}")
            continue
        accuracy[c["id"]] = c["se_accuracy"]
        errors = []
        for vertex in c["vertices"]:
            exact = diagonal[vertex["index"]] ** 0.5
            errors.append(abs(vertex["se"] / c["sigma"] - exact) / exact)
        problem = outside_accuracy(errors, c["se_accuracy"])
        if problem:
            failures.append(f"{where}: against the exact values, {problem}")
    return accuracy, failures


def check_report(expected, actual, accuracy, label):
    """The report against quorin's: each SE within its component's
    accuracy, every other number as the families test compares them."""
    lines = [line for line in actual.split("\n") if not ESTIMATE_LINE.match(line)]
    estimated = len(actual.split("\n")) - len(lines)
    if estimated != len(accuracy):
        return [f"{label}: {estimated} estimate lines for {len(accuracy)} estimated components"]
    expected_lines = expected.split("\n")
    if len(lines) != len(expected_lines):
        return [f"{label}: the report has {len(lines)} lines, quorin's {len(expected_lines)}"]
    component = 0
    plain_e, plain_a = [], []
    errors = {}
    for e, a in zip(expected_lines, lines):
        heading = re.match(r"Comp_(\d+) ", e)
        if heading:
            component = int(heading.group(1))
        if heading or " \u00b1 " not in e:
            plain_e.append(e)
            plain_a.append(a)
            continue
        (left_e, se_e), (left_a, se_a) = e.split(" \u00b1 "), a.split(" \u00b1 ")
        plain_e.append(left_e)
        plain_a.append(left_a)
        # quorin's SE is printed to six digits.
        errors.setdefault(component, []).append(max(0.0, abs(float(se_a) / float(se_e) - 1) - 5e-6))
    found = []
    for component, relative in errors.items():
        problem = outside_accuracy(relative, accuracy[component])
        if problem:
            found.append(f"{label}: Comp_{component} in the report against quorin's: {problem}")
    ok, note = families.agree("\n".join(plain_e), "\n".join(plain_a))
    return found + ([] if ok else [f"{label}: {note}"])


def main():
    quorin, launcher, quorin_mpi = (os.path.abspath(p) for p in sys.argv[1:4])
    ranks = sys.argv[4:]
    rng = random.Random(7)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, n, arcs, aggregation, options in flows(rng):
            families.write_flow(os.path.join(tmp, "f.flow"), name, n, arcs, aggregation)
            args = ["-f", "f.flow", "--se"] + options
            expected = families.run(["bash", "-c", 'exec -a quorin "$0" "$@"', quorin] + args, tmp)
            with open(os.path.join(tmp, "r.json"), encoding="utf-8") as f:
                expected_text = f.read()
            expected_json = json.loads(expected_text)
            diagonal = exact_diagonals(n, solver_arcs(arcs, aggregation))
            for limit in ["default", "0"]:
                env = dict(os.environ, QUORIN_MPI_BIN=quorin_mpi)
                env.pop("QUORIN_MPI_GATHER_LIMIT", None)
                if limit != "default":
                    env["QUORIN_MPI_GATHER_LIMIT"] = limit
                for np_ in ranks:
                    env["QUORIN_MPI_NP"] = np_
                    os.remove(os.path.join(tmp, "r.json"))
                    actual = families.run([launcher] + args, tmp, env)
                    with open(os.path.join(tmp, "r.json"), encoding="utf-8") as f:
                        actual_text = f.read()
                    label = f"{name} {' '.join(args[2:])} -np {np_} (limit {limit})"
                    found = []
                    if actual[1:] != expected[1:]:
                        found.append(f"{label}: status or standard error differ: {actual[1:]!r}")
                    if limit == "default":
                        if actual[0] != expected[0] or actual_text != expected_text:
                            found.append(f"{label}: report or results file not quorin's byte for byte")
                    else:
                        accuracy, bad = check_results(expected_json, json.loads(actual_text), diagonal, label)
                        found += bad + check_report(expected[0], actual[0], accuracy, label)
                    print(f"{label}: {'agrees' if not found else 'DIFFERS'}")
                    failures += found
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
