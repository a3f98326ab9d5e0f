#!/usr/bin/env python3
"""A release server and recorder for the updater's tests, on 127.0.0.1.

Arguments: the folder with `installer` and its signatures (`good.minisig`, `other.minisig`,
`bad-global.minisig`, `unversioned.minisig`) and `old-installer` with `old.minisig`, the output
file for the records, and a time limit in seconds. Prints its port. GET /latest.json answers the
release document of the current scenario (POST /scenario with the name as body sets it);
GET /files/<variant> answers the installer as it is, changed by one byte, cut short or longer
than announced, the older release's, or the installer at one byte a second. Every request is
recorded; POST /report writes the records so far as JSON, POST /done writes them and ends, as
SIGTERM does (exit 2 when nothing posted /done).
"""
import base64
import os
import json
import signal
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder, out_path, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
installer = open(f"{folder}/installer", "rb").read()
signatures = {name: base64.b64encode(open(f"{folder}/{name}.minisig", "rb").read()).decode()
              for name in ("good", "other", "bad-global", "unversioned", "old")}
records, lock = [], threading.Lock()
current = {"name": "good"}


def document(port, name):
    files = f"http://127.0.0.1:{port}/files"
    version, url, signature = "0.17.0", f"{files}/installer", signatures["good"]
    if name == "older":
        version = "0.16.7"
    elif name == "current":
        version = "0.16.8"
    elif name in ("other", "bad-global", "unversioned"):
        signature = signatures[name]
    elif name == "rollback":
        version, url, signature = "99.0.0", f"{files}/old-installer", signatures["old"]
    elif name in ("changed", "truncated", "longer", "drip"):
        url = f"{files}/{name}"
    elif name == "plain-http-url":
        url = f"http://localhost:{port}/files/installer"
    return json.dumps({"version": version, "notes": "Fixes", "pub_date": "2026-12-01T10:00:00Z",
                       "platforms": {"linux-x86_64": {"url": url, "signature": signature}}}).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body=None):
        with lock:
            records.append({"method": self.command, "path": self.path, "scenario": current["name"], "body": body})

    def answer(self, status, body=b"", length=None, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def do_GET(self):
        self.record()
        if self.path == "/latest.json":
            self.answer(200, document(self.server.server_port, current["name"]), content_type="application/json")
        elif self.path == "/files/installer":
            self.answer(200, installer)
        elif self.path == "/files/old-installer":
            self.answer(200, open(f"{folder}/old-installer", "rb").read())
        elif self.path == "/files/changed":
            self.answer(200, installer[:10] + bytes([installer[10] ^ 1]) + installer[11:])
        elif self.path == "/files/truncated":
            self.answer(200, installer[:-100], length=len(installer))
        elif self.path == "/files/longer":
            self.answer(200, installer, length=len(installer) - 100)
        elif self.path == "/files/drip":
            self.answer(200, b"", length=len(installer))
            try:
                for byte in installer:
                    self.wfile.write(bytes([byte]))
                    time.sleep(1)
            except OSError:
                pass
        else:
            self.answer(404)

    def do_POST(self):
        text = self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()
        try:
            body = json.loads(text)
        except ValueError:
            body = text
        if self.path == "/scenario":
            current["name"] = body
        self.record(body)
        if self.path == "/report":
            write_records()
        self.answer(200, b"ok")
        if self.path == "/done":
            os.kill(os.getpid(), signal.SIGTERM)


def write_records():
    with lock:
        text = json.dumps(records, indent=1)
    with open(out_path + ".part", "w") as out:
        out.write(text)
    os.replace(out_path + ".part", out_path)


# SIGTERM, from the test or from /done, is taken only by the main thread's wait.
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM})
server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_port, flush=True)
signal.sigtimedwait({signal.SIGTERM}, limit)
write_records()
sys.exit(0 if any(r["path"] == "/done" for r in records) else 2)
