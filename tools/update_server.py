#!/usr/bin/env python3
"""Local HTTPS update server for tests and the demo (standard library only).

Serves the files of ROOT under /updates/ over HTTPS with TLS 1.3 only (or
TLS 1.2 only with --tls12, to test that the client refuses it), with the
build tree's throwaway key by default. GET and HEAD; "Range: bytes=N-" (and
"bytes=N-M") gives 206, a start at or past the end gives 416. The server
never redirects on its own; HTTP/1.1 keep-alive.

    update_server.py --root DIR [--port N] [--port-file F]
                     [--keys DIR | --cert CRT --key KEY] [--tls12]
                     [--also NAME,CERT,KEY[,tls12]]... [--exit-with PID] [--verbose]

It binds 127.0.0.1 on port 0 (a free port) unless --port is given, prints
"listening on https://127.0.0.1:PORT/updates/" on standard output once it
accepts connections, writes PORT to --port-file (atomically) if given, and
stops cleanly on SIGTERM or SIGINT (or when the --exit-with process is gone).
Each --also adds a listener on a free port that serves the same folder with
another certificate and key (",tls12": TLS 1.2 only); the port file then has
one more line "NAME PORT" per listener.

Fault injection. Before each request the server reads ROOT/.server-faults.json
(missing: no faults), so tests change faults between cases without a restart;
a test under Wine writes it through the Z: drive. It maps URL paths to
faults:

    {"/updates/app.exe": {"close_after": 1000, "times": 2},
     "/updates/manifest.v1.json": {"status": 500}}

Fault keys (several may combine):
    status: N         answer N (with a short text body) instead of the file
    redirect: URL     answer 302 with Location URL
    close_after: N    send the head and N body bytes, then close the connection
    stall_after: N    after N body bytes send nothing for stall_seconds ...
    stall_seconds: S  ... (default 5), then go on
    extra: N          send N bytes more than Content-Length announces
    short: N          send N bytes fewer than announced, then close
    ignore_range: true  answer 200 with the whole file even to a Range request
    delay: S          wait S seconds before sending the head
    times: K          the fault applies to the first K requests of the path
                      only (default: every request)
Request counts start again whenever the file's content changes.

Every request is appended, as one JSON line, to ROOT/.server-requests.jsonl
({"method", "path", "peer": "ip:port", "headers": {lower-case name: value}}), so tests can check
what the client sent, or that it sent nothing. Neither control file is served.
"""

import argparse
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PREFIX = "/updates/"
FAULTS_NAME = ".server-faults.json"
REQUESTS_NAME = ".server-requests.jsonl"
CHUNK = 256 * 1024


class Faults:
    """The control file, re-read on every request, with per-path counts."""

    def __init__(self, root):
        self.path = os.path.join(root, FAULTS_NAME)
        self.lock = threading.Lock()
        self.content = b""
        self.counts = {}

    def for_request(self, url_path):
        try:
            with open(self.path, "rb") as f:
                content = f.read()
        except OSError:
            content = b""
        with self.lock:
            if content != self.content:
                self.content = content
                self.counts = {}
            try:
                table = json.loads(content.decode("utf-8")) if content.strip() else {}
            except (ValueError, UnicodeDecodeError) as e:
                print(f"update_server: ignoring malformed {FAULTS_NAME}: {e}", file=sys.stderr)
                table = {}
            fault = table.get(url_path) if isinstance(table, dict) else None
            if not isinstance(fault, dict):
                return {}
            n = self.counts.get(url_path, 0) + 1
            self.counts[url_path] = n
            times = fault.get("times")
            if times is not None and n > int(times):
                return {}
            return fault


