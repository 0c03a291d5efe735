#!/usr/bin/env python3
# pySerial's RFC 2217 server side (serial.rfc2217.PortManager, as in pySerial's
# rfc2217_server example) in front of a serial device, for one connection at a
# time, until it is killed.
#
#   pyserial_rfc2217_server.py DEVICE TCP_PORT [--log FILE]
#
# A pseudo-terminal has no modem lines: the serial object here leaves RTS and
# DTR alone on one (it notes what it was asked instead, in the log) and has no
# parity to set. Everything else, the Telnet side included, is pySerial's.
# Prints "listening PORT" once it takes connections.

import socket
import sys
import threading

import serial
import serial.rfc2217


class PtySerial(serial.Serial):
    """A Serial on a pseudo-terminal: the line switching is noted, not done."""

    def __init__(self, *args, log=None, **kwargs):
        self._log = log
        super().__init__(*args, **kwargs)

    def _note(self, text):
        if self._log:
            self._log.write(text + "\n")
            self._log.flush()

    def _update_rts_state(self):
        self._note("rts %d" % (1 if self._rts_state else 0))

    def _update_dtr_state(self):
        self._note("dtr %d" % (1 if self._dtr_state else 0))

    def _reconfigure_port(self, force_update=False):
        self._note("line %d %d%s%s" % (self._baudrate, self._bytesize, self._parity,
                                       self._stopbits))
        saved = self._parity
        self._parity = serial.PARITY_NONE  # a pty cannot keep it
        try:
            super()._reconfigure_port(force_update)
        finally:
            self._parity = saved

    # Nor modem lines to read: none of them is on.
    cts = property(lambda self: False)
    dsr = property(lambda self: False)
    ri = property(lambda self: False)
    cd = property(lambda self: False)

    def reset_input_buffer(self):
        self._note("purge input")
        super().reset_input_buffer()

    def reset_output_buffer(self):
        self._note("purge output")
        super().reset_output_buffer()


class Redirector:
    def __init__(self, ser, sock):
        self.serial = ser
        self.socket = sock
        self._write_lock = threading.Lock()
        self.rfc2217 = serial.rfc2217.PortManager(self.serial, self)
        self.alive = True

    def write(self, data):
        with self._write_lock:
            self.socket.sendall(data)

    def reader(self):
        while self.alive:
            try:
                data = self.serial.read(self.serial.in_waiting or 1)
                if data:
                    self.write(b"".join(self.rfc2217.escape(data)))
            except (OSError, serial.SerialException) as e:
                self.serial._note("closed: %s" % e)
                break
        self.alive = False

    def run(self):
        t = threading.Thread(target=self.reader, daemon=True)
        t.start()
        while self.alive:
            try:
                data = self.socket.recv(1024)
                if not data:
                    break
                self.serial.write(b"".join(self.rfc2217.filter(data)))
            except (OSError, serial.SerialException) as e:
                self.serial._note("closed: %s" % e)
                break
        self.alive = False
        t.join()


def main():
    device, port = sys.argv[1], int(sys.argv[2])
    log = open(sys.argv[4], "a") if len(sys.argv) > 4 and sys.argv[3] == "--log" else None
    ser = PtySerial(log=log, timeout=0.05)  # no port given: not opened yet
    ser.port = device
    ser.dsrdtr = False
    ser.rtscts = False
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    print("listening %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        ser.open()
        try:
            Redirector(ser, client).run()
        finally:
            ser.close()
            client.close()


if __name__ == "__main__":
    main()
