#!/usr/bin/env python3
"""The results files of -o written by quorin-mpi at several rank counts: each
must be byte for byte quorin's file for the same flow, and read back by
Python's csv and json parsers it must hold every vertex, in the file's order,
in the components that an independent labelling of the flow finds.

The flow is large enough that rank 0 receives the text in many pieces, one
component alone spanning several, and its components and isolated vertices
are spread over every rank's block of vertices.

With a gather limit below the big component's size, that component is solved
on all ranks (hypre) and its rows come from every rank: the files must then
agree with quorin's number by number (to the sixth digit, as families.py
compares), and their rank and scaled columns must be what the file's own
potentials give (ranks worked out here, ties sharing the smallest).  A small
flow whose potentials tie exactly, across the ranks' blocks, is checked
against a least-squares solution by numpy, with --se: every format must
carry the same numbers.

Usage: results_files.py QUORIN LAUNCHER QUORIN_MPI NP...
"""
import csv
import io
import json
import os
import random
import re
import subprocess
import sys
import tempfile

import numpy

from families import agree

SOLVER = re.compile(r'"solver": "[a-z-]*"')
SPECIAL = ['Caf\u00e9"Bleu"', "a\\b", '"', "\u00fcber", "x'y"]


def make_flow(rng, n_big=12000, n=20000):
    """A big component on vertices spread over the whole range, many small
    ones, and isolated vertices; returns names, arcs."""
    names = [f"v{i}" for i in range(n)]
    for i, name in enumerate(SPECIAL):
        names[rng.randrange(n)] = name + str(i)
    order = list(range(n))
    rng.shuffle(order)
    big, rest = order[:n_big], order[n_big:]
    arcs = []
    for i in range(1, len(big)):
        arcs.append((big[rng.randrange(i)], big[i], rng.uniform(-5, 5)))
    for _ in range(n_big):
        t, h = rng.sample(big, 2)
        arcs.append((t, h, rng.uniform(-5, 5)))
    at = 0
    while at + 3 < len(rest):  # pairs and triples, then a few isolated vertices
        size = rng.choice([2, 3, 0])
        group = rest[at:at + max(size, 1)]
        at += len(group)
        for i in range(1, len(group)):
            arcs.append((group[i - 1], group[i], rng.uniform(-5, 5)))
    rng.shuffle(arcs)
    return names, arcs


def write_flow(path, names, arcs, encoding="utf-8"):
    """The flow with its names in `encoding` (Latin-1 names JSON cannot hold)."""
    with open(path, "w", encoding=encoding) as f:
        f.write("flowname: {results files};\n")
        f.write("vertices: {" + ",".join(names) + "};\n")
        f.write("idxin: {" + ",".join(str(h) for _, h, _ in arcs) + "};\n")
        f.write("idxout: {" + ",".join(str(t) for t, _, _ in arcs) + "};\n")
        f.write("flowvalues: {" + ",".join(f"{v:.4f}" for _, _, v in arcs) + "};\n")


def labelling(n, arcs):
    """Vertex sets of the components (two or more vertices), and the isolated vertices."""
    parent = list(range(n))

    def root(x):
        while parent[x] != x:
            parent[x] = parent[parent[x]]
            x = parent[x]
        return x

    touched = set()
    for t, h, _ in arcs:
        touched.update((t, h))
        parent[root(t)] = root(h)
    groups = {}
    for v in sorted(touched):
        groups.setdefault(root(v), []).append(v)
    return {tuple(g) for g in groups.values()}, [v for v in range(n) if v not in touched]


def check_table(text, sep, names, components, isolated):
    rows = list(csv.reader(io.StringIO(text, newline=""), delimiter=sep))
    assert rows[0] == ["index", "name", "component", "potential", "scaled", "weight", "rank", "se",
                       "inconsistency_deg"], rows[0]
    rows = rows[1:]
    assert [int(r[0]) for r in rows] == list(range(len(names)))
    assert [r[1] for r in rows] == names
    by_id = {}
    for r in rows:
        if r[2]:
            by_id.setdefault(int(r[2]), []).append(int(r[0]))
    assert {tuple(g) for g in by_id.values()} == components
    assert [int(r[0]) for r in rows if not r[2]] == isolated
    assert all(r[3:] == [""] * 6 for r in rows if not r[2])


def check_json(text, names, components, isolated):
    doc = json.loads(text)
    ids = [c["id"] for c in doc["components"]]
    assert ids == list(range(1, len(components) + 1)), ids[:10]
    found = set()
    for c in doc["components"]:
        vertices = [v["index"] for v in c["vertices"]]
        assert vertices == sorted(vertices) and c["size"] == len(vertices)
        assert [v["name"] for v in c["vertices"]] == [names[v] for v in vertices]
        assert abs(sum(v["weight"] for v in c["vertices"]) - 1.0) < 1e-9
        found.add(tuple(vertices))
    assert found == components
    assert doc["isolated"] == [names[v] for v in isolated]


