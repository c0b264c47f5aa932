#!/usr/bin/python3
"""Soak of korvane-gateway: many instances at a short period against a real
mosquitto (persistence on) that is restarted every few seconds, while the
gateway, in a network namespace of its own, loses its network to the broker
for a while (nftables drops everything) and gets it back. Sensor values at
QoS 0, commands at QoS 1 on a persistent session, a few bad payloads.

Then: the gateway never crashed and stops with 0; no command was lost (each
instance's state is its last command, the gateway accepted at least as many
commands as were sent: a duplicate counts twice and changes nothing); its
memory stayed flat; its counters agree with what was sent. Prints the figures.

Needs root (network namespace, nftables); exits 77 (skipped) without.
Usage: soak.py GATEWAY LIBRARY EXAMPLES_DIR [--instances N] [--period MS]
               [--duration S] [--restart-every S] [--cut S] [--cut-at S]
"""
import argparse
import copy
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import paho.mqtt.client as mqtt

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mqtt_fixture import PASSWORD, TIMEOUT, USER, Broker, check, finish  # noqa: E402

SKIP = 77


def sh(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


class Namespace:
    """A network namespace joined to the host's by a veth pair; cut() drops all its traffic."""

    def __init__(self):
        tag = "%x" % (os.getpid() & 0xfffff)
        self.name, self.outer, self.inner = "kvsoak" + tag, "kvs0" + tag, "kvs1" + tag
        self.host_ip, self.ns_ip = "10.231.%d.1" % (os.getpid() % 250), "10.231.%d.2" % (os.getpid() % 250)
        sh("ip", "netns", "add", self.name)
        sh("ip", "link", "add", self.outer, "type", "veth", "peer", "name", self.inner)
        sh("ip", "link", "set", self.inner, "netns", self.name)
        sh("ip", "addr", "add", self.host_ip + "/30", "dev", self.outer)
        sh("ip", "link", "set", self.outer, "up")
        self.run("ip", "addr", "add", self.ns_ip + "/30", "dev", self.inner)
        self.run("ip", "link", "set", self.inner, "up")
        self.run("ip", "link", "set", "lo", "up")

    def run(self, *args):
        sh("ip", "netns", "exec", self.name, *args)

    def cut(self):
        self.run("nft", "add table inet kvsoak; "
                 "add chain inet kvsoak in { type filter hook input priority 0; policy drop; }; "
                 "add chain inet kvsoak out { type filter hook output priority 0; policy drop; }")

    def restore(self):
        self.run("nft", "delete", "table", "inet", "kvsoak")

    def close(self):
        subprocess.run(["ip", "link", "del", self.outer], stderr=subprocess.DEVNULL)
        subprocess.run(["ip", "netns", "del", self.name], stderr=subprocess.DEVNULL)


def rooms(example_config, example_gateway, count, period_ms, port, host):
    """A configuration and a gateway file with count copies of the example's room."""
    config = copy.deepcopy(example_config)
    instance = json.dumps(example_config["instances"][0])
    hosts = [json.dumps(v) for v in example_config["hostVariables"]]
    config["instances"] = [json.loads(instance.replace("room1", "room%d" % n)) for n in range(1, count + 1)]
    config["hostVariables"] = [json.loads(v.replace("room1", "room%d" % n)) for n in range(1, count + 1)
                               for v in hosts]
    gateway = copy.deepcopy(example_gateway)
    for key in ("inputs", "outputs", "commands"):
        text = [json.dumps(b) for b in example_gateway[key]]
        gateway[key] = [json.loads(t.replace("room1", "room%d" % n)) for n in range(1, count + 1) for t in text]
    gateway.pop("discovery", None)
    gateway["discovery"] = {"deviceName": "Korvane soak"}
    gateway["period"] = period_ms / 1000
    gateway["status"] = {"every": 1}
    gateway["broker"].update({"host": host, "port": port, "clientId": "korvane-soak", "keepalive": 5,
                              "username": USER, "reconnect": {"minDelay": 1, "maxDelay": 2}})
    return config, gateway


def sanitized(executable):
    needed = subprocess.run(["readelf", "-d", executable], capture_output=True, text=True).stdout
    return "libasan" in needed


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))
    except (OSError, AttributeError):
        return None


