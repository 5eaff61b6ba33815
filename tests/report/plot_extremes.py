#!/usr/bin/env python3
"""The picture as an XML parser reads it, for finite reports at the ends of
the double range and for very long names: every number in an attribute is
finite and every mark lies inside the picture; hover texts carry no "inf" or
"nan"; the picture's size does not grow with the names beyond their cut
(the results file keeps them whole).

Usage: plot_extremes.py QUORIN EXAMPLES_DIR
"""
import math
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

QUORIN, EXAMPLES = sys.argv[1], sys.argv[2]
failures = []

# Attributes that hold numbers; width and height may be a percentage.
NUMERIC = {"x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "rx", "ry", "width", "height",
           "stroke-width", "stroke-opacity", "viewBox", "d", "font-size"}
TOKEN = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[A-Za-z]+")
PATH_COMMANDS = set("MmHhVvLlAaCcZz")
COORDS = {"x": "w", "x1": "w", "x2": "w", "cx": "w", "y": "h", "y1": "h", "y2": "h", "cy": "h"}


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
    return path


def run(args):
    done = subprocess.run([QUORIN] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


def numbers_of(value):
    """The numbers of an attribute's value; None where a token is no number."""
    found = []
    for token in TOKEN.findall(value.rstrip("%")):
        if token in PATH_COMMANDS:
            continue
        try:
            found.append(float(token))
        except ValueError:
            return None
    return found


def check_picture(what, path):
    root = ET.parse(path).getroot()
    view = [float(v) for v in root.get("viewBox").split()]
    size = {"w": view[2], "h": view[3]}
    for element in root.iter():
        tag = element.tag.split("}")[-1]
        for name, value in element.attrib.items():
            if name not in NUMERIC:
                continue
            numbers = numbers_of(value)
            if numbers is None or not all(math.isfinite(n) for n in numbers):
                fail(f"{what}: <{tag} {name}=\"{value[:80]}\">")
                continue
            if name in COORDS and not value.endswith("%") and not 0 <= numbers[0] <= size[COORDS[name]]:
                fail(f"{what}: <{tag} {name}=\"{value}\"> lies outside the picture")
        text = element.text or ""
        if re.search(r"\b(?:-?inf|-?nan)\b", text):
            fail(f"{what}: <{tag}> text {text[:120]!r}")


# Flows small enough to check by hand, and ends of the double range.
TRIANGLE = "flowname: {t}; vertices: {a,b,c}; idxin: {0,1,0}; idxout: {1,2,2}; flowvalues: {1,1,3};\n"
CHORDED_CYCLE = ("flowname: {c4}; vertices: {a,b,c,d}; idxin: {0,1,2,3,0}; idxout: {1,2,3,0,2};"
                 " flowvalues: {1,2,3,4,5};\n")
WIDEST_XRANGE = TRIANGLE.replace("flowvalues", "Xrange: {-1e308, 1e308}; flowvalues")
# A path whose ends lie further apart than the largest double.
LONG_PATH = "flowname: {p}; vertices: {a,b,c}; idxin: {0,1,0}; idxout: {1,2,2}; flowvalues: {1,1,0.5};\n"


def ring(n):
    """A cycle of n alternatives with chords: more than 60 get a histogram."""
    tails = list(range(n)) + list(range(0, n - 2, 3))
    heads = [(k + 1) % n for k in range(n)] + [k + 2 for k in range(0, n - 2, 3)]
    values = [1 + (k * 7) % 5 for k in range(len(tails))]
    return ("flowname: {ring}; vertices: {" + ", ".join(f"v{k}" for k in range(n)) + "};\n"
            f"idxin: {{{', '.join(map(str, tails))}}}; idxout: {{{', '.join(map(str, heads))}}};\n"
            f"flowvalues: {{{', '.join(map(str, values))}}};\n")


def extreme_cases(folder):
    flows = {name: write(folder, name + ".flow", text) for name, text in [
        ("t", TRIANGLE), ("c4", CHORDED_CYCLE), ("wide", WIDEST_XRANGE), ("path", LONG_PATH),
        ("ring", ring(80))]}
    products = os.path.join(EXAMPLES, "four_products.flow")
    cases = [
        ("triangle -n 1e308", ["-f", flows["t"], "-n", "1e308"]),
        ("triangle -n 1e308 --se", ["-f", flows["t"], "-n", "1e308", "--se"]),
        ("chorded cycle -n 1.7e308 --se", ["-f", flows["c4"], "-n", "1.7e308", "--se"]),
        ("chorded cycle -n 1.7e308 --se -r 0,1e307",
         ["-f", flows["c4"], "-n", "1.7e308", "--se", "-r", "0,1e307"]),
        ("triangle -n 1e-300 --se", ["-f", flows["t"], "-n", "1e-300", "--se"]),
        ("chorded cycle -n 1e-310 --se", ["-f", flows["c4"], "-n", "1e-310", "--se"]),
        ("four products -n 1e-300 --se -r 0,1e10", ["-f", products, "-n", "1e-300", "--se", "-r", "0,1e10"]),
        ("Xrange -1e308..1e308 --se", ["-f", flows["wide"], "--se"]),
        ("path -n 1.7e308 --se", ["-f", flows["path"], "-n", "1.7e308", "--se"]),
        ("ring of 80 -n 1e307 --se", ["-f", flows["ring"], "-n", "1e307", "--se"]),
        ("ring of 80 -n 1e-300 --se", ["-f", flows["ring"], "-n", "1e-300", "--se"]),
    ]
    for what, args in cases:
        picture = os.path.join(folder, "extreme.svg")
        status, out, err = run(args + ["--plot", picture])
        if status != 0:
            fail(f"{what}: status {status}: {err[:300]}")
            continue
        if re.search(r"\b(?:-?inf|-?nan)\b", out):
            fail(f"{what}: the report itself is not finite, so the case checks nothing")
        check_picture(what, picture)


def long_names_flow(n, length):
    """All pairs of n alternatives whose names differ in their first 3 characters."""
    names = [f"N{k:02d}" + "\u00e9" * (length - 3) for k in range(n)]
    pairs = [(a, b) for a in range(n) for b in range(a + 1, n)]
    return (f"flowname: {{{'long ' * (length // 5)}}};\n"
            f"vertices: {{{', '.join(names)}}};\n"
            f"idxin: {{{', '.join(str(a) for a, _ in pairs)}}};\n"
            f"idxout: {{{', '.join(str(b) for _, b in pairs)}}};\n"
            f"flowvalues: {{{', '.join(str(1 + (a * b) % 7) for a, b in pairs)}}};\n"), names


def long_names(folder):
    """60 names of 20,000 characters (two bytes each), all 1,770 pairs: the
    picture is the same as with names of 200 characters, the results file
    keeps them whole.  (Its memory is measured by hand, not here.)"""
    pictures = []
    for length in (200, 20000):
        text, names = long_names_flow(60, length)
        flow = write(folder, f"long{length}.flow", text)
        picture = os.path.join(folder, f"long{length}.svg")
        results = os.path.join(folder, f"long{length}.csv")
        status, _, err = run(["-f", flow, "--plot", picture, "-o", results])
        if status != 0:
            fail(f"names of {length} characters: status {status}: {err[:300]}")
            return
        check_picture(f"names of {length} characters", picture)
        with open(results, encoding="utf-8") as table:
            if names[-1] not in table.read():
                fail(f"names of {length} characters: the results file does not keep a name whole")
        with open(picture, "rb") as svg:
            pictures.append(svg.read())
    if pictures[0] != pictures[1]:
        fail(f"the picture grows with the names: {len(pictures[0])} bytes with 200 characters, "
             f"{len(pictures[1])} with 20,000")
    if len(pictures[1]) > 2_000_000:
        fail(f"names of 20,000 characters: a picture of {len(pictures[1])} bytes")


with tempfile.TemporaryDirectory() as work:
    extreme_cases(work)
    long_names(work)
if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("plot extremes: all checks passed")
