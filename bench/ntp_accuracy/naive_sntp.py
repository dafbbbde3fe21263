#!/usr/bin/env python3
"""A naive SNTP client, for comparison: the textbook way, floating-point NTP
timestamps and time.time() around sendto/recvfrom, one fresh socket per exchange.

naive_sntp.py HOST PORT COUNT INTERVAL_SECONDS
Prints one line per exchange: "|offset| delay" in microseconds, or "fail".
"""
import socket
import struct
import sys
import time

NTP_DELTA = 2208988800


def to_ntp(t):
    return t + NTP_DELTA


def from_fields(seconds, fraction):
    return seconds + fraction / 2**32


def main():
    host, port, count, interval = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.settimeout(1.0)
        t1 = to_ntp(time.time())
        packet = struct.pack("!B47x", 0x23)[:40] + struct.pack("!II", int(t1), int((t1 % 1) * 2**32))
        try:
            s.sendto(packet, (host, port))
            data, _ = s.recvfrom(1024)
            t4 = to_ntp(time.time())
            fields = struct.unpack("!12I", data[:48])
            t2 = from_fields(fields[8], fields[9])
            t3 = from_fields(fields[10], fields[11])
            offset = ((t2 - t1) + (t3 - t4)) / 2
            delay = (t4 - t1) - (t3 - t2)
            print(f"{abs(offset) * 1e6:.3f} {delay * 1e6:.3f}")
        except OSError:
            print("fail")
        finally:
            s.close()
        time.sleep(interval)


if __name__ == "__main__":
    main()
