#!/usr/bin/python3
"""The shipped JSON Schemas against korvane-sim: every example is valid and
runs, and every file of a table of wrong files is refused by the schema and
by korvane-sim (exit 2) alike.

Gateway files (NAME-gateway.json or NAME-WHAT-gateway.json, beside the
NAME-config.json they bind) go
to korvane-gateway's check, named by the environment's KORVANE_GATEWAY, with
a free loopback port as the broker: the files are accepted when the check
gets as far as the broker.

Usage: check-schemas.py KORVANE_SIM LIBRARY EXAMPLES_DIR SCHEMAS_DIR [EMULATOR...]
"""
import copy
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile

import jsonschema

DELETE = object()

# (example, [(JSON pointer, new value or DELETE), ...], why) — each must be refused.
WRONG_CONFIGS = [
    ("default-config.json", [("/header/type", DELETE)], "missing required key"),
    ("default-config.json", [("/colour", "red")], "unknown key at the top"),
    ("default-config.json", [("/header/version", 13)], "version is not a string"),
    ("default-config.json", [("/hostVariables/0/type", "T_FLOAT")], "unknown type name"),
    ("default-config.json", [("/hostVariables/0/name", "")], "empty variable name"),
    ("default-config.json", [("/hostVariables/0/default", 1.5)], "a default that is neither text nor integer"),
    ("default-config.json", [("/hostVariables/0/readable", "yes")], "a flag that is not a boolean"),
    ("default-config.json", [("/hostVariables/0/import", "sensor.room1.err")], "a host variable with an import"),
    ("default-config.json", [("/hostVariables/0/infoFlags", -1)], "negative infoFlags"),
    ("default-config.json", [("/instances/0/name", DELETE)], "an instance without a name"),
    ("default-config.json", [("/instances/0/alerts", ["a", "a"])], "an alert id listed twice"),
    ("default-config.json", [("/instances/0/settings/smooth.delta", 5.5)], "a setting that is not a text"),
    ("default-config.json", [("/global/name", "all")], "a name in the global section"),
    ("default-config.json", [("/instances/0/variables/input.t.value/colour", 1)], "unknown key in a declaration"),
    ("default-config.json", [("/instances", {})], "instances is not a list"),
    ("two-rooms-config.json", [("/instances/0/importVariables/input.t.value/type", "T_INT")],
     "a type in an import reference"),
    ("default-config.json", [("/$schema", 5)], "a $schema that is not a string"),
]

