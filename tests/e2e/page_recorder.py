#!/usr/bin/env python3
"""What test pages observe, collected on 127.0.0.1.

Listens on two free ports of 127.0.0.1 and prints them on one line. Records every request
(port, method, path, the Host, Authorization and Content-Type
headers, JSON body). GET answers "ok" (a path ending in ".js" answers a
script that would record its own run; GET /hold prints "held" and answers only once a line or the
end arrives on standard input, so that a test can hold a page back), OPTIONS answers the CORS preflight, POST /done writes the
records as JSON to the file named by the first argument and ends. Ends with exit code 2 when
nothing posts /done within the second argument's seconds.
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

out_path, limit = sys.argv[1], float(sys.argv[2])
records = []
lock = threading.Lock()
finished = threading.Event()
released = threading.Event()


def release_on_input():
    sys.stdin.readline()
    released.set()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self, body=None):
        with lock:
            records.append({"port": self.server.server_port, "method": self.command, "path": self.path,
                            "host": self.headers.get("Host"), "authorization": self.headers.get("Authorization"),
                            "content_type": self.headers.get("Content-Type"), "body": body})

    def answer(self, status, body=b"", content_type="text/plain"):
        self.send_response(status)
        self.send_header("Access-Control-Allow-Origin", "*")
        # A wildcard does not cover Authorization: name what the preflight asked for.
        self.send_header("Access-Control-Allow-Headers", self.headers.get("Access-Control-Request-Headers", "*"))
        self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_OPTIONS(self):
        self.record()
        self.answer(204)

    def do_GET(self):
        self.record()
        if self.path == "/hold":
            print("held", flush=True)
            released.wait(limit)
            self.answer(200, b"ok")
        elif self.path.endswith(".js"):
            self.answer(200, b"window.foreignScriptRan = true;", "text/javascript")
        else:
            self.answer(200, b"ok")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        text = self.rfile.read(length).decode()
        try:
            body = json.loads(text)
        except ValueError:
            body = text
        self.record(body)
        self.answer(200, b"ok")
        if self.path == "/done":
            finished.set()


threading.Thread(target=release_on_input, daemon=True).start()
servers = [ThreadingHTTPServer(("127.0.0.1", 0), Handler) for _ in range(2)]
for server in servers:
    threading.Thread(target=server.serve_forever, daemon=True).start()
print(" ".join(str(server.server_port) for server in servers), flush=True)

done = finished.wait(limit)
with lock, open(out_path, "w") as out:
    json.dump(records, out, indent=1)
sys.exit(0 if done else 2)
