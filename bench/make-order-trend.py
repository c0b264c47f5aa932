#!/usr/bin/env python3
"""Writes a generated recording of ten points, one row a point a second, in an
order a tool writes: "sorted" and "grouped" in the history-download form
(entity_id,state,last_changed; grouped: one entity's rows after another's),
"newest" in the series-to-rows form (Time,Metric,Value, newest first). Made
up, not recorded anywhere.

Usage: bench/make-order-trend.py sorted|grouped|newest SECONDS OUTPUT
"""
import sys

POINTS = 10


def main():
    order, seconds, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    texts = ["%d.%d" % (t // 10, t % 10) for t in range(150, 300)]
    clock = ["T%02d:%02d:%02d.000Z\n" % (s // 3600, s // 60 % 60, s % 60) for s in range(86400)]
    # Days from 2026-10-01 on, through November and December if it runs that long.
    days = ["2026-%02d-%02d" % (10 + d // 31, 1 + d % 31) for d in range(93)]

    def value(p, s):
        return texts[(s // (37 * p + 11) + 13 * p) % 150]

    with open(out, "w", buffering=1 << 22) as f:
        chunk = []

        def put(line):
            chunk.append(line)
            if len(chunk) == 100000:
                f.write("".join(chunk))
                chunk.clear()

        if order == "newest":
            f.write('"Time","Metric","Value"\n')
            for s in range(seconds - 1, -1, -1):
                ms = "%d," % (1790812800000 + s * 1000)
                for p in range(POINTS, 0, -1):
                    put("%spoint%d,%s\n" % (ms, p, value(p, s)))
        else:
            f.write("entity_id,state,last_changed\n")
            if order == "grouped":
                for p in range(1, POINTS + 1):
                    for s in range(seconds):
                        put("sensor.point%d,%s,%s%s" % (p, value(p, s), days[s // 86400], clock[s % 86400]))
            else:
                for s in range(seconds):
                    stamp = days[s // 86400] + clock[s % 86400]
                    for p in range(1, POINTS + 1):
                        put("sensor.point%d,%s,%s" % (p, value(p, s), stamp))
        f.write("".join(chunk))


if __name__ == "__main__":
    main()
