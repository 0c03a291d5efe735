#!/usr/bin/env python3
# pySerial's RFC 2217 client (serial.rfc2217) against a device server: sets the
# line up, switches DTR and RTS, purges, sends a status request to unit UNIT and
# reads the answer. Prints what it got, one "key value" a line.
#
#   pyserial_client.py TCP_PORT UNIT

import sys
import time
import zlib

import serial


def request(unit, code):
    body = bytes([1, unit, code])
    crc = zlib.crc32(body) & 0xFFFFFFFF
    return (bytes([0xAA, 0xF0, 0x0F, 0xF0, 0x0F, 0xCC, 0x00, 0xAA, 0x55, 0xAA, 0x55, 0x02]) + body +
            crc.to_bytes(4, "big"))


def answer(data, unit):
    """The first well-formed answer frame in data: (code, payload) or None."""
    for i in range(len(data) - 4):
        if data[i] == 0x55 and data[i + 1] == 0x03:
            length = data[i + 2]
            end = i + 4 + length + 4
            if end > len(data) or data[i + 3] != unit:
                continue
            body = data[i + 2:i + 4 + length]
            crc = int.from_bytes(data[i + 4 + length:end], "big")
            if zlib.crc32(body) & 0xFFFFFFFF == crc:
                return body[2], body[3:]
    return None


def main():
    port, unit = int(sys.argv[1]), int(sys.argv[2])
    s = serial.serial_for_url("rfc2217://127.0.0.1:%d" % port, baudrate=19200, bytesize=8,
                              parity=serial.PARITY_EVEN, stopbits=1, timeout=1)
    s.dtr = True
    s.rts = True
    s.reset_input_buffer()
    s.reset_output_buffer()
    s.rts = False  # key the radio
    s.write(request(unit, 0x0E))
    s.flush()
    time.sleep(0.03)
    s.rts = True  # and listen
    data = b""
    deadline = time.time() + 3
    got = None
    while time.time() < deadline and got is None:
        data += s.read(64)
        got = answer(data, unit)
    print("baudrate %d" % s.baudrate)
    print("parity %s" % s.parity)
    if got:
        print("answer %02x %s" % (got[0], got[1].hex()))
    else:
        print("answer none %s" % data.hex())
    s.dtr = False
    s.close()


if __name__ == "__main__":
    main()
