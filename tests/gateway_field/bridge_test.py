#!/usr/bin/env python3
"""A site broker bridged to a central one: a gateway on the site broker is seen
on the central broker (status, outputs, Home Assistant discovery) and a command
published on the central broker reaches it and comes back as its state.

Usage: bridge_test.py GATEWAY LIBRARY EXAMPLES_DIR [EMULATOR ...]
"""
import copy
import json
import os
import sys
import tempfile
import time

from mqtt_fixture import PASSWORD, TIMEOUT, USER, Broker, Gateway, Watch, check, finish, stop


def main():
    executable, library, examples = sys.argv[1:4]
    gateway = Gateway(executable, library, os.path.join(examples, "default-config.json"), sys.argv[4:])
    with open(os.path.join(examples, "default-gateway.json")) as f:
        example = json.load(f)
    prefix = example["topicPrefix"]
    with tempfile.TemporaryDirectory() as work:
        central = Broker(work, "central")
        site = Broker(work, "site", bridge=("site-to-central", central,
                                            [prefix + "/# both 1", "homeassistant/# both 1"]))
        process = None
        try:
            watch = Watch(central, [prefix + "/#", "homeassistant/#"])
            # The bridge is up once a message published on the site arrives centrally.
            deadline = time.monotonic() + TIMEOUT
            while not any(t == prefix + "/bridge-probe" for _, t, _ in watch.messages()):
                if time.monotonic() > deadline:
                    raise SystemExit("the bridge never carried a message")
                site.publish(prefix + "/bridge-probe", "up")
                watch._read(0.2)

            password = os.path.join(work, "password")
            with open(password, "w") as f:
                f.write(PASSWORD + "\n")
            os.chmod(password, 0o600)
            file = copy.deepcopy(example)
            file["broker"].update({"port": site.port, "username": USER, "passwordFile": password})
            gateway_file = os.path.join(work, "gateway.json")
            with open(gateway_file, "w") as f:
                json.dump(file, f)
            process = gateway.start(gateway_file, log=open(os.path.join(work, "gateway.log"), "w"))

            outputs = [o["topic"].replace("~", prefix, 1) for o in example["outputs"]]
            announced = len(example["outputs"]) + len(example["commands"])
            watch.wait_for(lambda m: (False, prefix + "/status", "online") in m,
                           "the gateway's online on the central broker")
            watch.wait_for(lambda m: all(any(t == o for _, t, _ in m) for o in outputs),
                           "every output on the central broker")
            watch.wait_for(lambda m: len({t for _, t, _ in m if t.startswith("homeassistant/")}) >= announced,
                           "every discovery message on the central broker")

            command = prefix + "/room1/value-mode"
            central.publish(command + "/set", "hold")
            watch.wait_for(lambda m: (False, command, "2") in m,
                           "a command from the central broker applied and its state back there")
            check(stop(process) == 0, "the gateway stops with 0 on SIGTERM")
            process = None
            watch.wait_for(lambda m: (False, prefix + "/status", "offline") in m,
                           "the gateway's offline on the central broker")
            watch.close()
        finally:
            if process is not None:
                stop(process)
            site.stop()
            central.stop()
    return finish("bridge: outputs, discovery and status reached the central broker; a command came back")


if __name__ == "__main__":
    sys.exit(main())
