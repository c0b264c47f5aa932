#!/usr/bin/env python3
"""Writes examples/room1-history.csv: a made-up day of one room, in the form of a
home-automation history export (entity_id,state,last_changed; one row per change,
times in UTC with microseconds). It is generated, not recorded in a building.

The room cools slowly overnight, is heated from 06:30, gains sun in the
afternoon and cools in the evening; the sensor is offline (state
"unavailable") from 10:00 to 10:20 local time, and reports "unknown" for
its first seconds. An outdoor sensor the scenario does not map is in the
export too. Deterministic: the same file every run.

Usage: examples/make-room1-history.py [OUTPUT]   (default: beside this script)
"""
import datetime
import math
import os
import random
import sys

LOCAL = datetime.timezone(datetime.timedelta(hours=1))
DAY = datetime.datetime(2026, 3, 2, tzinfo=LOCAL)


def room_temperature(hour):
    night = 19.2 - 0.15 * min(hour, 6.5)
    heating = 2.4 * (1 - math.exp(-(hour - 6.5) / 1.2)) if hour > 6.5 else 0.0
    sun = 0.9 * math.exp(-((hour - 15.0) / 2.0) ** 2)
    evening = -0.8 * (1 - math.exp(-(hour - 21.0) / 1.5)) if hour > 21.0 else 0.0
    return night + heating + sun + evening


def outdoor_temperature(hour):
    return 3.0 + 5.0 * math.sin((hour - 9.0) / 24.0 * 2 * math.pi)


def stamp(moment):
    return moment.astimezone(datetime.timezone.utc).isoformat(timespec="microseconds")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "room1-history.csv")
    rng = random.Random(20260302)
    rows = []
    last = {}

    def emit(entity, state, moment):
        if last.get(entity) != state:
            last[entity] = state
            rows.append((moment, entity, state))

    emit("sensor.room1_temperature", "unknown", DAY)
    for second in range(4, 24 * 3600, 30):
        moment = DAY + datetime.timedelta(seconds=second, microseconds=rng.randrange(1000000))
        hour = second / 3600.0
        if 10.0 <= hour < 10 + 20 / 60:
            emit("sensor.room1_temperature", "unavailable", moment)
        else:
            value = room_temperature(hour) + rng.gauss(0, 0.03)
            emit("sensor.room1_temperature", "%.1f" % value, moment)
        if second % 600 == 4:
            emit("sensor.outdoor_temperature", "%.1f" % outdoor_temperature(hour), moment)
    with open(out, "w", newline="") as f:
        f.write("entity_id,state,last_changed\n")
        for moment, entity, state in rows:
            f.write("%s,%s,%s\n" % (entity, state, stamp(moment)))


if __name__ == "__main__":
    main()
