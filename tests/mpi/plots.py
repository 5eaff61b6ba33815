#!/usr/bin/env python3
"""The picture of --plot written by quorin-mpi at several rank counts against
quorin's picture of the same run.

golden: every golden case in normal mode that ends well, with --plot added
to its arguments: the SVG must be quorin's byte for byte, and the report,
standard error and status too.

families: randomized flows of each graph family, one of many components (the
12 largest drawn, the others named, many isolated vertices), with components
held whole on one rank (byte for byte, with and without --se), and with every
component solved on all ranks (QUORIN_MPI_GATHER_LIMIT=0), where the
potentials may differ from quorin's in the last bits: there both pictures
must be well-formed XML (xmllint, where installed, and Python's parser),
with the same texts in the same order, and every line the same but for
numbers that agree to 1e-6 relative to the largest number of their line
(arcs whose residuals tie may be drawn in another order).

Usage: plots.py golden|families QUORIN LAUNCHER QUORIN_MPI GOLDEN_CASES NP...
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NUMBER = re.compile(r"-?(?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?")
TEST_MODE = re.compile(r"^(-t|--test|-[a-z]*t[a-z]*)$")


def run(command, cwd, env=None, stdin=None):
    with open(stdin or os.devnull, "rb") as source:
        result = subprocess.run(command, cwd=cwd, env=env, stdin=source, capture_output=True)
    return result.stdout, result.stderr, result.returncode


def as_quorin(binary):
    return ["bash", "-c", 'exec -a quorin "$0" "$@"', binary]


def numbers_close(line_a, line_b):
    a = [float(x) for x in NUMBER.findall(line_a)]
    b = [float(x) for x in NUMBER.findall(line_b)]
    if len(a) != len(b):
        return False
    scale = max([abs(x) for x in a + b] + [1e-300])
    return all(abs(x - y) <= 1e-6 * scale for x, y in zip(a, b))


def texts(svg):
    """The text of every element, in document order."""
    root = ET.fromstring(svg)
    return ["".join(e.itertext()) for e in root.iter() if e.tag.endswith("}text")]


def pictures_agree(expected, actual, tmp):
    """(agree, how): byte for byte, or as the module docstring says."""
    if expected == actual:
        return True, "byte for byte"
    if shutil.which("xmllint"):
        for name, svg in (("expected.svg", expected), ("actual.svg", actual)):
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(svg)
            if subprocess.run(["xmllint", "--noout", path], capture_output=True).returncode != 0:
                return False, f"xmllint rejects the {name[:-4]} picture"
    try:
        texts_e, texts_a = texts(expected), texts(actual)
    except ET.ParseError as e:
        return False, f"not well-formed: {e}"
    if [NUMBER.sub("#", t) for t in texts_e] != [NUMBER.sub("#", t) for t in texts_a]:
        return False, "the texts (names, rows) differ"
    if not all(numbers_close(a, b) for a, b in zip(texts_e, texts_a)):
        return False, "numbers of the texts differ beyond 1e-6"
    def key(line):
        return NUMBER.sub("#", line), [float(x) for x in NUMBER.findall(line)]
    lines_e = sorted(expected.decode().split("\n"), key=key)
    lines_a = sorted(actual.decode().split("\n"), key=key)
    if len(lines_e) != len(lines_a):
        return False, "line counts differ"
    for le, la in zip(lines_e, lines_a):
        if NUMBER.sub("#", le) != NUMBER.sub("#", la) or not numbers_close(le, la):
            return False, f"{le[:160]!r} vs {la[:160]!r}"
    return True, "within 1e-6"


def compare(quorin, launcher, env, cwd, args, ranks, exact, what, stdin=None):
    """Runs quorin and quorin-mpi at each rank count with --plot; returns the
    number of disagreements."""
    picture = os.path.join(cwd, "plot.svg")

    def draw(command, run_env):
        if os.path.exists(picture):
            os.remove(picture)
        out = run(command + args + ["--plot", "plot.svg"], cwd, run_env, stdin)
        svg = open(picture, "rb").read() if os.path.exists(picture) else None
        return out, svg

    expected, expected_svg = draw(as_quorin(quorin), None)
    failures = 0
    for np_ in ranks:
        env["QUORIN_MPI_NP"] = np_
        actual, actual_svg = draw([launcher], env)
        problems, how = [], ""
        if (actual[0] if exact else b"") != (expected[0] if exact else b"") or actual[1:] != expected[1:]:
            problems.append("report, errors or status differ")
        if (expected_svg is None) != (actual_svg is None):
            problems.append("only one of them wrote a picture")
        elif expected_svg is not None:
            agree, how = (expected_svg == actual_svg, "differs") if exact else \
                pictures_agree(expected_svg, actual_svg, cwd)
            if not agree:
                problems.append(how)
        verdict = "DIFFERS: " + "; ".join(problems) if problems else "agrees" + (
            "" if expected_svg is None else ", picture " + ("byte for byte" if exact else how))
        print(f"{what} -np {np_}: {verdict}")
        failures += bool(problems)
    return failures


def golden(quorin, launcher, env, cases, ranks):
    failures = 0
    for name in sorted(os.listdir(cases)):
        case = os.path.join(cases, name)
        args_file = os.path.join(case, "args")
        if not os.path.exists(args_file) or open(os.path.join(case, "status")).read().strip() != "0":
            continue
        args = open(args_file).read().splitlines()
        if any(TEST_MODE.match(a) for a in args) or any(a.startswith("--plot") for a in args):
            continue
        with tempfile.TemporaryDirectory() as tmp:
            work = os.path.join(tmp, name)
            shutil.copytree(case, work)
            stdin = os.path.join(work, "stdin")
            failures += compare(quorin, launcher, env, work, args, ranks, True, name,
                                stdin if os.path.exists(stdin) else None)
    return failures


def write_flow(path, name, n, arcs, aggmethod=None):
    with open(path, "w") as f:
        f.write(f"flowname: {{{name}}};\n")
        f.write("vertices: {" + ",".join(f"v{i}" for i in range(n)) + "};\n")
        f.write("idxin: {" + ",".join(str(h) for _, h, _ in arcs) + "};\n")
        f.write("idxout: {" + ",".join(str(t) for t, _, _ in arcs) + "};\n")
        f.write("flowvalues: {" + ",".join(v for _, _, v in arcs) + "};\n")
        if aggmethod:
            f.write(f"aggmethod: {{{aggmethod}}};\n")


def many_components(rng):
    """30 components of 2 to 90 vertices, 14 isolated vertices among them."""
    from families import random_graph
    arcs, first = [], 0
    for k in range(30):
        size = rng.choice([2, 3, 5, 9, 20, 45, 70, 90])
        arcs += random_graph(rng, size, 2 * size, first)
        first += size
        if k % 2 == 0 and k < 28:
            first += 1  # an isolated vertex
    rng.shuffle(arcs)
    return first, arcs, None


def families(quorin, launcher, env, ranks, seed):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from families import family
    rng = random.Random(seed)
    whole = dict(env)
    whole.pop("QUORIN_MPI_GATHER_LIMIT", None)
    spread = dict(env, QUORIN_MPI_GATHER_LIMIT="0")
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name in ["random", "grid", "path", "components", "complete", "aggregated", "many"]:
            n, arcs, aggmethod = many_components(rng) if name == "many" else family(name, rng)
            write_flow(os.path.join(tmp, "f.flow"), name, n, arcs, aggmethod)
            options = ["-f", "f.flow"] + rng.choice([[], ["-w"], ["-r", "0,100"], ["-s", "-q"]])
            # Standard errors: exact where quorin's own routine makes them (held
            # whole); on all ranks they are estimates, which the picture would show.
            with_se = options + ["--se"]
            for mode, run_env, exact, args in (("whole on ranks", whole, True, options),
                                               ("whole on ranks", whole, True, with_se),
                                               ("limit 0", spread, False, options)):
                failures += compare(quorin, launcher, run_env, tmp, args, ranks, exact,
                                    f"{name} {' '.join(args[2:])} ({mode})")
    return failures


def main():
    which = sys.argv[1]
    quorin, launcher, quorin_mpi, cases = (os.path.abspath(p) for p in sys.argv[2:6])
    ranks = sys.argv[6:]
    env = dict(os.environ, QUORIN_MPI_BIN=quorin_mpi)
    env.pop("QUORIN_MPI_GATHER_LIMIT", None)
    if which == "golden":
        failures = golden(quorin, launcher, env, cases, ranks)
    else:
        failures = families(quorin, launcher, env, ranks, 3)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