class Observer:
    """A persistent QoS 1 client of the script: publishes and watches the gateway's topics."""

    def __init__(self, port, prefix):
        self.lock = threading.Lock()
        self.state, self.counters, self.statuses = {}, None, []
        self.client = mqtt.Client(client_id="korvane-soak-script", clean_session=False)
        self.client.username_pw_set(USER, PASSWORD)
        self.client.max_queued_messages_set(0)  # keep every command while the broker is away
        self.client.reconnect_delay_set(1, 2)
        self.client.on_connect = lambda c, u, f, rc: c.subscribe([(prefix + "/#", 1)])
        self.client.on_message = self.on_message
        self.prefix = prefix
        self.client.connect("127.0.0.1", port, keepalive=5)
        self.client.loop_start()

    def on_message(self, client, userdata, message):
        payload = message.payload.decode(errors="replace")
        with self.lock:
            if message.topic == self.prefix + "/status/counters":
                self.counters = json.loads(payload)
            elif message.topic == self.prefix + "/status":
                self.statuses.append(payload)
            else:
                self.state[message.topic] = payload

    def publish(self, topic, payload, qos):
        return self.client.publish(topic, payload, qos=qos)

    def close(self):
        self.client.loop_stop()
        self.client.disconnect()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("gateway")
    parser.add_argument("library")
    parser.add_argument("examples")
    parser.add_argument("--instances", type=int, default=100)
    parser.add_argument("--period", type=int, default=100, help="milliseconds")
    parser.add_argument("--duration", type=float, default=45, help="seconds of load")
    parser.add_argument("--restart-every", type=float, default=15, help="seconds between broker restarts")
    parser.add_argument("--cut", type=float, default=20, help="seconds without network")
    parser.add_argument("--cut-at", type=float, default=5, help="seconds into the run")
    parser.add_argument("--commands-per-second", type=float, default=20)
    args = parser.parse_args()
    if os.getuid() != 0 or not shutil.which("nft") or not shutil.which("ip"):
        print("soak: needs root, nft and ip (network namespace and nftables); skipped")
        return SKIP

    with open(os.path.join(args.examples, "default-config.json")) as f:
        example_config = json.load(f)
    with open(os.path.join(args.examples, "default-gateway.json")) as f:
        example_gateway = json.load(f)
    prefix = example_gateway["topicPrefix"]

    with tempfile.TemporaryDirectory() as work:
        namespace = Namespace()
        broker = gateway = observer = None
        try:
            broker = Broker(work, "soak", persistence=True, extra_listeners=[namespace.host_ip])
            config, gateway_file = rooms(example_config, example_gateway, args.instances, args.period,
                                         broker.port, namespace.host_ip)
            password = os.path.join(work, "password")
            with open(password, "w") as f:
                f.write(PASSWORD + "\n")
            os.chmod(password, 0o600)
            gateway_file["broker"]["passwordFile"] = password
            paths = {}
            for name, content in (("config", config), ("gateway", gateway_file)):
                paths[name] = os.path.join(work, name + ".json")
                with open(paths[name], "w") as f:
                    json.dump(content, f)

            observer = Observer(broker.port, prefix)
            log = open(os.path.join(work, "gateway.log"), "w")
            gateway = subprocess.Popen(["ip", "netns", "exec", namespace.name, args.gateway, "--library",
                                        args.library, "--config", paths["config"], "--gateway",
                                        paths["gateway"]], stdout=log, stderr=subprocess.STDOUT)

            def wait(predicate, what, timeout=TIMEOUT * 3):
                deadline = time.monotonic() + timeout
                while not predicate():
                    if time.monotonic() > deadline:
                        raise SystemExit("soak: timed out waiting for " + what)
                    time.sleep(0.1)

            gateway_started = time.monotonic()
            wait(lambda: observer.counters is not None, "the gateway's first counters")
            bad_messages, bad_commands = 0, 0
            for n in (1, 2):  # while it is connected, so that the QoS 0 ones arrive
                observer.publish("%s/room%d/temperature" % (prefix, n), "warm", 0)
                bad_messages += 1
                observer.publish("%s/room%d/manual/set" % (prefix, n), "99", 1)  # above the max of 35
                bad_commands += 1

            started = time.monotonic()
            last_command, commands_sent, sensors_sent = {}, 0, 0
            restarts, memory = 0, []
            next_restart = started + args.restart_every
            cut_from, cut_to = started + args.cut_at, started + args.cut_at + args.cut
            cutting = False
            tick = 0
            while time.monotonic() - started < args.duration:
                now = time.monotonic()
                check(gateway.poll() is None, "the gateway runs (%.1f s into the soak)" % (now - started))
                if gateway.poll() is not None:
                    break
                if not cutting and cut_from <= now < cut_to:
                    namespace.cut()
                    cutting = True
                elif cutting and now >= cut_to:
                    namespace.restore()
                    cutting = False
                if now >= next_restart:
                    broker.stop()
                    broker.start()
                    restarts += 1
                    next_restart = now + args.restart_every
                # Sensor values for every instance once a second, commands at their rate.
                if tick % 10 == 0:
                    for n in range(1, args.instances + 1):
                        observer.publish("%s/room%d/temperature" % (prefix, n), "%.1f" % (19 + (tick % 50) / 10), 0)
                        sensors_sent += 1
                for _ in range(int(args.commands_per_second / 10)):
                    n = commands_sent % args.instances + 1
                    value = "%.1f" % (5 + (commands_sent % 300) / 10)
                    topic = "%s/room%d/manual" % (prefix, n)
                    observer.publish(topic + "/set", value, 1)
                    last_command[topic] = value
                    commands_sent += 1
                if tick % 10 == 0:
                    memory.append((now - started, rss_kb(gateway.pid)))
                tick += 1
                time.sleep(0.1)
            if cutting:
                namespace.restore()
            elapsed = time.monotonic() - started

            # Every command's effect arrives, however long the broker kept it.
            def same(state, sent):
                try:
                    return state is not None and abs(float(state) - float(sent)) < 1e-9
                except ValueError:
                    return False

            def settled():
                with observer.lock:
                    return all(same(observer.state.get(t), v) for t, v in last_command.items())

            try:
                wait(settled, "every instance's state to be its last command")
            except SystemExit as error:
                with observer.lock:
                    wrong = {t: (observer.state.get(t), v) for t, v in last_command.items()
                             if not same(observer.state.get(t), v)}
                check(False, "%s: %d of %d differ, e.g. %s" % (error, len(wrong), len(last_command),
                                                             list(wrong.items())[:3]))
            wait(lambda: observer.counters and observer.counters["acceptedCommands"] >= commands_sent,
                 "the counters to count every command", timeout=TIMEOUT)
            counters = dict(observer.counters)
            ran = time.monotonic() - gateway_started
            check(counters["acceptedCommands"] >= commands_sent,
                  "accepted commands %d >= sent %d" % (counters["acceptedCommands"], commands_sent))
            check(counters["refusedCommands"] >= bad_commands,
                  "refused commands %d >= bad ones sent %d" % (counters["refusedCommands"], bad_commands))
            check(counters["refusedMessages"] == bad_messages,
                  "refused messages %d == bad ones sent %d" % (counters["refusedMessages"], bad_messages))
            check(counters["reconnects"] >= restarts,
                  "reconnects %d >= broker restarts %d" % (counters["reconnects"], restarts))
            check(counters["logicExceptions"] == 0, "no instance threw")
            code = gateway.wait(timeout=TIMEOUT) if os.kill(gateway.pid, signal.SIGTERM) is None else None
            check(code == 0, "the gateway stops with 0 after the soak (got %s)" % code)
            gateway = None

            # Flat memory: after the first few seconds it grows by no more than a tenth.
            # AddressSanitizer keeps freed memory in quarantine, so its builds grow by
            # design; LeakSanitizer judges them at the exit instead.
            samples = [kb for t, kb in memory if kb is not None]
            warm = samples[len(samples) // 4:] if len(samples) >= 4 else samples
            first, last = (max(warm[:len(warm) // 2] or [0]), max(warm[len(warm) // 2:] or [0]))
            if sanitized(args.gateway):
                print("soak: a sanitizer build; its memory is reported, not judged")
            else:
                check(last <= first * 1.1 + 1024, "memory flat: %d kB then %d kB" % (first, last))
            with open(log.name) as f:
                link = [line.strip() for line in f if re.search(r"connect|broker|lost|stale", line)]
            print("soak: %d instances at %d ms for %.0f s; %d broker restarts; network cut %.0f s from %.0f s"
                  % (args.instances, args.period, elapsed, restarts, args.cut, args.cut_at))
            print("soak: sent %d sensor values (QoS 0), %d commands (QoS 1), %d bad values, %d bad commands"
                  % (sensors_sent, commands_sent, bad_messages, bad_commands))
            print("soak: counters %s" % json.dumps(counters, sort_keys=True))
            print("soak: cycles + skipped %d in the gateway's %.0f s (%.0f periods; the counters are sent "
                  "every second); RSS %d kB (first half of the load) %d kB (second half), %d samples"
                  % (counters["cycles"] + counters["skippedCycles"], ran, ran * 1000 / args.period, first, last,
                     len(samples)))
            print("soak: the gateway's log on its link: %d lines, e.g.\n  %s" % (len(link), "\n  ".join(link[:8])))
        finally:
            if gateway is not None and gateway.poll() is None:
                os.kill(gateway.pid, signal.SIGTERM)
                gateway.wait(timeout=TIMEOUT)
            if observer is not None:
                observer.close()
            if broker is not None:
                broker.stop()
            namespace.close()
    return finish("soak: passed")


if __name__ == "__main__":
    sys.exit(main())
