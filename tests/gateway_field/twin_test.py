#!/usr/bin/env python3
"""Twins: a second gateway with the first one's client id (with persistent or
clean sessions), or only its topic prefix, announces a newer run on the status
topic and the older gateway gives way (exit status 3) without marking the
status topic offline; the newer one says it found a run that never stopped. A
gateway that merely restarts finds its earlier run's announcement cleared and
warns of nothing.

Usage: twin_test.py GATEWAY LIBRARY EXAMPLES_DIR [EMULATOR ...]
"""
import copy
import json
import os
import subprocess
import sys
import tempfile
import time

from mqtt_fixture import PASSWORD, TIMEOUT, USER, Broker, Gateway, check, finish, retained_now, stop


def wait_exit(process):
    try:
        return process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None


def wait_log(path, text):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        with open(path) as f:
            if text in f.read():
                return True
        time.sleep(0.1)
    return False


def main():
    executable, library, examples = sys.argv[1:4]
    gateway = Gateway(executable, library, os.path.join(examples, "default-config.json"), sys.argv[4:])
    with open(os.path.join(examples, "default-gateway.json")) as f:
        example = json.load(f)
    status = example["topicPrefix"] + "/status"
    with tempfile.TemporaryDirectory() as work:
        broker = Broker(work)
        running = []
        try:
            password = os.path.join(work, "password")
            with open(password, "w") as f:
                f.write(PASSWORD + "\n")
            os.chmod(password, 0o600)

            def gateway_file(name, client_id, persistent=True, reconnect_s=1):
                file = copy.deepcopy(example)
                file["broker"].update({"port": broker.port, "username": USER, "passwordFile": password,
                                       "clientId": client_id, "persistentSession": persistent,
                                       "reconnect": {"minDelay": reconnect_s}})
                path = os.path.join(work, name + ".json")
                with open(path, "w") as f:
                    json.dump(file, f)
                return path

            def start(path, name):
                log = os.path.join(work, name + ".log")
                process = gateway.start(path, log=open(log, "w"))
                running.append(process)
                return process, log

            def announced_by(process):
                deadline = time.monotonic() + TIMEOUT
                while time.monotonic() < deadline:
                    run = retained_now(broker, status + "/run").get(status + "/run")
                    if run and json.loads(run).get("pid") == process.pid:
                        return True
                    time.sleep(0.1)
                return False

            # With one client id the broker drops the older gateway as the newer connects (and with
            # clean sessions sends its last will, "offline", first). The older comes back only after
            # its reconnect delay, which leaves the newer's first connection the time to read what
            # is retained, whatever the machine's speed; then the older finds the newer and gives way.
            one_id = example["broker"]["clientId"]
            cases = [("one client id, persistent sessions", one_id, True),
                     ("one client id, clean sessions", one_id, False),
                     ("same prefix, another client id", one_id + "-copy", True)]
            for what, twin_id, persistent in cases:
                older, older_log = start(gateway_file("first", one_id, persistent, reconnect_s=3), "older")
                check(announced_by(older), what + ": the first gateway announces its run")
                newer, newer_log = start(gateway_file("twin", twin_id, persistent), "newer")
                check(wait_exit(older) == 3, what + ": the older gateway gives way with exit status 3")
                check(wait_log(older_log, "another gateway took over the status topic"),
                      what + ": the older gateway says why it stopped")
                check(announced_by(newer), what + ": the newer gateway's run stays announced")
                check(newer.poll() is None, what + ": the newer gateway runs on")
                check(wait_log(newer_log, "an earlier gateway announced itself"),
                      what + ": the newer gateway found the older one's run, never stopped, and says it")
                statuses = retained_now(broker, status)
                check(statuses.get(status) == "online", what + ": the status stays online: %s" % statuses)
                check(stop(newer) == 0, what + ": the newer gateway stops with 0")
                runs = retained_now(broker, status + "/run")
                check(status + "/run" not in runs, what + ": a clean stop clears its run: %s" % runs)

            # A restart after a clean stop finds no run announced: neither a twin nor a run to warn of.
            again, again_log = start(gateway_file("first", one_id), "again")
            check(announced_by(again), "the restarted gateway announces its run")
            with open(again_log) as f:
                said = f.read()
            check("an earlier gateway announced itself" not in said,
                  "a plain restart warns of no earlier run: %s" % said)
            check(stop(again) == 0, "a restarted gateway does not take its earlier run for a twin")
        finally:
            for process in running:
                if process.poll() is None:
                    stop(process)
            broker.stop()
    return finish("twins: the older of two gateways on one status topic gives way; a restart is no twin")


if __name__ == "__main__":
    sys.exit(main())
