#!/usr/bin/env python3
"""Writes a generated recording for the replay benchmark: ROWS one-second rows
(31,536,000 for a year) of ten points in °C with one decimal, in the wide
trend format, each point drifting slowly on a course of its own. Made up,
not recorded anywhere.

Usage: bench/make-year-trend.py ROWS OUTPUT
"""
import sys

POINTS = 10


def main():
    rows, out = int(sys.argv[1]), sys.argv[2]
    # Every value a point takes, as its cell text, looked up rather than formatted per row.
    texts = ["%d.%d" % (t // 10, t % 10) for t in range(150, 300)]
    with open(out, "w", buffering=1 << 22) as f:
        f.write("time," + ",".join("point%d" % p for p in range(1, POINTS + 1)) + "\n")
        chunk = []
        for r in range(rows):
            cells = [texts[(r // (37 * p + 11) + 13 * p) % 150] for p in range(1, POINTS + 1)]
            chunk.append("%d,%s\n" % (r, ",".join(cells)))
            if len(chunk) == 100000:
                f.write("".join(chunk))
                chunk = []
        f.write("".join(chunk))


if __name__ == "__main__":
    main()
