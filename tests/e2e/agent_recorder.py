#!/usr/bin/env python3
"""Meeting point of an agent test, its pages and its scripted agent, on 127.0.0.1.

Prints its port, then serves until it is ended:
  POST /record          appends {"path", "body"} as one JSON line to the file of the first argument
  POST /signal/<name>   raises the flag <name> for good
  GET  /await/<name>    answers once the flag is raised (504 after the second argument's seconds)
  POST /take/<name>     answers "yes" the first time, "no" afterwards
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

out_path, limit = sys.argv[1], float(sys.argv[2])
lock = threading.Lock()
flags = {}
taken = set()


def flag(name):
    with lock:
        return flags.setdefault(name, threading.Event())


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body=b"ok"):
        self.send_response(status)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/await/"):
            self.answer(200 if flag(self.path[len("/await/"):]).wait(limit) else 504)
        else:
            self.answer(404)

    def do_POST(self):
        text = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        if self.path == "/record":
            with lock, open(out_path, "a") as out:
                out.write(json.dumps({"path": self.path, "body": json.loads(text)}) + "\n")
            self.answer(200)
        elif self.path.startswith("/signal/"):
            flag(self.path[len("/signal/"):]).set()
            self.answer(200)
        elif self.path.startswith("/take/"):
            with lock:
                first = self.path not in taken
                taken.add(self.path)
            self.answer(200, b"yes" if first else b"no")
        else:
            self.answer(404)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_port, flush=True)
server.serve_forever()
