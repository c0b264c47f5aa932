#!/usr/bin/env python3
"""korvane-gateway's Home Assistant discovery and its service credential,
against a real mosquitto that the test starts on a free loopback port and
ends by its process id.

Usage: discovery_test.py GATEWAY LIBRARY EXAMPLES_DIR SCHEMA [EMULATOR ...]
"""
import copy
import json
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time

import jsonschema

gateway_exe, library, examples, schema_file = sys.argv[1:5]
emulator = sys.argv[5:]
TIMEOUT = 20  # seconds any one awaited event may take
USER, PASSWORD = "site", "s3cret-Pw"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Broker:
    def __init__(self, work):
        self.port = free_port()
        passwords = os.path.join(work, "passwords")
        subprocess.run(["mosquitto_passwd", "-c", "-b", passwords, USER, PASSWORD], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        config = os.path.join(work, "mosquitto.conf")
        with open(config, "w") as f:
            f.write("listener %d 127.0.0.1\nallow_anonymous false\npassword_file %s\n" % (self.port, passwords))
            if os.getuid() == 0:
                f.write("user root\n")
        self.log = open(os.path.join(work, "mosquitto.log"), "w")
        self.process = subprocess.Popen(["mosquitto", "-c", config], stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + TIMEOUT
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise SystemExit("mosquitto did not start")
                time.sleep(0.05)

    def client(self, tool, *args):
        return [tool, "-h", "127.0.0.1", "-p", str(self.port), "-u", USER, "-P", PASSWORD, *args]

    def publish(self, topic, payload, retain=False):
        subprocess.run(self.client("mosquitto_pub", "-q", "1", "-t", topic, "-m", payload,
                                   *(["-r"] if retain else [])), check=True, timeout=TIMEOUT)

    def stop(self):
        os.kill(self.process.pid, signal.SIGTERM)
        self.process.wait(timeout=TIMEOUT)


class Watch:
    """A mosquitto_sub on some topics; ready once a marker it listens to came back."""

    def __init__(self, broker, topics, extra=()):
        self.broker = broker
        self.marker = "korvane-test/marker/%d" % free_port()
        args = ["-v", "-F", "%r %t %p"] + list(extra)
        for topic in list(topics) + [self.marker]:
            args += ["-t", topic]
        self.process = subprocess.Popen(broker.client("mosquitto_sub", *args), stdout=subprocess.PIPE)
        self.lines = []
        self.pending = b""
        deadline = time.monotonic() + TIMEOUT
        while not any(self.marker in line for line in self.lines):
            if time.monotonic() > deadline:
                raise SystemExit("mosquitto_sub never became ready")
            broker.publish(self.marker, "ready")
            self._read(0.2)

    def _read(self, seconds):
        # Raw reads: a buffered pipe would hide lines from select.
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.process.stdout], [], [], max(0, end - time.monotonic()))
            if not ready:
                return
            data = os.read(self.process.stdout.fileno(), 65536)
            if not data:
                return
            self.pending += data
            *lines, self.pending = self.pending.split(b"\n")
            self.lines += [line.decode() for line in lines]

    def messages(self):
        """(retained, topic, payload) of every message but the markers."""
        out = []
        for line in self.lines:
            retained, topic, payload = (line.split(" ", 2) + [""])[:3]
            if topic != self.marker:
                out.append((retained == "1", topic, payload))
        return out

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + TIMEOUT
        while not predicate(self.messages()):
            if time.monotonic() > deadline or self.process.poll() is not None:
                check(False, "timed out waiting for %s; last seen: %s" % (what, self.messages()[-4:]))
                return False
            self._read(0.2)
        return True

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=TIMEOUT)


def retained_now(broker, pattern):
    """The retained messages under pattern right now (a subscription sees them first)."""
    watch = Watch(broker, [pattern])
    watch.close()
    return {topic: payload for retained, topic, payload in watch.messages() if retained}


def start_gateway(work, gateway_file, env):
    log = open(os.path.join(work, "gateway.log"), "a")
    return subprocess.Popen(emulator + [gateway_exe, "--library", library,
                                        "--config", os.path.join(examples, "default-config.json"),
                                        "--gateway", gateway_file],
                            stdout=log, stderr=subprocess.STDOUT, env=env)


def stop_gateway(process):
    os.kill(process.pid, signal.SIGTERM)
    check(process.wait(timeout=TIMEOUT) == 0, "the gateway stops with 0 on SIGTERM")


