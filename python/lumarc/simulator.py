"""lumarc-sim from Python: start it, read the paths it serves, send control commands, stop it."""

import os
import selectors
import shutil
import subprocess
import time

def _program():
    explicit = os.environ.get("LUMARC_SIM")
    if explicit:
        return explicit
    try:
        from . import _installed  # written by `cmake --install`

        here = os.path.dirname(os.path.abspath(__file__))
        installed = os.path.normpath(os.path.join(here, _installed.BINDIR, "lumarc-sim"))
        if os.access(installed, os.X_OK):
            return installed
    except ImportError:
        pass
    found = shutil.which("lumarc-sim")
    if found is None:
        raise FileNotFoundError("lumarc-sim not found (set LUMARC_SIM to its path)")
    return found


class Simulator:
    """A lumarc-sim child process:

        with lumarc.Simulator() as sim:
            sim.apply_environment()          # the library now lists its reader
            reader = lumarc.Reader(sim.serial_path)

    `environment` holds the variables it printed (LUMARC_SERIAL_PORTS, LUMARC_HID_SOCKETS)."""

    def __init__(self, program=None, scenario=None, socket=None, serial=True, hid=True,
                 timeout=10.0):
        self.args = [program or _program()]
        if scenario:
            self.args += ["--scenario", str(scenario)]
        if socket:
            self.args += ["--socket", str(socket)]
        if not serial:
            self.args.append("--no-serial")
        if not hid:
            self.args.append("--no-hid")
        self.timeout = timeout
        self.process = None
        self.environment = {}
        self.serial_path = None
        self.hid_socket = None
        self._saved_environment = None

    def start(self):
        self.process = subprocess.Popen(self.args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self._pending = b""
        self._selector = selectors.DefaultSelector()
        self._selector.register(self.process.stdout, selectors.EVENT_READ)
        while True:
            line = self._readline()
            if line is None:
                error = self.process.stderr.read() if self.process.poll() is not None else ""
                self.stop()
                raise RuntimeError(f"lumarc-sim did not start: {error.strip()}")
            if line == "READY":
                return self
            if line.startswith("serial: "):
                self.serial_path = line[len("serial: "):]
            elif line.startswith("hid: "):
                self.hid_socket = line[len("hid: "):]
            elif "=" in line:
                name, value = line.split("=", 1)
                self.environment[name] = value

    def _readline(self):
        """One line of its output within the time-out; None at its end or on time-out. Reads the
        descriptor itself: a buffered reader would hide lines from the selector."""
        deadline = time.monotonic() + self.timeout
        fd = self.process.stdout.fileno()
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0 or not self._selector.select(left):
                return None
            chunk = os.read(fd, 4096)
            if not chunk:
                return None
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line.decode(errors="replace")

    def command(self, line):
        """Sends one control command (see `lumarc-sim` "help") and returns its answer, which is
        always one line. An "error: ..." answer raises RuntimeError."""
        line = line.rstrip("\r\n")
        if not line.strip() or "\n" in line or "\r" in line:
            # A blank line gets no answer and two lines get two: either would put the answers
            # out of step with the commands.
            raise ValueError(f"one control command expected, not {line!r}")
        if self.process is None or self.process.poll() is not None:
            raise RuntimeError("lumarc-sim is not running")
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self._readline()
        if answer is None:
            raise RuntimeError(f"lumarc-sim did not answer {line!r}")
        if answer.startswith("error:"):
            raise RuntimeError(f"lumarc-sim: {line!r}: {answer}")
        return answer

    def apply_environment(self):
        """Puts its variables into os.environ, so the library's next scan lists its reader(s);
        stop() restores what was there."""
        if self._saved_environment is None:
            self._saved_environment = {k: os.environ.get(k) for k in self.environment}
        os.environ.update(self.environment)

    def stop(self):
        """Closes its input (it then ends) and waits; kills it if it does not end in time."""
        if self.process is None:
            return
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
        self._selector.close()
        self.process = None
        if self._saved_environment is not None:
            for name, value in self._saved_environment.items():
                if value is None:
                    os.environ.pop(name, None)
                else:
                    os.environ[name] = value
            self._saved_environment = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