def rows_by_component(text, fmt):
    """{component id: [(index, potential, scaled, weight, rank, inconsistency, se)]},
    read back from the file by Python's csv or json reader; None where
    undefined."""
    by_id = {}
    if fmt == "json":
        for c in json.loads(text)["components"]:
            by_id[c["id"]] = [(v["index"], v["potential"], v["scaled"], v["weight"], v["rank"],
                               c["inconsistency_deg"], v["se"]) for v in c["vertices"]]
        return by_id
    number = lambda field: float(field) if field else None
    rows = csv.reader(io.StringIO(text, newline=""), delimiter="," if fmt == "csv" else "\t")
    next(rows)
    for r in rows:
        if r[2]:
            by_id.setdefault(int(r[2]), []).append((int(r[0]), float(r[3]), number(r[4]), float(r[5]),
                                                    int(r[6]), number(r[8]), number(r[7])))
    return by_id


def check_columns(by_id, scale_range):
    """Within each component: ranks from the potentials (1 for the highest,
    equal potentials sharing the smallest), scaled values the potentials
    mapped onto `scale_range` (or none), weights summing to 1, one
    inconsistency."""
    for rows in by_id.values():
        potentials = [r[1] for r in rows]
        ordered = sorted(potentials, reverse=True)
        first = {}
        for place, p in enumerate(ordered):
            first.setdefault(p, place + 1)
        assert [r[4] for r in rows] == [first[p] for p in potentials], "rank column"
        lo, hi = min(potentials), max(potentials)
        if scale_range is None or lo == hi:
            assert all(r[2] is None or r[2] == r[1] for r in rows), "scaled column"
        else:
            a, b = scale_range
            for r in rows:
                assert abs(r[2] - (a + (r[1] - lo) * (b - a) / (hi - lo))) <= 1e-9 * (b - a), "scaled column"
        assert abs(sum(r[3] for r in rows) - 1.0) < 1e-9, "weights"
        assert len({r[5] for r in rows}) == 1, "inconsistency"


def tied_flow():
    """Leaves 1..29 of a star, all preferring vertex 0 by 1, pairs of them
    2 apart; a cycle of 30 vertices whose arcs are all 0.  Equal potentials
    abound, in groups that cross the ranks' blocks."""
    arcs = [(i, 0, 1.0) for i in range(1, 30)] + [(i, i + 1, 2.0) for i in range(1, 29, 2)]
    arcs += [(30 + i, 30 + (i + 1) % 30, 0.0) for i in range(30)]
    return [f"t{i}" for i in range(60)], arcs


def least_squares(n, arcs):
    """Zero-mean potentials of each component, by numpy's least squares:
    x[h] - x[t] = value for each arc from t to h."""
    matrix = numpy.zeros((len(arcs), n))
    for row, (t, h, _) in enumerate(arcs):
        matrix[row, h] += 1.0
        matrix[row, t] -= 1.0
    return numpy.linalg.lstsq(matrix, numpy.array([v for _, _, v in arcs]), rcond=None)[0]


def run(command, cwd, env=None):
    result = subprocess.run(command, cwd=cwd, env=env, capture_output=True, timeout=600)
    return result.stdout, result.stderr, result.returncode


def as_quorin(quorin, args, tmp):
    return run(["bash", "-c", 'exec -a quorin "$0" "$@"', quorin] + args, tmp)


