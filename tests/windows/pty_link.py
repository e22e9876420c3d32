#!/usr/bin/env python3
"""Two pseudo-terminals joined back to back, for serial tests under wine: what a program writes
on one slave side comes out of the other, as between two serial ports joined by a null-modem
cable. The slave sides are linked at the two paths given (wine maps a COM port to each); the
script prints READY and relays until its standard input closes.

usage: pty_link.py PATH_A PATH_B
"""
import os
import selectors
import sys
import tty


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    ends = []
    for link in sys.argv[1:]:
        master, slave = os.openpty()
        tty.setraw(slave)
        name = os.ttyname(slave)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(name, link)
        # The slave stays open here too: a port that closes and opens again finds the line
        # as it was, not hung up.
        ends.append((master, slave))
    (master_a, _), (master_b, _) = ends
    peer = {master_a: master_b, master_b: master_a}
    selector = selectors.DefaultSelector()
    for master in peer:
        selector.register(master, selectors.EVENT_READ)
    selector.register(sys.stdin, selectors.EVENT_READ)
    print("READY", flush=True)
    while True:
        for key, _ in selector.select():
            if key.fileobj is sys.stdin:
                if not os.read(sys.stdin.fileno(), 4096):
                    return 0
                continue
            try:
                data = os.read(key.fd, 4096)
            except OSError:
                continue  # no slave side open at the moment: nothing to relay
            view = memoryview(data)
            while view:
                written = os.write(peer[key.fd], view)
                view = view[written:]


if __name__ == "__main__":
    sys.exit(main())
