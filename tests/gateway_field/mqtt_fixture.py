"""Real parts for the gateway's field tests: a Debian mosquitto started on a
free loopback port with a configuration the test writes (a password file,
optionally persistence and a bridge) and ended by its process id; the gateway
as a process (through the emulator in a cross build); and mosquitto_sub
watches that wait for events with bounded timeouts, never for fixed sleeps."""
import atexit
import os
import select
import signal
import socket
import subprocess
import sys
import time

TIMEOUT = 20  # seconds any one awaited event may take


def _exit_on_term(signum, _frame):
    raise SystemExit(128 + signum)


# A test stopped with SIGTERM (ctest, a CI run called off) would otherwise die
# without its finally blocks, leaving its brokers and gateways running.
signal.signal(signal.SIGTERM, _exit_on_term)

_started = []


def spawn(command, **options):
    """A process the test ends by its id at exit, whatever ended the test."""
    process = subprocess.Popen(command, **options)
    _started.append(process)
    return process


@atexit.register
def _end_started():
    for process in _started:
        if process.poll() is None:
            os.kill(process.pid, signal.SIGTERM)
            try:
                process.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
USER, PASSWORD = "site", "s3cret-Pw"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)
    return condition


def finish(summary):
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print(summary)
    return 0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, what, timeout=TIMEOUT, step=0.05):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise SystemExit("timed out waiting for " + what)
        time.sleep(step)


class Broker:
    """bridge: (name, central Broker, topic lines) to bridge this broker to another."""

    def __init__(self, work, name="broker", persistence=False, bridge=None, extra_listeners=()):
        self.name = name
        self.port = free_port()
        self.folder = os.path.join(work, name)
        os.makedirs(self.folder, exist_ok=True)
        passwords = os.path.join(self.folder, "passwords")
        subprocess.run(["mosquitto_passwd", "-c", "-b", passwords, USER, PASSWORD], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.config = os.path.join(self.folder, "mosquitto.conf")
        lines = ["listener %d 127.0.0.1" % self.port] + ["listener %d %s" % (self.port, a) for a in extra_listeners]
        lines += ["allow_anonymous false", "password_file " + passwords]
        if os.getuid() == 0:
            lines.append("user root")  # else it drops to a user that cannot read the files above
        if persistence:
            lines += ["persistence true", "persistence_location %s/" % self.folder, "autosave_interval 1",
                      "max_queued_messages 0"]
        if bridge:
            bridge_name, central, topics = bridge
            lines += ["connection " + bridge_name, "address 127.0.0.1:%d" % central.port,
                      "remote_username " + USER, "remote_password " + PASSWORD, "cleansession false",
                      "restart_timeout 1 2", "notifications true"] + ["topic " + t for t in topics]
        with open(self.config, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.process = None
        self.start()

    def start(self):
        self.log = open(os.path.join(self.folder, "mosquitto.log"), "a")
        self.process = spawn(["mosquitto", "-c", self.config], stdout=self.log,
                                        stderr=subprocess.STDOUT)

        def listening():
            if self.process.poll() is not None:
                raise SystemExit("mosquitto %s exited: see %s" % (self.name, self.log.name))
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return True
            except OSError:
                return False

        wait_until(listening, "mosquitto %s to listen" % self.name)

    def client(self, tool, *args):
        return [tool, "-h", "127.0.0.1", "-p", str(self.port), "-u", USER, "-P", PASSWORD, *args]

    def publish(self, topic, payload, retain=False):
        subprocess.run(self.client("mosquitto_pub", "-q", "1", "-t", topic, "-m", payload,
                                   *(["-r"] if retain else [])), check=True, timeout=TIMEOUT)

    def stop(self):
        if self.process and self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            self.process.wait(timeout=TIMEOUT)
        self.process = None


class Watch:
    """A mosquitto_sub on some topics; ready once a marker it listens to came back."""

    def __init__(self, broker, topics, extra=()):
        self.broker = broker
        self.marker = "korvane-test/marker/%d" % free_port()
        args = ["-v", "-F", "%r %t %p"] + list(extra)
        for topic in list(topics) + [self.marker]:
            args += ["-t", topic]
        self.process = spawn(broker.client("mosquitto_sub", *args), stdout=subprocess.PIPE)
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

    def wait_for(self, predicate, what, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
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


class Gateway:
    """korvane-gateway as a process; SIGTERM stops it."""

    def __init__(self, executable, library, config, emulator=()):
        self.executable, self.library, self.config, self.emulator = executable, library, config, list(emulator)

    def command(self, gateway_file, *args):
        return self.emulator + [self.executable, *args, "--library", self.library, "--config", self.config,
                                "--gateway", gateway_file]

    def run(self, gateway_file, *args, env=None):
        return subprocess.run(self.command(gateway_file, *args), env=env, capture_output=True, text=True,
                              timeout=TIMEOUT)

    def start(self, gateway_file, *args, env=None, log=None):
        return spawn(self.command(gateway_file, *args), env=env, stdout=log or subprocess.DEVNULL,
                     stderr=subprocess.STDOUT)


def stop(process):
    os.kill(process.pid, signal.SIGTERM)
    return process.wait(timeout=TIMEOUT)
