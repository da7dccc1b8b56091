#!/usr/bin/env python3
"""p50/p99 of GET requests over one keep-alive connection: latency.py BASE TOKEN COUNT PATH..."""
import http.client
import sys
import time
from urllib.parse import urlparse


def measure(conn, token, path, count):
    headers = {"Authorization": f"Bearer {token}"}
    times = []
    for i in range(count + 5):
        start = time.perf_counter()
        conn.request("GET", path, headers=headers)
        response = conn.getresponse()
        response.read()
        elapsed = (time.perf_counter() - start) * 1000
        if response.status != 200:
            raise SystemExit(f"{path}: status {response.status}")
        if i >= 5:  # the first few warm the statement cache and the page cache
            times.append(elapsed)
    times.sort()
    return times[len(times) // 2], times[min(len(times) - 1, int(len(times) * 0.99))]


def main():
    base, token, count, paths = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
    url = urlparse(base)
    conn = http.client.HTTPConnection(url.hostname, url.port)
    for path in paths:
        p50, p99 = measure(conn, token, path, count)
        print(f"{path:<64} p50 {p50:7.2f} ms  p99 {p99:7.2f} ms")


main()
