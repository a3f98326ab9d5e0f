#!/usr/bin/env python3
"""A web origin other than the app's, on 127.0.0.1: serves the files of a folder and records the
JSON that its pages post to /report. Prints its port; when a page posts /done, writes the
reports as a JSON list to the output file and ends. Ends with exit code 2 after the time limit.

Usage: bridge_recorder.py <folder> <output file> <seconds>
"""
import json
import os
import sys
import threading
from functools import partial
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

folder, out_path, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
reports = []
finished = threading.Event()


class Handler(SimpleHTTPRequestHandler):
    extensions_map = {".html": "text/html", ".js": "text/javascript"}

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/report":
            reports.append(json.loads(body))
        self.send_response(204)
        self.end_headers()
        if self.path == "/done":
            finished.set()


server = ThreadingHTTPServer(("127.0.0.1", 0), partial(Handler, directory=folder))
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_port, flush=True)
done = finished.wait(limit)
with open(out_path, "w") as out:
    json.dump(reports, out)
sys.exit(0 if done else 2)
