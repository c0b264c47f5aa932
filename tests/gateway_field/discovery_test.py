#!/usr/bin/env python3
"""korvane-gateway's Home Assistant discovery and its service credential,
against a real mosquitto.

Usage: discovery_test.py GATEWAY LIBRARY EXAMPLES_DIR SCHEMA [EMULATOR ...]
"""
import copy
import json
import os
import sys
import tempfile

import jinja2
import jsonschema

from mqtt_fixture import PASSWORD, USER, Broker, Gateway, Watch, check, finish, retained_now, stop


def main():
    executable, library, examples, schema_file = sys.argv[1:5]
    gateway = Gateway(executable, library, os.path.join(examples, "default-config.json"), sys.argv[5:])
    with open(schema_file) as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    with open(os.path.join(examples, "default-gateway.json")) as f:
        example = json.load(f)
    prefix = example["topicPrefix"]
    status_topic = prefix + "/status"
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

            refused = gateway.run(gateway_file, "check", env=unset)
            check(refused.returncode == 2 and "CREDENTIALS_DIRECTORY is not set" in refused.stderr,
                  "a credential without CREDENTIALS_DIRECTORY is a bad gateway file (2): " + refused.stderr)
            checked = gateway.run(gateway_file, "check", env=env)
            check(checked.returncode == 0 and ": connected" in checked.stdout,
                  "check connects with the credential's password: " + checked.stdout + checked.stderr)

            # First run: every announcement, retained, valid, one device.
            watch = Watch(broker, ["homeassistant/#", prefix + "/#"])
            log = open(os.path.join(work, "gateway.log"), "a")
            process = gateway.start(gateway_file, env=env, log=log)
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
            mode = by_state.get(prefix + "/room1/value-mode")
            check(mode is not None and mode[0] == "select" and mode[1]["options"] == ["follow", "manual", "hold"],
                  "the value mode is a select of the mapper's mode names")
            # The select shows the mode its state topic's number stands for, as the
            # dashboard renders the template (Jinja2); numbers past the names act as the last.
            template = jinja2.Environment().from_string(mode[1]["value_template"]) if mode else None
            for value, shown in (("0", "follow"), ("1", "manual"), ("2", "hold"), ("7", "hold"), ("-1", "hold"),
                                 ("x", "hold")):
                check(template is not None and template.render(value=value) == shown,
                      "the value mode's state %s shows as %s" % (value, shown))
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
            watch.close()

            # The dashboard starting again gets everything anew.
            watch = Watch(broker, ["homeassistant/#"], extra=["-R"])
            broker.publish("homeassistant/status", "online")
            watch.wait_for(lambda m: {t for _, t, _ in m} >= set(first), "the announcements after HA's online")
            watch.close()

            # A restart announces the very same entities (same topics, same unique ids).
            check(stop(process) == 0, "the gateway stops with 0 on SIGTERM")
            watch = Watch(broker, ["homeassistant/#"], extra=["-R"])
            process = gateway.start(gateway_file, env=env, log=log)
            watch.wait_for(lambda m: {t for _, t, _ in m} >= set(first), "the announcements after a restart")
            again = {t: p for _, t, p in watch.messages()}
            check(all(again.get(t) == p for t, p in first.items()), "a restart announces the same payloads")
            watch.close()
            check(stop(process) == 0, "the gateway stops with 0 on SIGTERM")

            # --remove-discovery leaves nothing retained under the prefix.
            removed = gateway.run(gateway_file, "--remove-discovery", env=env)
            check(removed.returncode == 0, "--remove-discovery exits 0: " + removed.stderr)
            left = retained_now(broker, "homeassistant/#")
            check(not left, "nothing announced is left retained: %s" % sorted(left))
        finally:
            broker.stop()
    return finish("discovery: %d entities checked against the schema" % expected)


if __name__ == "__main__":
    sys.exit(main())