def main():
    with open(schema_file) as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    with open(os.path.join(examples, "default-gateway.json")) as f:
        example = json.load(f)
    status_topic = example["topicPrefix"] + "/status"
    expected = len(example["outputs"]) + len(example["commands"])

    with tempfile.TemporaryDirectory() as work:
        broker = Broker(work)
        try:
            # The password comes as a systemd credential, as the unit hands it over.
            credentials = os.path.join(work, "credentials")
            os.mkdir(credentials, 0o700)
            with open(os.path.join(credentials, "broker-password"), "w") as f:
                f.write(PASSWORD + "\n")
            os.chmod(os.path.join(credentials, "broker-password"), 0o400)
            file = copy.deepcopy(example)
            file["broker"].update({"port": broker.port, "username": USER,
                                   "passwordFile": "$CREDENTIALS_DIRECTORY/broker-password"})
            gateway_file = os.path.join(work, "gateway.json")
            with open(gateway_file, "w") as f:
                json.dump(file, f)
            env = dict(os.environ, CREDENTIALS_DIRECTORY=credentials)
            unset = {k: v for k, v in os.environ.items() if k != "CREDENTIALS_DIRECTORY"}

            refused = subprocess.run(emulator + [gateway_exe, "check", "--library", library, "--config",
                                                 os.path.join(examples, "default-config.json"), "--gateway",
                                                 gateway_file], env=unset, capture_output=True, text=True,
                                     timeout=TIMEOUT)
            check(refused.returncode == 2 and "CREDENTIALS_DIRECTORY is not set" in refused.stderr,
                  "a credential without CREDENTIALS_DIRECTORY is a bad gateway file (2): " + refused.stderr)
            checked = subprocess.run(emulator + [gateway_exe, "check", "--library", library, "--config",
                                                 os.path.join(examples, "default-config.json"), "--gateway",
                                                 gateway_file], env=env, capture_output=True, text=True,
                                     timeout=TIMEOUT)
            check(checked.returncode == 0 and ": connected" in checked.stdout,
                  "check connects with the credential's password: " + checked.stdout + checked.stderr)

            # First run: every announcement, retained, valid, one device.
            watch = Watch(broker, ["homeassistant/#", example["topicPrefix"] + "/#"])
            gateway = start_gateway(work, gateway_file, env)
            watch.wait_for(lambda m: sum(1 for _, t, _ in m if t.endswith("/config")) >= expected,
                           "%d discovery messages" % expected)
            first = retained_now(broker, "homeassistant/#")
            check(len(first) == expected, "%d retained announcements, got %d" % (expected, len(first)))
            devices, ids, by_state = [], set(), {}
            for topic, payload in sorted(first.items()):
                parts = topic.split("/")
                check(len(parts) == 5 and parts[0] == "homeassistant" and parts[4] == "config",
                      "a discovery topic is prefix/component/node/object/config: " + topic)
                entity = json.loads(payload)
                errors = [e.message for e in validator.iter_errors(dict(entity, component=parts[1]))]
                check(not errors, "%s matches the documented keys: %s" % (topic, errors))
                check(entity["availability_topic"] == status_topic, topic + " is available with the gateway")
                devices.append(json.dumps(entity["device"], sort_keys=True))
                ids.add(entity["unique_id"])
                by_state[entity["state_topic"]] = (parts[1], entity)
            check(len(set(devices)) == 1, "every entity belongs to one device")
            check(len(ids) == expected, "every unique_id is distinct")
            prefix = example["topicPrefix"]
            mode = by_state.get(prefix + "/room1/value-mode")
            check(mode is not None and mode[0] == "select" and mode[1]["options"] == ["follow", "manual", "hold"],
                  "the value mode is a select of the mapper's mode names")
            manual = by_state.get(prefix + "/room1/manual")
            check(manual is not None and manual[0] == "number" and
                  (manual[1]["min"], manual[1]["max"], manual[1]["step"]) == (5, 35, 0.1),
                  "the manual value is a number with the binding's min, max and step")
            err = by_state.get(prefix + "/room1/err")
            check(err is not None and err[1].get("entity_category") == "diagnostic",
                  "the output error code is a diagnostic sensor")
            temperature = by_state.get(prefix + "/room1/t")
            check(temperature is not None and temperature[1].get("device_class") == "temperature" and
                  temperature[1].get("unit_of_measurement") == "°C", "the output has its device class and unit")

            # The entities' command topics work as the dashboard uses them.
            broker.publish(mode[1]["command_topic"], "manual")
            broker.publish(manual[1]["command_topic"], "21.5")
            watch.wait_for(lambda m: (False, mode[1]["state_topic"], "1") in m and
                           (False, manual[1]["state_topic"], "21.5") in m,
                           "the select's and the number's commands on their state topics")

            # The dashboard starting again gets everything anew.
            watch.close()
            watch = Watch(broker, ["homeassistant/#"], extra=["-R"])
            broker.publish("homeassistant/status", "online")
            watch.wait_for(lambda m: {t for _, t, _ in m} >= set(first), "the announcements after HA's online")
            watch.close()

            # A restart announces the very same entities (same topics, same unique ids).
            stop_gateway(gateway)
            watch = Watch(broker, ["homeassistant/#"], extra=["-R"])
            gateway = start_gateway(work, gateway_file, env)
            watch.wait_for(lambda m: {t for _, t, _ in m} >= set(first), "the announcements after a restart")
            again = {t: p for _, t, p in watch.messages()}
            check(all(again.get(t) == p for t, p in first.items()), "a restart announces the same payloads")
            watch.close()
            stop_gateway(gateway)

            # --remove-discovery leaves nothing retained under the prefix.
            removed = subprocess.run(emulator + [gateway_exe, "--remove-discovery", "--library", library,
                                                 "--config", os.path.join(examples, "default-config.json"),
                                                 "--gateway", gateway_file], env=env, capture_output=True,
                                     text=True, timeout=TIMEOUT)
            check(removed.returncode == 0, "--remove-discovery exits 0: " + removed.stderr)
            left = retained_now(broker, "homeassistant/#")
            check(not left, "nothing announced is left retained: %s" % sorted(left))
        finally:
            broker.stop()
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print("discovery: %d entities checked against the schema" % expected)
    return 0


if __name__ == "__main__":
    sys.exit(main())
