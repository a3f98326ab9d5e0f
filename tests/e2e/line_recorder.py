#!/usr/bin/env python3
"""Passes on what a page posts, as it comes: listens on a free port of 127.0.0.1, prints the port,
then prints the body of every POST as one line. Ends after the time limit (seconds).

Usage: line_recorder.py <seconds>
"""
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        with lock:
            print(body.replace("\n", " "), flush=True)
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.end_headers()


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_port, flush=True)
threading.Event().wait(float(sys.argv[1]))
