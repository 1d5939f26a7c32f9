#!/usr/bin/env python3
"""A stand-in update server for Velmora's tests, on 127.0.0.1 only.

The test tells it what to answer and reads what it was asked, both over HTTP:
  GET /__velm/ping                                  -> 200 "pong"
  GET /__velm/set?path=P&status=N&body=B            -> from now on answer GET P with status N and body B
                                                       (B percent-encoded, taken as bytes)
  GET /__velm/set?path=P&status=N&location=L        -> the same with a Location header L (a redirection)
  GET /__velm/set?path=P&size=N                     -> from now on answer GET P with 200 and N bytes "x"
  GET /__velm/set?path=P&mode=M                     -> from now on answer GET P badly, as mode M says:
        silent   accept the request and never answer (the connection closes after --hold seconds)
        trickle  answer 200 with a body, one byte every --trickle seconds, headers included
        flood    answer 200 with 10 MB, without a Content-Length, as fast as the client reads
  GET /__velm/clear                                 -> forget all answers and the log
  GET /__velm/log                                   -> the requests so far, one a line:
                                                       path TAB User-Agent TAB Accept TAB Cache-Control/Pragma
  GET /__velm/quit                                  -> stop
Every other path answers 404 unless an answer was set for it. Requests are served each on a
thread of its own, so that a bad answer in progress holds up nothing else. With --port 0 it picks a free port
and writes it to --port-file. It stops by itself after --idle seconds without a request, so that a
test that dies leaves nothing running.

With --tls-dir DIR it speaks https: it makes a test root certificate of its own (DIR/ca.der, for
the test to trust) and with it a certificate for "localhost" and 127.0.0.1, both with openssl and
valid for two days, and writes the port file once it listens with them.
"""
import argparse
import os
import http.server
import ssl
import subprocess
import threading
import time
import urllib.parse


FLOOD_BYTES = 10 * 1024 * 1024


class State:
    def __init__(self):
        self.answers = {}
        self.log = []
        self.last = time.monotonic()
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.hold = 40.0
        self.trickle = 2.0


STATE = State()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body=b"", reason=None, location=None):
        self.send_response(status, reason)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        with STATE.lock:
            STATE.last = time.monotonic()
        # The path as it was sent: http.server folds a leading "//" into "/", and a double
        # slash is exactly what some tests look for.
        self.path = self.requestline.split(" ")[1]
        url = urllib.parse.urlsplit(self.path)
        if url.path.startswith("/__velm/"):
            self.control(url.path[len("/__velm/"):], urllib.parse.parse_qs(url.query, keep_blank_values=True))
            return
        cache = (self.headers.get("Cache-Control", "") + " " + self.headers.get("Pragma", "")).strip()
        with STATE.lock:
            STATE.log.append("\t".join([self.path, self.headers.get("User-Agent", ""),
                                        self.headers.get("Accept", ""), cache]))
            answer = STATE.answers.get(self.path)
        if answer is None:
            self.reply(404, b"not here")
        elif answer[0] == "silent":
            self.silent()
        elif answer[0] == "trickle":
            self.trickle()
        elif answer[0] == "flood":
            self.flood()
        else:
            self.reply(answer[0], answer[1], location=answer[2] if len(answer) > 2 else None)

    def silent(self):
        STATE.stopping.wait(STATE.hold)
        self.close_connection = True

    def trickle(self):
        body = b"0.9;http://i.example/;http://d.example/;"
        data = b"HTTP/1.0 200 OK\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body
        try:
            for i in range(len(data)):
                self.wfile.write(data[i:i + 1])
                self.wfile.flush()
                if STATE.stopping.wait(STATE.trickle):
                    break
        except OSError:
            pass
        self.close_connection = True

    def flood(self):
        chunk = b"x" * 65536
        try:
            self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n")
            for _ in range(FLOOD_BYTES // len(chunk)):
                if STATE.stopping.is_set():
                    break
                self.wfile.write(chunk)
        except OSError:
            pass
        self.close_connection = True

    def control(self, command, query):
        if command == "ping":
            self.reply(200, b"pong")
        elif command == "set":
            path = query["path"][0]
            mode = query.get("mode", [""])[0]
            if mode:
                if mode not in ("silent", "trickle", "flood"):
                    self.reply(400, b"unknown mode")
                    return
                with STATE.lock:
                    STATE.answers[path] = (mode, b"")
                self.reply(200, b"ok")
                return
            if "size" in query:
                with STATE.lock:
                    STATE.answers[path] = (200, b"x" * int(query["size"][0]))
                self.reply(200, b"ok")
                return
            status = int(query.get("status", ["200"])[0])
            body = urllib.parse.unquote_to_bytes(self.path.split("body=", 1)[1].split("&", 1)[0]) \
                if "body=" in self.path else b""
            location = query.get("location", [""])[0]
            with STATE.lock:
                STATE.answers[path] = (status, body, location)
            self.reply(200, b"ok")
        elif command == "clear":
            with STATE.lock:
                STATE.answers.clear()
                STATE.log.clear()
            self.reply(200, b"ok")
        elif command == "log":
            with STATE.lock:
                text = "".join(line + "\n" for line in STATE.log)
            self.reply(200, text.encode("latin-1", "replace"))
        elif command == "quit":
            self.reply(200, b"bye")
            STATE.stopping.set()
            threading.Thread(target=self.server.shutdown, daemon=True).start()
        else:
            self.reply(400, b"unknown command")


def make_certificates(folder):
    """A test root and a server certificate it signed; returns the server's certificate and key files."""
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name)

    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # A name of its own: a root left behind by a test that died never stands in for this one.
    root_name = "/CN=Velmora test root " + os.urandom(6).hex()
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", root_name,
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-keyout", path("ca.key"), "-out", path("ca.pem"))
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
            "-keyout", path("server.key"), "-out", path("server.csr"))
    with open(path("server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
            "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", "2",
            "-extfile", path("server.ext"), "-out", path("server.pem"))
    # DER, as CertAddEncodedCertificateToStore takes it; written last, so that it stands for all.
    openssl("x509", "-in", path("ca.pem"), "-outform", "der", "-out", path("ca.der.tmp"))
    os.replace(path("ca.der.tmp"), path("ca.der"))
    return path("server.pem"), path("server.key")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0, help="0: a free port")
    parser.add_argument("--port-file", help="where to write the port once the server listens")
    parser.add_argument("--idle", type=float, default=60.0)
    parser.add_argument("--hold", type=float, default=40.0, help="how long a silent answer keeps its connection")
    parser.add_argument("--trickle", type=float, default=2.0, help="seconds between the bytes of a trickled answer")
    parser.add_argument("--tls-dir", help="speak https with a certificate made in this folder")
    args = parser.parse_args()
    STATE.hold = args.hold
    STATE.trickle = args.trickle
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.tls_dir:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*make_certificates(args.tls_dir))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    if args.port_file:
        # Written whole and then renamed, so that a reader never sees half a number.
        with open(args.port_file + ".tmp", "w") as f:
            f.write(str(server.server_address[1]))
        os.replace(args.port_file + ".tmp", args.port_file)

    def watchdog():
        while True:
            time.sleep(1)
            with STATE.lock:
                idle = time.monotonic() - STATE.last
            if idle > args.idle:
                STATE.stopping.set()
                server.shutdown()
                return

    threading.Thread(target=watchdog, daemon=True).start()
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()