class Site:
    """The served folder, shared by every listener: faults and request log."""

    def __init__(self, root, verbose):
        self.root = os.path.realpath(root)
        self.faults = Faults(self.root)
        self.verbose = verbose
        self.log_lock = threading.Lock()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context, site):
        self.context = context
        self.site = site
        self.root = site.root
        self.faults = site.faults
        self.verbose = site.verbose
        super().__init__(address, Handler)

    # The handshake runs on the connection's own thread, so a client that
    # stalls or fails it never holds up the accept loop.
    def process_request_thread(self, request, client_address):
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            if self.verbose:
                print(f"update_server: handshake failed: {e}", file=sys.stderr)
            self.shutdown_request(request)
            return
        super().process_request_thread(tls, client_address)

    def handle_error(self, request, client_address):
        if self.verbose:
            super().handle_error(request, client_address)

    def record(self, entry):
        line = json.dumps(entry, ensure_ascii=False) + "\n"
        with self.site.log_lock:
            with open(os.path.join(self.root, REQUESTS_NAME), "a", encoding="utf-8") as f:
                f.write(line)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VelmoraTestServer/1"
    sys_version = ""

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def resolve(self):
        path = self.path.split("?", 1)[0]
        if not path.startswith(PREFIX):
            return None
        parts = path[len(PREFIX):].split("/")
        if not parts or any(p in ("", ".", "..") or "\\" in p or "\0" in p for p in parts):
            return None
        if parts == [FAULTS_NAME] or parts == [REQUESTS_NAME]:
            return None
        full = os.path.realpath(os.path.join(self.server.root, *parts))
        if not full.startswith(self.server.root + os.sep) or not os.path.isfile(full):
            return None
        return full

    def simple(self, status, text, extra_headers=(), send_body=True):
        body = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra_headers:
            self.send_header(name, value)
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def answer(self, send_body):
        url_path = self.path.split("?", 1)[0]
        self.server.record({
            "method": self.command,
            "path": self.path,
            "peer": f"{self.client_address[0]}:{self.client_address[1]}",
            "headers": {k.lower(): v for k, v in self.headers.items()},
        })
        fault = self.server.faults.for_request(url_path)
        if "delay" in fault:
            time.sleep(float(fault["delay"]))
        if "redirect" in fault:
            self.simple(302, "moved\n", [("Location", str(fault["redirect"]))], send_body)
            return
        if "status" in fault:
            self.simple(int(fault["status"]), f"status {int(fault['status'])}\n", (), send_body)
            return

        full = self.resolve()
        if full is None:
            self.simple(404, "not found\n", (), send_body)
            return
        size = os.path.getsize(full)
        start, end = 0, size
        status = 200
        rng = self.headers.get("Range")
        if rng is not None and not fault.get("ignore_range"):
            parsed = parse_range(rng)
            if parsed is None:
                self.simple(400, "bad range\n", (), send_body)
                return
            first, last = parsed
            if first >= size:
                self.simple(416, "range not satisfiable\n", [("Content-Range", f"bytes */{size}")],
                            send_body)
                return
            start = first
            end = size if last is None else min(last + 1, size)
            status = 206

        length = end - start
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(length))
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", f"bytes {start}-{end - 1}/{size}")
        self.end_headers()
        if not send_body:
            return

        to_send = length
        close_after = fault.get("close_after")
        if "short" in fault:
            to_send = max(0, length - int(fault["short"]))
        if close_after is not None:
            to_send = min(to_send, int(close_after))
        stall_after = fault.get("stall_after")
        stall_after = None if stall_after is None else int(stall_after)
        stall_seconds = float(fault.get("stall_seconds", 5))
        sent = 0
        with open(full, "rb") as f:
            f.seek(start)
            while True:
                if stall_after is not None and sent >= stall_after:
                    self.wfile.flush()
                    time.sleep(stall_seconds)
                    stall_after = None
                if sent >= to_send:
                    break
                n = min(CHUNK, to_send - sent)
                if stall_after is not None:
                    n = min(n, stall_after - sent)
                data = f.read(n)
                if not data:
                    break
                self.wfile.write(data)
                sent += len(data)
        if "extra" in fault and sent == length:
            self.wfile.write(b"X" * int(fault["extra"]))
        self.wfile.flush()
        if sent < length or "extra" in fault:
            # The announced length was not kept: the connection cannot carry
            # another response.
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def parse_range(value):
    """(first, last or None) of "bytes=N-" or "bytes=N-M"; None if malformed."""
    if not value.startswith("bytes="):
        return None
    spec = value[len("bytes="):]
    if "," in spec or "-" not in spec:
        return None
    first, last = spec.split("-", 1)
    if not first.isdigit() or (last and not last.isdigit()):
        return None
    first = int(first)
    if not last:
        return first, None
    last = int(last)
    return (first, last) if last >= first else None


