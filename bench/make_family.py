#!/usr/bin/env python3
"""Writes a flow file of one graph family, for the scale benchmark.

usage: make_family.py FAMILY SIZE... OUTPUT [--seed S]

  random   N M      M arcs between random pairs of distinct vertices of N
  grid     SIDE     SIDE x SIDE grid, arcs to the right and down neighbour
  path     N        path v0 - v1 - ... in a random direction per arc
  comps    K N M    K disjoint random components of N vertices and M arcs each
  complete N        one arc per pair, aggmethod average
  tree     N        one tree of N vertices: paths, stars and random trees
                    joined by single arcs
  mixed    N        one component of N vertices: paths, stars, random trees,
                    grids and random pieces joined by a few arcs each

The pieces of tree and mixed flows are numbered in a random order, as the
alternatives of real comparisons are.

Vertices are named v0, v1, ...; every flow value is x[head] - x[tail] plus
noise, for hidden potentials x drawn with the same fixed seed.
"""
import argparse
import random


def random_arcs(rng, first, n, m, arcs):
    for _ in range(m):
        h = rng.randrange(n)
        t = rng.randrange(n - 1)
        if t >= h:
            t += 1
        arcs.append((first + h, first + t))


def piece(rng, kind, first, size, arcs):
    """Appends the arcs of one piece on vertices first..first+size-1."""
    if kind == "path":
        arcs.extend((first + v, first + v + 1) for v in range(size - 1))
    elif kind == "star":
        arcs.extend((first, first + v) for v in range(1, size))
    elif kind == "tree":
        arcs.extend((first + rng.randrange(v), first + v) for v in range(1, size))
    elif kind == "grid":
        side = max(2, int(size ** 0.5))
        for v in range(size):
            if (v + 1) % side and v + 1 < size:
                arcs.append((first + v, first + v + 1))
            if v + side < size:
                arcs.append((first + v, first + v + side))
    else:  # random: a random tree and twice as many arcs again
        piece(rng, "tree", first, size, arcs)
        random_arcs(rng, first, size, 2 * size, arcs)


def joined_arcs(rng, n, kinds, joins, largest=None):
    """Pieces of the given kinds, of random sizes up to `largest` (n / 20
    by default), joined into one component: each piece by `joins` arcs to the
    vertices before it.  Returns the arcs on vertices renumbered at random."""
    arcs = []
    first = 0
    largest = max(8, largest or n // 20)
    while first < n:
        size = min(n - first, rng.randint(2, largest))
        piece(rng, rng.choice(kinds), first, size, arcs)
        for j in range(joins if first else 0):
            arcs.append((rng.randrange(first), first + rng.randrange(size)))
        first += size
    order = list(range(n))
    rng.shuffle(order)
    return [(order[t], order[h]) if rng.random() < 0.5 else (order[h], order[t]) for t, h in arcs]


def family_arcs(rng, family, sizes):
    arcs = []
    if family == "random":
        n, m = sizes
        random_arcs(rng, 0, n, m, arcs)
    elif family == "grid":
        (side,) = sizes
        n = side * side
        for r in range(side):
            for c in range(side):
                v = r * side + c
                if c + 1 < side:
                    arcs.append((v + 1, v))
                if r + 1 < side:
                    arcs.append((v + side, v))
    elif family == "path":
        (n,) = sizes
        for v in range(n - 1):
            arcs.append((v + 1, v) if rng.random() < 0.5 else (v, v + 1))
    elif family == "comps":
        k, size, m = sizes
        n = k * size
        for c in range(k):
            random_arcs(rng, c * size, size, m, arcs)
    elif family == "complete":
        (n,) = sizes
        for a in range(n):
            for b in range(a + 1, n):
                arcs.append((a, b) if rng.random() < 0.5 else (b, a))
    elif family == "tree":
        (n,) = sizes
        arcs = joined_arcs(rng, n, ["path", "star", "tree"], 1)
    elif family == "mixed":
        (n,) = sizes
        arcs = joined_arcs(rng, n, ["path", "star", "tree", "grid", "random"], 2)
    else:
        raise SystemExit("unknown family " + family)
    return n, arcs


def write_list(out, keyword, items):
    out.write(keyword + ": {")
    for start in range(0, len(items), 20):
        if start:
            out.write(",\n ")
        out.write(",".join(items[start:start + 20]))
    out.write("};\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("family")
    parser.add_argument("args", nargs="+")
    parser.add_argument("--seed", type=int, default=7)
    opts = parser.parse_args()
    sizes = [int(a) for a in opts.args[:-1]]
    path = opts.args[-1]
    rng = random.Random(opts.seed)
    n, arcs = family_arcs(rng, opts.family, sizes)
    x = [rng.uniform(-5.0, 5.0) for _ in range(n)]
    with open(path, "w") as out:
        out.write("# %s %s: %d vertices, %d arcs\n"
                  % (opts.family, " ".join(opts.args[:-1]), n, len(arcs)))
        out.write("flowname: {%s %s};\n" % (opts.family, " ".join(opts.args[:-1])))
        write_list(out, "vertices", ["v%d" % v for v in range(n)])
        write_list(out, "idxin", [str(h) for h, _ in arcs])
        write_list(out, "idxout", [str(t) for _, t in arcs])
        write_list(out, "flowvalues",
                   ["%.4f" % (x[h] - x[t] + rng.gauss(0.0, 0.5)) for h, t in arcs])
        if opts.family == "complete":
            out.write("aggmethod: {average};\n")


if __name__ == "__main__":
    main()
