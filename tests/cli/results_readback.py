#!/usr/bin/env python3
"""Results files as users read them: quorin's CSV, TSV and JSON read back by
Python's csv and json modules, checked against the text report of the same
run (six digits), against each other (the same doubles), and, for generated
flows, against an independent dense least-squares solve with numpy.

Usage: results_readback.py QUORIN EXAMPLES_DIR
"""
import csv
import io
import json
import math
import os
import random
import re
import subprocess
import sys
import tempfile

import numpy as np

QUORIN, EXAMPLES = sys.argv[1], sys.argv[2]
failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(args):
    done = subprocess.run([QUORIN] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode != 0:
        raise RuntimeError(f"quorin {' '.join(args)}: status {done.returncode}: {done.stderr!r}")
    return done.stdout.decode("utf-8")


def g6(value):
    """The report's six-digit form of a number (printf %g)."""
    return "%g" % value


def report_blocks(text):
    """Potential and weight lines of a report: {(table, component): {label: text}}
    plus {component: inconsistency text}."""
    blocks, inc, table, comp = {}, {}, None, None
    for line in text.splitlines():
        heading = re.match(r"^Comp_(\d+) \(node -> ([XW])\)", line.strip())
        if heading:
            comp, table = int(heading.group(1)), heading.group(2)
            blocks[(table, comp)] = {}
            continue
        entry = re.match(r"^\s*(.*) -> (\S+)$", line)
        if entry and table is not None:
            blocks[(table, comp)][entry.group(1)] = entry.group(2)
            continue
        found = re.match(r"^ inc = (.*)\u00b0$", line)
        if found and table == "X":
            inc[comp] = found.group(1)
        if line.startswith("  aggregation:"):
            table = None
    return blocks, inc


def number(text):
    return float("nan") if text == "" else float(text)


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == b


def read_table(text, delimiter):
    rows = list(csv.DictReader(io.StringIO(text, newline=""), delimiter=delimiter))
    return {int(row["index"]): row for row in rows}


def check_flow(flow, extra, dense=None):
    """Runs one flow; `dense` = (names, heads, tails, values) to solve independently."""
    label = os.path.basename(flow) + " " + " ".join(extra)
    report = run(["-f", flow, "-w"] + extra)
    with tempfile.TemporaryDirectory() as folder:
        csv_path = os.path.join(folder, "r.csv")
        json_path = os.path.join(folder, "r.json")
        quiet = run(["-f", flow, "-q", "-o", csv_path] + extra)
        run(["-f", flow, "--quiet", "--output", json_path] + extra)
        if quiet != "":
            fail(f"{label}: -q printed {quiet[:80]!r}")
        with open(csv_path, encoding="utf-8", newline="") as f:
            table = read_table(f.read(), ",")
        with open(json_path, encoding="utf-8") as f:
            data = json.load(f)
    tsv = read_table(run(["-f", flow, "-o", "-", "--format", "tsv"] + extra), "\t")

    # The three files hold the same values.
    vertices = {}
    for comp in data["components"]:
        for v in comp["vertices"]:
            vertices[v["index"]] = (comp, v)
    if sorted(table) != list(range(len(table))) or table.keys() != tsv.keys():
        fail(f"{label}: CSV/TSV rows are not one per vertex in index order")
    for index, row in table.items():
        if row != tsv[index]:
            fail(f"{label}: CSV and TSV differ at vertex {index}")
        if index not in vertices:
            if row["component"] != "" or row["name"] not in data["isolated"]:
                fail(f"{label}: vertex {index} is in no component but not isolated")
            continue
        comp, v = vertices[index]
        if row["name"] != v["name"] or int(row["component"]) != comp["id"]:
            fail(f"{label}: vertex {index}: name/component differ")
        for key in ("potential", "scaled", "weight", "se"):
            json_value = float("nan") if v[key] is None else v[key]
            if not same(number(row[key]), json_value):
                fail(f"{label}: vertex {index} {key}: CSV {row[key]} JSON {v[key]}")
        if number(row["rank"]) != v["rank"]:
            fail(f"{label}: vertex {index} rank differs")

    # The report's six digits are the files' full values rounded.
    blocks, inc = report_blocks(report)
    ranged = data["settings"]["range"] is not None
    for comp in data["components"]:
        potentials = blocks.get(("X", comp["id"]), {})
        weights = blocks.get(("W", comp["id"]), {})
        for v in comp["vertices"]:
            shown = v["scaled"] if ranged else v["potential"]
            key = f"{v['name']}({v['index']})"
            if potentials.get(key) != g6(shown):
                fail(f"{label}: report {key} -> {potentials.get(key)}, file {g6(shown)}")
            if "." not in v["name"] and weights.get(v["name"]) != g6(v["weight"]):
                fail(f"{label}: report weight of {v['name']} differs")
            greater = sum(1 for w in comp["vertices"] if w["potential"] > v["potential"])
            if v["rank"] != greater + 1:
                fail(f"{label}: rank of {v['name']} is {v['rank']}, expected {greater + 1}")
        undefined = comp["inconsistency_deg"] is None
        shown_inc = inc.get(comp["id"])
        # The file holds the angle in full, the report to 0.01 degree.
        if (shown_inc in ("nan", "-nan")) != undefined or (
                not undefined and abs(float(shown_inc) - comp["inconsistency_deg"]) > 0.005 + 1e-12):
            fail(f"{label}: report inc {inc.get(comp['id'])}, file {comp['inconsistency_deg']}")
        if len(comp["vertices"]) != comp["size"]:
            fail(f"{label}: size {comp['size']} but {len(comp['vertices'])} vertices")
    if dense is not None:
        check_dense(label, data, dense)
    return data


def check_dense(label, data, dense):
    """Potentials (zero mean per component) and weights against numpy's lstsq."""
    names, heads, tails, values = dense
    for comp in data["components"]:
        local = {v["index"]: k for k, v in enumerate(comp["vertices"])}
        rows = [(local[h], local[t], f) for h, t, f in zip(heads, tails, values) if h in local]
        a = np.zeros((len(rows), len(local)))
        b = np.zeros(len(rows))
        for r, (h, t, f) in enumerate(rows):
            a[r, h] += 1.0
            a[r, t] -= 1.0
            b[r] = float(np.float32(f))  # flow values are read in single precision
        x = np.linalg.lstsq(a, b, rcond=None)[0]
        x -= x.mean()
        got = np.array([v["potential"] for v in comp["vertices"]])
        if comp["arcs"] != len(rows):
            fail(f"{label}: component {comp['id']}: {comp['arcs']} arcs, flow has {len(rows)}")
        if not np.allclose(got, x, rtol=0, atol=1e-9 * max(1.0, np.abs(x).max())):
            fail(f"{label}: component {comp['id']}: potentials off by {np.abs(got - x).max()}")
        w = 2.0 ** x
        w /= w.sum()
        if not np.allclose([v["weight"] for v in comp["vertices"]], w, rtol=1e-9, atol=0):
            fail(f"{label}: component {comp['id']}: weights differ from 2^x normalised")
        for v in comp["vertices"]:
            if v["name"] != names[v["index"]]:
                fail(f"{label}: vertex {v['index']} named {v['name']!r}, flow {names[v['index']]!r}")


def generated_flow(folder, rng):
    """A sparse component of 300 vertices (sparse solver), a small one of 12,
    and an isolated vertex; names with quotes, backslashes and UTF-8."""
    names = [f'v{i}"\u00e9\\' if i % 7 == 0 else f"v{i}" for i in range(313)]
    heads, tails, values = [], [], []

    def arc(h, t):
        heads.append(h)
        tails.append(t)
        values.append(round(rng.uniform(-3, 5), 3))

    for i in range(1, 300):
        arc(i, rng.randrange(i))  # a random tree keeps it connected
    for _ in range(600):
        h, t = rng.sample(range(300), 2)
        arc(h, t)
    for i in range(301, 312):
        arc(i, 300 + rng.randrange(i - 300))
    for _ in range(20):
        h, t = rng.sample(range(300, 312), 2)
        arc(h, t)
    path = os.path.join(folder, "generated.flow")
    with open(path, "w", encoding="utf-8") as f:
        f.write("flowname: {Generated};\n")
        f.write("vertices: {" + ", ".join(names) + "};\n")
        f.write("idxin: {" + ", ".join(map(str, heads)) + "};\n")
        f.write("idxout: {" + ", ".join(map(str, tails)) + "};\n")
        f.write("flowvalues: {" + ", ".join(map(str, values)) + "};\n")
    return path, (names, heads, tails, values)


def main():
    for flow, extra in (("four_products.flow", []), ("car_criteria.flow", ["-l"]),
                        ("incomplete_comparison.flow", ["-r", "0,100"]),
                        ("ahp_fractions.flow", ["-s"])):
        check_flow(os.path.join(EXAMPLES, flow), extra)
    with tempfile.TemporaryDirectory() as folder:
        path, dense = generated_flow(folder, random.Random(13))
        data = check_flow(path, [], dense)
        if data["isolated"] != ["v312"]:
            fail(f"generated: isolated {data['isolated']}")
        methods = {c["solver"] for c in data["components"]}
        if not methods & {"cholesky", "conjugate-gradient", "spanning-tree"}:
            fail(f"generated: no sparse method among {methods}")
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