def main():
    quorin, launcher, quorin_mpi = (os.path.abspath(p) for p in sys.argv[1:4])
    ranks = sys.argv[4:]
    env = dict(os.environ, QUORIN_MPI_BIN=quorin_mpi)
    env.pop("QUORIN_MPI_GATHER_LIMIT", None)
    failures = 0

    def verdict(what, ok):
        nonlocal failures
        print(f"{what}: {'agrees' if ok else 'DIFFERS'}")
        failures += not ok

    rng = random.Random(16)
    names, arcs = make_flow(rng)
    components, isolated = labelling(len(names), arcs)
    with tempfile.TemporaryDirectory() as tmp:
        write_flow(os.path.join(tmp, "f.flow"), names, arcs)
        for file, sep in [("r.csv", ","), ("r.tsv", "\t"), ("r.json", None)]:
            expected = as_quorin(quorin, ["-f", "f.flow", "-q", "-o", file], tmp)
            expected_text = open(os.path.join(tmp, file), "rb").read()
            for np_ in ranks:
                os.remove(os.path.join(tmp, file))
                env["QUORIN_MPI_NP"] = np_
                actual = run([launcher, "-f", "f.flow", "-q", "-o", file], tmp, env)
                text = open(os.path.join(tmp, file), "rb").read()
                ok = actual == expected and text == expected_text
                decoded = text.decode("utf-8")
                try:
                    if sep:
                        check_table(decoded, sep, names, components, isolated)
                    else:
                        check_json(decoded, names, components, isolated)
                except AssertionError as e:
                    print("read back:", e)
                    ok = False
                verdict(f"{file} at -np {np_}", ok)
        # To standard output, and refusals: what quorin writes, nothing more.
        # Two names JSON refuses: the one written first is named, whatever
        # the ranks holding them.
        latin = [name.replace("\u00e9", "e").replace("\u00fc", "u") for name in names]
        refused = max(components)[-1]
        latin[refused] = "caf\xe9"  # a component's vertex of high index ...
        latin[isolated[0]] = "na\xefve"  # ... and an isolated vertex, written after it
        write_flow(os.path.join(tmp, "latin.flow"), latin, arcs, "latin-1")
        cases = [["-f", "f.flow", "-o", "-", "--format", "csv"],
                 ["-f", "f.flow", "-o", "-", "--format", "json"],
                 ["-f", "latin.flow", "-o", "-", "--format", "json"],
                 ["-f", "latin.flow", "-o", "-", "--format", "tsv"],
                 ["-f", "f.flow", "-q", "-o", "/nonexistent-folder/r.csv"],
                 ["-f", "f.flow", "-q", "-o", "/dev/full", "--format", "json"]]
        for args in cases:
            expected = as_quorin(quorin, args, tmp)
            if args[1] == "latin.flow" and args[-1] == "json":
                assert f"vertex {refused} ".encode() in expected[1], expected[1]
            for np_ in ranks:
                env["QUORIN_MPI_NP"] = np_
                verdict(f"{' '.join(args)} at -np {np_}", run([launcher] + args, tmp, env) == expected)
        check_large(quorin, launcher, quorin_mpi, ranks, tmp, names, components, isolated, verdict)
    return 1 if failures else 0


def check_large(quorin, launcher, quorin_mpi, ranks, tmp, names, components, isolated, verdict):
    """The files with components solved on all ranks; f.flow is in `tmp`;
    `verdict` counts the failures."""
    env = dict(os.environ, QUORIN_MPI_BIN=quorin_mpi, QUORIN_MPI_GATHER_LIMIT="1000")
    args = ["-f", "f.flow", "-s", "-r", "0,100", "-o"]
    for file, sep in [("r.csv", ","), ("r.tsv", "\t"), ("r.json", None)]:
        expected = as_quorin(quorin, args + [file], tmp)
        expected_text = open(os.path.join(tmp, file), encoding="utf-8").read()
        for np_ in ranks:
            env["QUORIN_MPI_NP"] = np_
            out, err, status = run([launcher] + args + [file], tmp, env)
            text = open(os.path.join(tmp, file), encoding="utf-8").read()
            ok = (err, status) == expected[1:] and agree(expected[0].decode(), out.decode())[0]
            # A component solved on all ranks names hypre's solver, not quorin's.
            ok = ok and agree(SOLVER.sub("", expected_text), SOLVER.sub("", text))[0]
            try:
                if sep:
                    check_table(text, sep, names, components, isolated)
                else:
                    check_json(text, names, components, isolated)
                check_columns(rows_by_component(text, file[2:]), (0.0, 100.0))
            except AssertionError as e:
                print("read back:", e)
                ok = False
            verdict(f"{file} -s -r 0,100, big component on all ranks, at -np {np_}", ok)
    tied_names, tied_arcs = tied_flow()
    write_flow(os.path.join(tmp, "tied.flow"), tied_names, tied_arcs)
    exact = least_squares(len(tied_names), tied_arcs)
    env["QUORIN_MPI_GATHER_LIMIT"] = "0"
    for np_ in ranks:
        env["QUORIN_MPI_NP"] = np_
        read = {}
        for file in ["t.csv", "t.tsv", "t.json"]:
            # With standard errors, which the formats must carry alike.
            result = run([launcher, "-f", "tied.flow", "-q", "--se", "-o", file], tmp, env)
            read[file] = rows_by_component(open(os.path.join(tmp, file), encoding="utf-8").read(), file[2:])
            ok = result == (b"", b"", 0)
            try:
                check_columns(read[file], None)
                rows = sorted(r for c in read[file].values() for r in c)
                assert [r[0] for r in rows] == list(range(len(tied_names))), "vertices"
                for r in rows:
                    assert abs(r[1] - exact[r[0]]) < 1e-9, f"potential of vertex {r[0]}"
                ranks_of = [r[4] for r in rows]
                assert ranks_of.count(1) == 31 and ranks_of.count(2) == 14 and ranks_of.count(17) == 14, ranks_of
                assert all(r[6] is not None for r in rows), "standard errors"
                assert read[file] == read["t.csv"], "the formats differ"
            except AssertionError as e:
                print("read back:", e)
                ok = False
            verdict(f"{file}, tied potentials on all ranks, at -np {np_}", ok)


if __name__ == "__main__":
    sys.exit(main())
