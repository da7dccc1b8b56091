#!/usr/bin/env python3
"""Imports COUNT generated contacts through the import endpoint in files that fit one request body,
and prints the time taken and the server's peak memory: import_contacts.py BASE TOKEN COUNT PID"""
import http.client
import json
import sys
import time
from urllib.parse import urlparse

# The server's request body limit is 1 MiB; the CSV travels inside a JSON body.
MAX_FILE_BYTES = 900 * 1024


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


def files(count):
    lines, size = ["Name,Phone,Email"], 0
    for i in range(count):
        line = f"Imported Person{i},+1557{2000000 + i},person{i}@example.net"
        if size + len(line) > MAX_FILE_BYTES:
            yield "\n".join(lines)
            lines, size = ["Name,Phone,Email"], 0
        lines.append(line)
        size += len(line) + 1
    yield "\n".join(lines)


def main():
    base, token, count, pid = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    url = urlparse(base)
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=600)
    headers = {"Authorization": f"Bearer {token}", "Content-Type": "application/json"}
    before = peak_rss_mb(pid)
    started = time.perf_counter()
    added, requests = 0, 0
    for csv in files(count):
        conn.request("POST", "/api/owner-contacts/import", body=json.dumps({"csv": csv}), headers=headers)
        response = conn.getresponse()
        answer = json.loads(response.read())
        if response.status != 200:
            raise SystemExit(f"import: status {response.status}: {answer}")
        added += answer["added"]
        requests += 1
    elapsed = time.perf_counter() - started
    print(f"imported {added} contacts in {requests} requests: {elapsed:.2f} s "
          f"({added / elapsed:,.0f} contacts/s); server peak RSS {before:.0f} MB before, {peak_rss_mb(pid):.0f} MB after")


if __name__ == "__main__":
    main()
