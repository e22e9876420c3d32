#!/usr/bin/env python3
"""Drives liblumarc.so through ctypes the way any program would: a reader on the master side of
a pty named in LUMARC_SERIAL_PORTS, and a virtual HID reader on a socket named in
LUMARC_HID_SOCKETS. Usage: done_when.py path/to/liblumarc.so"""

import ctypes
import os
import queue
import select
import socket
import sys
import tempfile
import threading

OK, FAIL = 0, 1
NOT_CONNECTED, PORT_NOT_OPEN, TIMEOUT, CHECKSUM, LENGTH, ECHO = (
    0x1000, 0x1001, 0x1004, 0x1005, 0x1006, 0x1007)


def frame1(third, command, data=b""):
    body = bytes([(len(data) + 4) >> 8, (len(data) + 4) & 0xFF, third, command]) + data
    return body + bytes([xor(body)])


def frame2_reply(sw3, data=b""):
    body = bytes([(len(data) + 4) >> 8, (len(data) + 4) & 0xFF, 0, 0, sw3]) + data
    return b"\xAA\xAA\xAA\x96\x69" + body + bytes([xor(body)])


def xor(data):
    x = 0
    for b in data:
        x ^= b
    return x


def with_bad_checksum(frame):
    return frame[:-1] + bytes([frame[-1] ^ 0x01])


class PtyReader:
    """Plays the reader on the master side: takes one request, sends the scripted answer."""

    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        os.close(slave)

    def answer(self, reply):
        got = b""
        while len(got) < 5:
            ready, _, _ = select.select([self.master], [], [], 5)
            if not ready:
                break
            got += os.read(self.master, 5 - len(got))
        if reply:
            os.write(self.master, reply)
        return got


