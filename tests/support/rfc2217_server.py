#!/usr/bin/python3
"""An RFC 2217 serial server in front of quendar-sim's pseudo-terminal, for the tests.

pyserial's PortManager plays the server's side of the protocol. The port it drives is the
pseudo-terminal, opened for each client as a serial server opens its device; a pseudo-terminal
has no modem lines, so the client's DTR, RTS and break settings go to the simulator's control
FIFO (--control) as the lines "dtr 1", "rts 0", "break 1", ... and nothing else changes them.

    rfc2217_server.py --line /dev/pts/N --control FIFO

Listens on a free port of 127.0.0.1, prints "rfc2217_server: listening on PORT" and serves one
client at a time until it is killed.
"""

import argparse
import os
import select
import socket
import sys
import termios
import tty

import serial
import serial.rfc2217


class SimPort:
    """The pseudo-terminal as the serial port PortManager drives.

    A pseudo-terminal has no speed, parity or modem lines: the line settings are kept as the
    client gives them, and the DTR, RTS and break outputs go to the control FIFO.
    """

    def __init__(self, line, control_fd):
        self.fd = os.open(line, os.O_RDWR | os.O_NOCTTY | os.O_CLOEXEC)
        tty.setraw(self.fd)
        self._control_fd = control_fd
        self.baudrate = 115200
        self.bytesize = serial.EIGHTBITS
        self.parity = serial.PARITY_ODD
        self.stopbits = serial.STOPBITS_ONE
        self.xonxoff = False
        self.rtscts = False
        # The board drives no modem lines back.
        self.cts = self.dsr = self.ri = self.cd = False

    def _send(self, name, level):
        os.write(self._control_fd, f"{name} {int(bool(level))}\n".encode())

    dtr = property(None, lambda self, level: self._send("dtr", level))
    rts = property(None, lambda self, level: self._send("rts", level))
    break_condition = property(None, lambda self, level: self._send("break", level))

    def reset_input_buffer(self):
        termios.tcflush(self.fd, termios.TCIFLUSH)

    def reset_output_buffer(self):
        termios.tcflush(self.fd, termios.TCOFLUSH)

    def write(self, data):
        view = memoryview(data)
        while view:
            view = view[os.write(self.fd, view):]

    def close(self):
        os.close(self.fd)


class Connection:
    """What PortManager writes to: the client's socket."""

    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def serve(client, line, control_fd):
    port = SimPort(line, control_fd)
    manager = serial.rfc2217.PortManager(port, Connection(client))
    try:
        while True:
            ready, _, _ = select.select([client, port.fd], [], [])
            if client in ready:
                data = client.recv(4096)
                if not data:
                    return
                for chunk in manager.filter(data):
                    port.write(chunk)
            if port.fd in ready:
                data = os.read(port.fd, 4096)
                if data:
                    client.sendall(b"".join(manager.escape(data)))
    except (ConnectionError, OSError):
        return
    finally:
        port.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--line", required=True, help="the simulator's pseudo-terminal")
    parser.add_argument("--control", required=True, help="the simulator's control FIFO")
    args = parser.parse_args()
    control_fd = os.open(args.control, os.O_WRONLY | os.O_CLOEXEC)
    listener = socket.create_server(("127.0.0.1", 0))
    print(f"rfc2217_server: listening on {listener.getsockname()[1]}", flush=True)
    while True:
        client, _ = listener.accept()
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with client:
            serve(client, args.line, control_fd)


if __name__ == "__main__":
    sys.exit(main())
