#!/usr/bin/env python3
"""A web origin other than the app's, on 127.0.0.1: serves the files of a folder and records the
JSON that its pages post to /report. Prints its port; when a page posts /done, writes the
reports as a JSON list to the output file and ends. Ends with exit code 2 after the time limit.
For a page that takes steps: GET /redirect?to=URL answers 302 to URL, and GET /next?step=N
answers once the test has posted /release N times.

Usage: bridge_recorder.py <folder> <output file> <seconds>
"""
import json
import sys
import threading
from functools import partial
from urllib.parse import parse_qs, urlsplit
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

folder, out_path, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
reports = []
finished = threading.Event()
releases = 0
released = threading.Condition()


class Handler(SimpleHTTPRequestHandler):
    extensions_map = {".html": "text/html", ".js": "text/javascript"}

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", parse_qs(url.query)["to"][0])
            self.end_headers()
        elif url.path == "/next":
            step = int(parse_qs(url.query)["step"][0])
            with released:
                released.wait_for(lambda: releases >= step)
            self.send_response(204)
            self.send_header("Access-Control-Allow-Origin", "*")
            self.end_headers()
        else:
            super().do_GET()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path == "/report":
            reports.append(json.loads(body))
        if self.path == "/release":
            global releases
            with released:
                releases += 1
                released.notify_all()
        self.send_response(204)
        self.send_header("Access-Control-Allow-Origin", "*")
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