class VirtualHid:
    """A virtual HID reader: D/O/I messages on a SOCK_SEQPACKET socket."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "reader.sock")
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        self.server.bind(self.path)
        self.server.listen(4)
        self.inputs = queue.Queue()  # input reports to hand out; None: stay silent
        self.outputs = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return  # closed at the end of the run
            threading.Thread(target=self.client, args=(conn,), daemon=True).start()

    def client(self, conn):
        while True:
            try:
                msg = conn.recv(8192)
            except OSError:
                return
            if not msg:
                return
            if msg[:1] == b"D":
                conn.send(b"D\x04\x83\x57\x50Py Reader")
            elif msg[:1] == b"O":
                self.outputs.append(msg[1:])
                conn.send(b"O\x00")
            elif msg[:1] == b"I":
                report = self.inputs.get()
                if report is not None:
                    conn.send(b"I\x00" + report)


def main():
    with tempfile.TemporaryDirectory(prefix="lumarc-py-") as folder:
        # The trace file is named before the library loads: it reads the variable once.
        trace = os.path.join(folder, "frames.trace")
        os.environ["LUMARC_TRACE"] = trace
        lib = ctypes.CDLL(os.path.abspath(sys.argv[1]))
        status = load_and_run(lib, folder)
        with open(trace, encoding="ascii") as lines:
            fields = [line.split() for line in lines]
        if not any(f[1:] == ["tx", f[2], "000400F1F5", "0x0000"] for f in fields if len(f) == 5):
            raise AssertionError(f"no serial request line in LUMARC_TRACE: {fields[:4]}")
        if not all(len(f) == 5 and f[0].isdigit() for f in fields):
            raise AssertionError("trace lines of five fields expected")
        return status


def load_and_run(lib, folder):
    lib.RF_RefreshDev.restype = ctypes.c_uint32
    lib.RF_GetDevCount.restype = ctypes.c_uint32
    lib.RF_GetDevPath.restype = ctypes.c_char_p
    lib.RF_GetDevPath.argtypes = [ctypes.c_uint32]
    lib.RF_GetDevName.restype = ctypes.c_char_p
    lib.RF_GetDevName.argtypes = [ctypes.c_uint32]
    lib.RF_GetDevType.restype = ctypes.c_uint8
    lib.RF_GetDevType.argtypes = [ctypes.c_uint32]
    lib.RF_ConnectDev.restype = ctypes.c_uint32
    lib.RF_ConnectDev.argtypes = [ctypes.c_uint32, ctypes.c_char_p, ctypes.c_int32]
    lib.RF_DisconnectDev.restype = ctypes.c_uint32
    lib.RF_Data_Transcive.restype = ctypes.c_uint32
    lib.RF_Data_Transcive.argtypes = [ctypes.c_char_p, ctypes.c_int32,
                                      ctypes.POINTER(ctypes.c_uint8),
                                      ctypes.POINTER(ctypes.c_int32)]

    reply = (ctypes.c_uint8 * 2560)()
    reply_length = ctypes.c_int32(-1)

    def transcive(request):
        reply_length.value = -1
        status = lib.RF_Data_Transcive(request, len(request), reply, ctypes.byref(reply_length))
        return status, bytes(reply[:max(reply_length.value, 0)])

    def check(what, got, want):
        if got != want:
            raise AssertionError(f"{what}: got {got!r}, want {want!r}")

    pty = PtyReader()
    hid = VirtualHid(folder)
    try:
        return run(lib, pty, hid, transcive, check)
    finally:
        hid.server.close()
        os.close(pty.master)


def run(lib, pty, hid, transcive, check):
    os.environ["LUMARC_SERIAL_PORTS"] = pty.path
    os.environ["LUMARC_HID_SOCKETS"] = hid.path

    check("scan", lib.RF_RefreshDev(), OK)
    paths = [lib.RF_GetDevPath(i).decode() for i in range(lib.RF_GetDevCount())]
    serial = paths.index(pty.path)
    reader = paths.index(hid.path)
    check("serial kind", lib.RF_GetDevType(serial), 1)
    check("serial name", lib.RF_GetDevName(serial).decode(), pty.path)
    check("hid kind", lib.RF_GetDevType(reader), 2)
    check("hid name", lib.RF_GetDevName(reader).decode(), "Py Reader")
    check("no entry", lib.RF_GetDevName(len(paths)), None)

    # Serial, protocol 1.
    check("not connected", transcive(b"\xF1")[0], NOT_CONNECTED)
    check("connect serial", lib.RF_ConnectDev(serial, b"115200,N,8,1", 1), OK)
    for answer, status, data in [
        (frame1(0, 0xF1, b"\x41"), OK, b"\x41"),
        (bytes.fromhex("0005000EFFF4"), 0xFF, b""),
        (with_bad_checksum(frame1(0, 0xF1, b"\x41")), CHECKSUM, b""),
        (frame1(0, 0xF2), ECHO, b""),
        (frame1(0, 0xF1, b"\x01\x02")[:5], TIMEOUT, b""),  # stalls part-way
        (b"", TIMEOUT, b""),
    ]:
        result = {}
        t = threading.Thread(target=lambda a=answer: result.update(sent=pty.answer(a)))
        t.start()
        got = transcive(b"\xF1")
        t.join()
        check("serial request", result["sent"], bytes.fromhex("000400F1F5"))
        check(f"serial answer {answer.hex()}", got, (status, data))
    check("disconnect", lib.RF_DisconnectDev(), OK)
    check("after disconnect", transcive(b"\xF1")[0], NOT_CONNECTED)
    check("bad mode", lib.RF_ConnectDev(serial, b"115200,Q,8,1", 1), PORT_NOT_OPEN)

    # Virtual HID, protocol 1. The serial exchanges advanced the sequence; a scan resets it.
    check("rescan", lib.RF_RefreshDev(), OK)
    check("connect hid 1", lib.RF_ConnectDev(reader, b"", 1), OK)
    for seq, (answer, status, data) in enumerate([
        (frame1(0, 0xF1, b"\x42\x43"), OK, b"\x42\x43"),
        (bytes.fromhex("0005000EFFF4"), 0xFF, b""),
        (with_bad_checksum(frame1(0, 0xF1)), CHECKSUM, b""),
        (frame1(0, 0x0F), ECHO, b""),
        (frame1(0, 0xF1, b"\x01\x02")[:6], LENGTH, b""),  # a report shorter than its frame
        (None, TIMEOUT, b""),  # a silent reader is a time-out, not a length error
    ]):
        if answer is not None and len(answer) > 6:
            answer = answer.ljust(65, b"\0")
        hid.inputs.put(answer)
        check(f"hid answer {answer!r}", transcive(b"\xF1"), (status, data))
        check("hid request", hid.outputs[-1], frame1(seq, 0xF1).ljust(65, b"\0"))
    check("disconnect", lib.RF_DisconnectDev(), OK)

    # Virtual HID, protocol 2.
    check("connect hid 2", lib.RF_ConnectDev(reader, None, 2), OK)
    check("one byte under protocol 2", transcive(b"\xF1")[0], LENGTH)
    for answer, status, data in [
        (frame2_reply(0x90, b"\x11\x22"), OK, b"\x11\x22"),
        (frame2_reply(0x80), 0x80, b""),
        (with_bad_checksum(frame2_reply(0x90, b"\x11")), CHECKSUM, b""),
        (None, TIMEOUT, b""),
    ]:
        hid.inputs.put((b"\0" + answer).ljust(65, b"\0") if answer else None)
        check(f"id reader answer {answer!r}", transcive(b"\x20\x01"), (status, data))
        check("id reader request", hid.outputs[-1],
              bytes.fromhex("00AAAAAA966900032001") + b"\x22" + bytes(54))
    check("disconnect", lib.RF_DisconnectDev(), OK)
    print("liblumarc.so: serial and virtual HID readers behave as specified")
    return 0


if __name__ == "__main__":
    sys.exit(main())
