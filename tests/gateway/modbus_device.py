#!/usr/bin/python3
"""A field device on loopback for the gateway's Modbus client tests, on pymodbus.

Usage: modbus_device.py PORT MODE [ADDRESS=VALUE ...]
MODE: answer (holding and input registers hold the values, 0-based),
exception (every request is answered with exception 2), silent (accepts and
never answers), reset (accepts and closes at once). Ended by its process id.
"""
import logging
import socket
import sys


def raw_server(port, on_accept):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(16)
    held = []
    while True:
        connection, _ = listener.accept()
        on_accept(connection, held)


def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    values = {}
    for pair in sys.argv[3:]:
        address, value = pair.split("=")
        values[int(address)] = int(value)
    if mode == "silent":
        raw_server(port, lambda c, held: held.append(c))
    if mode == "reset":
        raw_server(port, lambda c, held: c.close())

    logging.disable(logging.CRITICAL)  # a closed connection is the tests' doing, not news
    from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
    from pymodbus.server import StartTcpServer

    size = max(values) + 1 if values else 1
    block = [values.get(a, 0) for a in range(size)]

    class Refusing(ModbusSlaveContext):
        def validate(self, fc_as_hex, address, count=1):
            return False

    kind = Refusing if mode == "exception" else ModbusSlaveContext
    device = kind(hr=ModbusSequentialDataBlock(0, list(block)), ir=ModbusSequentialDataBlock(0, list(block)),
                  co=ModbusSequentialDataBlock(0, [0] * size), di=ModbusSequentialDataBlock(0, [0] * size),
                  zero_mode=True)
    # A device restarted on its port meets the connections its last run left in TIME_WAIT.
    StartTcpServer(context=ModbusServerContext(slaves=device, single=True), address=("127.0.0.1", port),
                   allow_reuse_address=True)


if __name__ == "__main__":
    main()
