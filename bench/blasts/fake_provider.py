#!/usr/bin/env python3
"""A local SMS provider for the blast benchmark: fake_provider.py PORT_FILE INBOX.

Takes POST {"to","text"} with an Idempotency-Key as a provider's REST API does, delivers each key
once, appends sign-in codes (messages without a key) to INBOX as JSON lines so the benchmark can
sign in, and answers GET /stats with {"posts": n, "deliveries": n, "first": t, "last": t}
(seconds since the epoch of the first and last keyed delivery). Writes its port to PORT_FILE."""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()
keys = set()
stats = {"posts": 0, "deliveries": 0, "first": None, "last": None}


class Provider(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        with lock:
            self.answer(200, stats)

    def do_POST(self):
        message = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))))
        key = self.headers.get("Idempotency-Key", "")
        with lock:
            stats["posts"] += 1
            if not key:
                with open(sys.argv[2], "a") as inbox:
                    inbox.write(json.dumps({"to": message["to"], "text": message["text"]}) + "\n")
            elif key not in keys:
                keys.add(key)
                now = time.time()
                stats["deliveries"] += 1
                stats["first"] = stats["first"] or now
                stats["last"] = now
        self.answer(200, {"id": key})


# The server opens a connection per message from several threads at once: a short listen queue
# would drop connections and show the provider's limits rather than the server's.
ThreadingHTTPServer.request_queue_size = 256
ThreadingHTTPServer.daemon_threads = True
server = ThreadingHTTPServer(("127.0.0.1", 0), Provider)
with open(sys.argv[1], "w") as port_file:
    port_file.write(str(server.server_address[1]))
server.serve_forever()