WRONG_SCENARIOS = [
    ("default-scenario.json", [("/period", DELETE)], "no period"),
    ("room1-history-scenario.json", [("/trend/layout", "tall")], "an unknown trend layout"),
    ("room1-history-scenario.json", [("/trend/file", DELETE)], "a trend without its file"),
    ("room1-history-scenario.json", [("/trend/points", {})], "a trend that maps no point"),
    ("room1-history-scenario.json", [("/trend/points/sensor.room1_temperature/scale", 0)], "a scale of 0"),
    ("room1-history-scenario.json", [("/trend/points/sensor.room1_temperature/texts/unknown", "ignore")],
     "an unknown meaning of a text"),
    ("room1-history-scenario.json", [("/trend/columns/colour", "red")], "unknown key in the trend's columns"),
    ("room1-history-scenario.json", [("/duration", 60), ("/cycles", 60)], "a trend with duration and cycles"),
    ("room1-history-scenario.json", [("/trend/preset", "excel")], "an unknown trend preset"),
    ("room1-history-scenario.json", [("/trend/unit", "min")], "a time unit that is none"),
    ("room1-history-scenario.json", [("/trend/order", "sorted")], "a row order that is none"),
    ("room1-history-scenario.json", [("/trend/shortRows", True)], "short rows neither refused nor padded"),
    ("room1-history-scenario.json", [("/trend/delimiter", "::")], "a delimiter of two characters"),
    ("room1-history-scenario.json", [("/trend/skip", -1)], "a negative count of lines to skip"),
    ("room1-history-scenario.json", [("/trend/header", "last")], "an unknown way to find the header"),
    ("room1-history-scenario.json", [("/trend/valueSuffixes", "°C")], "unit suffixes not as a list"),
    ("room1-history-scenario.json", [("/trend/zones", {"CET": "one hour"})], "a zone's offset that is none"),
    ("room1-history-scenario.json", [("/trend/timeFormat", "dd.mm.yyyy")], "a time format without fields"),
    ("room1-history-scenario.json", [("/trend/zone", 1)], "a zone that is not a name"),
    ("room1-history-scenario.json", [("/trend/points/sensor.room1_temperature/status", {"column": "Status"})],
     "a status without its flags"),
    ("default-scenario.json", [("/tolerances", {"room1.t.out": {"absolute": -1}})], "a negative tolerance"),
    ("default-scenario.json", [("/tolerances", {"room1.t.out": {"ticks": 1}})], "unknown key in a tolerance"),
    ("default-scenario.json", [("/reference", 5)], "a reference that is not a string"),
    ("default-scenario.json", [("/period", 0)], "a period of 0"),
    ("default-scenario.json", [("/period", "1")], "a period as text"),
    ("default-scenario.json", [("/cycles", 10)], "both duration and cycles"),
    ("default-scenario.json", [("/duration", DELETE), ("/cycles", 0)], "no cycle"),
    ("default-scenario.json", [("/record", [])], "nothing recorded"),
    ("default-scenario.json", [("/record/1", "sensor.room1.t")], "a variable recorded twice"),
    ("default-scenario.json", [("/title", 7)], "a title that is not a string"),
    ("default-scenario.json", [("/unit", 7)], "a unit that is not a string"),
    ("default-scenario.json", [("/$schema", True)], "a $schema that is not a string"),
    ("two-rooms-scenario.json", [("/config", 7)], "a config that is not a string"),
    ("two-rooms-scenario.json", [("/events/0/set", "sensor.room2.t"), ("/events/0/value", 2.5)],
     "a value with a fraction"),
    ("default-scenario.json", [("/events/0/at", -1)], "an event before 0 s"),
    ("default-scenario.json", [("/events/0/force", "room1.t.out")], "an event with two actions"),
    ("default-scenario.json", [("/events/0/value", DELETE)], "a set without a value"),
    ("default-scenario.json", [("/events/3/mode", "speed")], "an unknown mode"),
    ("default-scenario.json", [("/events/3/to", "fixed")], "an error mode name for the value mode"),
    ("default-scenario.json", [("/events/11/value", 1)], "a value for unforce"),
    ("default-scenario.json", [("/events/0/colour", "red")], "unknown key in an event"),
    ("default-scenario.json", [("/expect", {})], "expect is not a list"),
    ("default-scenario.json", [("/expect", [{"variable": "room1.t.out", "at": 6, "equals": 195, "between": [1, 2]}])],
     "a check of two kinds"),
    ("default-scenario.json", [("/expect", [{"variable": "room1.t.out", "at": 6}])], "a check of no kind"),
    ("default-scenario.json", [("/expect", [{"variable": "room1.t.out", "at": 6, "equals": 195, "colour": 1}])],
     "unknown key in a check"),
    ("default-scenario.json", [("/expect", [{"variable": "room1.t.out", "between": [1, 2, 3]}])],
     "a band of three values"),
    ("default-scenario.json", [("/expect", [{"variable": "room1.t.out", "maxStep": -1}])], "a negative step"),
    ("default-scenario.json", [("/expect", [{"variable": "room1.t.out", "at": 6, "from": 2, "equals": 195}])],
     "both at and from"),
    ("default-scenario.json", [("/expect", [{"variable": "room1.t.out", "reaches": 195, "after": 0}])],
     "settling without a deadline"),
    ("default-scenario.json",
     [("/expect", [{"variable": "room1.t.out", "reaches": 195, "after": 0, "afterEvent": 0, "within": 9}])],
     "settling after a time and an event"),
    ("default-scenario.json", [("/expect", [{"alert": "sensor.fault", "scheduled": False, "at": 3}])],
     "an alert check at one time"),
    ("default-scenario.json", [("/expect", [{"log": "FATAL", "appears": True}])], "an unknown log level"),
    ("default-scenario.json", [("/expect", [{"log": "INFO", "appears": "no"}])], "appears is not a boolean"),
]


