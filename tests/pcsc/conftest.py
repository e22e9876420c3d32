"""The driver inside a private pcscd, against a lumarc-sim child process.

pcscd keeps its socket under the system's run directory and does not read PCSCLITE_CSOCK_NAME,
so it runs in a user and mount namespace of its own with a private folder bound over /run;
the clients reach it through PCSCLITE_CSOCK_NAME. CTest names the driver and the simulator in
the environment (LUMARC_IFD_DRIVER, LUMARC_SIM). With LUMARC_PCSCD_LOGS set to a folder, the
run's reader.conf and pcscd log are kept there."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

import pytest

import lumarc

READER = "Lumarc test reader"
SLOTS = [f"{READER} 00 00", f"{READER} 00 01", f"{READER} 00 02"]
ALL_CARDS = ("m1k", "ul", "m4k", "cpu-a", "cpu-b", "vicc", "idcard")


def user_namespaces_allowed():
    try:
        return subprocess.run(["unshare", "-Urm", "true"], capture_output=True,
                              timeout=10).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


class PrivatePcscd:
    """pcscd serving one reader.conf entry: the simulator's pty through the driver.

    Its listening socket is made here and handed over as systemd does (LISTEN_FDS), so it
    exists before pcscd starts: a client's first call waits until pcscd, having added the
    readers of reader.conf, accepts it."""

    def __init__(self, device, folder):
        self.folder = folder
        self.run_dir = os.path.join(folder, "run")
        os.makedirs(self.run_dir)
        self.conf = os.path.join(folder, "reader.conf")
        with open(self.conf, "w", encoding="utf-8") as f:
            f.write(f'FRIENDLYNAME "{READER}"\nDEVICENAME {device}\n'
                    f'LIBPATH {os.environ["LUMARC_IFD_DRIVER"]}\n')
        self.socket = os.path.join(folder, "pcscd.comm")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.socket)
        self.listener.listen(64)
        self.log = open(os.path.join(folder, "pcscd.log"), "w", encoding="utf-8")
        # In the new namespace: the bind mount, the socket as descriptor 3, then pcscd in the
        # same process, so SIGTERM reaches it.
        starter = (
            "import os, subprocess, sys\n"
            "subprocess.run(['mount', '--bind', sys.argv[1], '/run'], check=True)\n"
            "os.dup2(int(sys.argv[3]), 3)\n"
            "os.environ.update(LISTEN_PID=str(os.getpid()), LISTEN_FDS='1')\n"
            "os.execvp('pcscd', ['pcscd', '-f', '-a', '-c', sys.argv[2]])\n")
        fd = self.listener.fileno()
        self.process = subprocess.Popen(
            ["unshare", "-Urm", sys.executable, "-c", starter, self.run_dir, self.conf, str(fd)],
            stdout=self.log, stderr=subprocess.STDOUT, pass_fds=(fd,))
        self.listener.close()
        self.environment = {"PCSCLITE_CSOCK_NAME": self.socket}

    def log_text(self):
        self.log.flush()
        with open(self.log.name, encoding="utf-8", errors="replace") as f:
            return f.read()[-4000:]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()


@pytest.fixture(scope="session", autouse=True)
def namespaces():
    if not user_namespaces_allowed():
        pytest.skip("this machine forbids user namespaces (unshare -Urm), which the private "
                    "pcscd needs")


def start_stack(folder):
    sim = lumarc.Simulator(hid=False).start()
    daemon = PrivatePcscd(sim.serial_path, folder)
    os.environ.update(daemon.environment)
    return sim, daemon


@pytest.fixture(scope="session")
def stack():
    folder = tempfile.mkdtemp(prefix="lumarc-pcscd-", dir=os.environ.get("LUMARC_PCSCD_LOGS"))
    sim, daemon = start_stack(folder)
    yield sim, daemon
    daemon.stop()
    sim.stop()
    if not os.environ.get("LUMARC_PCSCD_LOGS"):
        shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture
def sim(stack):
    return stack[0]


@pytest.fixture
def field(sim):
    """field("cpu-a", ...) leaves only those cards in the field for one test."""

    def arrange(*cards):
        for card in ALL_CARDS:
            sim.command("remove " + card)
        for card in reversed(cards):
            sim.command("insert " + card)

    yield arrange
    if sim.process is not None:  # the last test stops it
        arrange(*ALL_CARDS)
