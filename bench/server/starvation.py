#!/usr/bin/env python3
"""What one hostile client does to everybody else: starvation.py BASE SERVER_PID TOKEN

1. idle: 4,100 idle sockets from 127.0.0.2, then health probes from 127.0.0.1 (fresh connection each).
2. waves: 700 more idle sockets from 127.0.0.2 every 5 s for 45 s, the first ones still held,
   probing meanwhile.
3. bodies: 50 connections declaring an 8 MiB contact import without sending it, without a token and
   with one; the server's resident and virtual memory before and after, and what each got back.
Prints figures only; the probes give up after 30 s (shown as 30000 ms, status 0).
"""
import http.client
import os
import socket
import sys
import threading
import time
from urllib.parse import urlparse

FLOODER = "127.0.0.2"
PROBE_TIMEOUT_S = 30


def probe(host, port):
    start = time.perf_counter()
    try:
        conn = http.client.HTTPConnection(host, port, timeout=PROBE_TIMEOUT_S)
        conn.request("GET", "/api/health")
        status = conn.getresponse().status
        conn.close()
    except OSError:
        status = 0
    return (time.perf_counter() - start) * 1000, status


def idle_socket(host, port):
    s = socket.socket()
    s.bind((FLOODER, 0))
    s.settimeout(5)
    s.connect((host, port))
    return s


def flood(host, port, count, into):
    for _ in range(count):
        try:
            into.append(idle_socket(host, port))
        except OSError:
            pass


def report(name, samples):
    times = sorted(t for t, _ in samples)
    failed = sum(1 for _, status in samples if status != 200)
    print(f"{name:<44} probes {len(samples):3d}  p50 {times[len(times) // 2]:8.1f} ms  "
          f"max {times[-1]:8.1f} ms  not 200: {failed}")


def memory_kib(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return int(fields["VmRSS"].split()[0]), int(fields["VmSize"].split()[0])


def declared_bodies(host, port, pid, token, count=50, declared=8 * 1024 * 1024):
    before = memory_kib(pid)
    conns, answers = [], {}
    auth = f"Authorization: Bearer {token}\r\n" if token else ""
    for _ in range(count):
        s = socket.create_connection((host, port))
        s.sendall((f"POST /api/owner-contacts/import HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                   f"Content-Length: {declared}\r\n{auth}\r\n").encode() + b'{"csv":"')
        conns.append(s)
    time.sleep(2)
    after = memory_kib(pid)
    for s in conns:
        s.settimeout(0.2)
        try:
            line = s.recv(64).split(b"\r\n")[0].decode() or "closed"
        except socket.timeout:
            line = "nothing yet (waiting for the body)"
        except OSError:
            line = "reset"
        answers[line] = answers.get(line, 0) + 1
        s.close()
    name = "with a token" if token else "without a token"
    print(f"{count} x {declared >> 20} MiB declared, {name:<16} resident {(after[0] - before[0]) >> 10:+5d} MiB, "
          f"virtual {(after[1] - before[1]) >> 10:+5d} MiB; answers: {answers}")


def main():
    base, pid, token = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    url = urlparse(base)
    host, port = url.hostname, url.port

    held = []
    flood(host, port, 4100, held)
    time.sleep(1)
    report(f"idle: {len(held)} sockets from {FLOODER}", [probe(host, port) for _ in range(5)])

    samples, stop = [], threading.Event()

    def waves():
        while not stop.is_set():
            flood(host, port, 700, held)
            stop.wait(5)

    flooder = threading.Thread(target=waves)
    flooder.start()
    end = time.time() + 45
    while time.time() < end:
        samples.append(probe(host, port))
        time.sleep(0.5)
    stop.set()
    flooder.join()
    report("waves: 700 more every 5 s for 45 s", samples)
    for s in held:
        s.close()
    time.sleep(1)

    declared_bodies(host, port, pid, None)
    declared_bodies(host, port, pid, token)


main()