WRONG_GATEWAYS = [
    ("default-gateway.json", [("/colour", "red")], "unknown key at the top"),
    ("default-gateway.json", [("/period", 0)], "a period of 0"),
    ("default-gateway.json", [("/period", 3601)], "a period above an hour"),
    ("default-gateway.json", [("/topicPrefix", "korvane/")], "a prefix ending in /"),
    ("default-gateway.json", [("/broker/port", 0)], "port 0"),
    ("default-gateway.json", [("/broker/keepalive", 1)], "a keepalive of one second"),
    ("default-gateway.json", [("/broker/passwordFile", "gw.pass")], "a password file without a user"),
    ("default-gateway.json", [("/broker/tls", {"certFile": "c.crt", "keyFile": "c.key"})], "TLS without a CA"),
    ("default-gateway.json", [("/broker/tls", {"caFile": "ca.crt", "certFile": "c.crt"})], "a certificate without its key"),
    ("default-gateway.json", [("/inputs/0/topic", "~/room1/#")], "a wildcard topic"),
    ("default-gateway.json", [("/inputs/0/scale", 0)], "a scale of 0"),
    ("default-gateway.json", [("/inputs/0/pointer", "t")], "a pointer without /"),
    ("default-gateway.json", [("/inputs/0/errorCode", DELETE)], "staleAfter without its code"),
    ("default-gateway.json", [("/inputs/0/staleAfter", 0)], "staleAfter of 0"),
    ("default-gateway.json", [("/outputs/0/qos", 3)], "QoS 3"),
    ("default-gateway.json", [("/outputs/0/retain", "yes")], "retain that is not a boolean"),
    ("default-gateway.json", [("/outputs/0/colour", 1)], "unknown key in an output"),
    ("default-gateway.json", [("/commands/0/step", 0)], "a step of 0"),
    ("default-gateway.json", [("/commands/0/variable", DELETE)], "a command without a variable"),
    ("default-gateway.json", [("/status/every", -1)], "a negative status interval"),
    ("default-modbus-gateway.json", [("/modbus/server/registers/0/type", "int8")], "a register type not served"),
    ("default-modbus-gateway.json", [("/modbus/server/registers/0/address", 65536)], "an address past 65535"),
    ("default-modbus-gateway.json", [("/modbus/server/port", 0)], "Modbus port 0"),
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def tokens(pointer):
    return [t.replace("~1", "/").replace("~0", "~") for t in pointer.split("/")[1:]]


def edited(document, edits):
    result = copy.deepcopy(document)
    for pointer, value in edits:
        *path, last = tokens(pointer)
        target = result
        for token in path:
            target = target[int(token)] if isinstance(target, list) else target[token]
        if isinstance(target, list):
            if value is DELETE:
                del target[int(last)]
            else:
                target[int(last)] = value
        elif value is DELETE:
            del target[last]
        else:
            target[last] = value
    return result


class Checker:
    def __init__(self, sim, library, examples, schemas, emulator):
        self.sim, self.library, self.examples = emulator + [sim], library, examples
        self.schemas = {}
        self.schema_paths = {}
        self.gateway = emulator + [os.environ["KORVANE_GATEWAY"]] if os.environ.get("KORVANE_GATEWAY") else None
        for kind in ("config", "scenario", "gateway"):
            self.schema_paths[kind] = os.path.join(schemas, "korvane-%s.schema.json" % kind)
            with open(self.schema_paths[kind]) as f:
                schema = json.load(f)
            jsonschema.Draft7Validator.check_schema(schema)
            self.schemas[kind] = jsonschema.Draft7Validator(schema)
        self.passed = 0
        self.failed = 0
        self.scratch = tempfile.mkdtemp()

    def report(self, ok, what):
        print(("ok      " if ok else "FAILED  ") + what)
        if ok:
            self.passed += 1
        else:
            self.failed += 1

    def example(self, name):
        with open(os.path.join(self.examples, name)) as f:
            return json.load(f)

    def kind_of(self, document):
        if "header" in document:
            return "config"
        return "gateway" if str(document.get("$schema", "")).endswith("gateway.schema.json") else "scenario"

    def run_sim(self, kind, path):
        """korvane-sim check for a configuration, a quiet run for a scenario (with the
        configuration it names), korvane-gateway check for a gateway file."""
        if kind == "gateway":
            base = os.path.basename(path)
            base = base[len("wrong-"):] if base.startswith("wrong-") else base
            config = os.path.join(self.examples, base.replace("-gateway.json", "-config.json"))
            if not os.path.exists(config):
                config = os.path.join(self.examples, base.split("-")[0] + "-config.json")
            arguments = self.gateway + ["check", "--library", self.library, "--config", config,
                                        "--gateway", path, "--broker", "127.0.0.1:%d" % free_port()]
            run = subprocess.run(arguments, capture_output=True, text=True)
            # Nothing listens there: a check that reached the broker accepted both files.
            if run.returncode == 1 and "\nbroker 127.0.0.1:" in "\n" + run.stdout:
                run.returncode = 0
            return run
        if kind == "config":
            arguments = self.sim + ["check", "--library", self.library, "--config", path]
        else:
            arguments = self.sim + ["--library", self.library, "--quiet", "--csv",
                         os.path.join(self.scratch, "t.csv"), "--scenario", path]
        return subprocess.run(arguments, capture_output=True, text=True)

    def check_examples(self):
        # The examples and those of its folders (the exports each tool writes).
        names = [os.path.relpath(os.path.join(folder, file), self.examples)
                 for folder, _, files in os.walk(self.examples) for file in files]
        for name in sorted(names):
            if not name.endswith(".json"):
                continue
            path = os.path.join(self.examples, name)
            document = self.example(name)
            kind = self.kind_of(document)
            errors = [e.message for e in self.schemas[kind].iter_errors(document)]
            self.report(not errors, "%s is a valid %s%s" % (name, kind, "" if not errors else ": " + errors[0]))
            named = os.path.normpath(os.path.join(os.path.dirname(path), document.get("$schema", "")))
            self.report(named == os.path.normpath(self.schema_paths[kind]),
                        "%s names its schema with $schema (%s)" % (name, document.get("$schema")))
            if kind == "gateway" and self.gateway is None:
                print("skipped korvane-gateway check of %s: KORVANE_GATEWAY names no korvane-gateway" % name)
                continue
            run = self.run_sim(kind, path)
            tool = "korvane-gateway" if kind == "gateway" else "korvane-sim"
            self.report(run.returncode == 0, tool + " accepts %s%s" % (name, "" if run.returncode == 0
                                                                          else ": " + run.stderr.strip()))

    def check_wrong(self, table):
        for base, edits, why in table:
            original = self.example(base)
            kind = self.kind_of(original)
            if kind == "gateway" and self.gateway is None:
                continue
            document = edited(original, edits)
            path = os.path.join(self.scratch, "wrong-" + base)
            with open(path, "w") as f:
                json.dump(document, f)
            # The configuration a scenario names goes beside it.
            if isinstance(original.get("config"), str):
                shutil.copy(os.path.join(self.examples, original["config"]), self.scratch)
            refused_by_schema = any(True for _ in self.schemas[kind].iter_errors(document))
            run = self.run_sim(kind, path)
            # korvane-sim must refuse it for the edit, not for something else.
            parent = edits[0][0].rsplit("/", 1)[0]
            placed = parent == "" or (": " + parent) in run.stderr
            what = "%s, %s: schema %s, %s exit %d%s" % (
                base, why, "korvane-gateway" if kind == "gateway" else "korvane-sim", "refuses" if refused_by_schema else "ACCEPTS", run.returncode,
                "" if placed else " at another place: " + run.stderr.strip())
            self.report(refused_by_schema and run.returncode == 2 and placed, what)


def main():
    checker = Checker(*sys.argv[1:5], sys.argv[5:])
    checker.check_examples()
    checker.check_wrong(WRONG_CONFIGS)
    checker.check_wrong(WRONG_SCENARIOS)
    checker.check_wrong(WRONG_GATEWAYS)
    shutil.rmtree(checker.scratch)
    print("%d passed, %d failed" % (checker.passed, checker.failed))
    return 1 if checker.failed else 0


if __name__ == "__main__":
    sys.exit(main())