def make_context(cert, key, tls12):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if tls12:
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    else:
        context.minimum_version = ssl.TLSVersion.TLSv1_3
        context.maximum_version = ssl.TLSVersion.TLSv1_3
    context.load_cert_chain(cert, key)
    return context


def default_keys_dir():
    build = os.environ.get("VELMORA_BUILD_DIR")
    if build:
        return os.path.join(build, "testkeys")
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "native", "testkeys")


def main():
    parser = argparse.ArgumentParser(description="Local HTTPS update server (tests and demo).")
    parser.add_argument("--root", required=True, help="folder served under /updates/")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0, help="port (default: a free one)")
    parser.add_argument("--port-file", help="write the port here once listening")
    parser.add_argument("--keys", help="folder with server.crt and server.key "
                        "(default: $VELMORA_BUILD_DIR/testkeys)")
    parser.add_argument("--cert", help="certificate (PEM); with --key, instead of --keys")
    parser.add_argument("--key", help="private key (PEM)")
    parser.add_argument("--tls12", action="store_true", help="speak TLS 1.2 only")
    parser.add_argument("--also", action="append", default=[], metavar="NAME,CERT,KEY[,tls12]",
                        help="another listener on a free port, same folder, its own key")
    parser.add_argument("--exit-with", type=int, metavar="PID",
                        help="stop when this process is gone (the script that started us)")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    if (args.cert is None) != (args.key is None):
        parser.error("--cert and --key go together")
    if args.cert is None:
        keys = args.keys or default_keys_dir()
        args.cert = os.path.join(keys, "server.crt")
        args.key = os.path.join(keys, "server.key")
    if not os.path.isdir(args.root):
        parser.error(f"--root {args.root} is not a folder")

    site = Site(args.root, args.verbose)
    listeners = [("main", Server((args.host, args.port), make_context(args.cert, args.key, args.tls12), site))]
    for spec in args.also:
        parts = spec.split(",")
        if len(parts) not in (3, 4) or (len(parts) == 4 and parts[3] != "tls12"):
            parser.error(f"--also {spec!r}: NAME,CERT,KEY[,tls12]")
        context = make_context(parts[1], parts[2], len(parts) == 4)
        listeners.append((parts[0], Server((args.host, 0), context, site)))

    done = threading.Event()
    threads = []
    for _, server in listeners:
        t = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
        t.start()
        threads.append(t)

    signal.signal(signal.SIGTERM, lambda signum, frame: done.set())
    signal.signal(signal.SIGINT, lambda signum, frame: done.set())

    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{listeners[0][1].server_address[1]}\n")
            for name, server in listeners[1:]:
                f.write(f"{name} {server.server_address[1]}\n")
        os.replace(tmp, args.port_file)
    for name, server in listeners:
        label = "" if name == "main" else f" ({name})"
        print(f"listening on https://{args.host}:{server.server_address[1]}{PREFIX}{label}", flush=True)

    while not done.wait(1.0):
        if args.exit_with:
            try:
                os.kill(args.exit_with, 0)
            except ProcessLookupError:
                break
            except PermissionError:
                pass
    for _, server in listeners:
        server.shutdown()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
