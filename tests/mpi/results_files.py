#!/usr/bin/env python3
"""The results files of -o written by quorin-mpi at several rank counts: each
must be byte for byte quorin's file for the same flow, and read back by
Python's csv and json parsers it must hold every vertex, in the file's order,
in the components that an independent labelling of the flow finds.

The flow is large enough that rank 0 receives the text in many pieces, one
component alone spanning several, and its components and isolated vertices
are spread over every rank's block of vertices.

Usage: results_files.py QUORIN LAUNCHER QUORIN_MPI NP...
"""
import csv
import io
import json
import os
import random
import subprocess
import sys
import tempfile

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
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
