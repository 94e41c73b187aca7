#!/usr/bin/env python3
"""A scripted, recording HTTP/HTTPS server for the tests, on 127.0.0.1 only (Python 3 standard library).

    http_server.py --dir DIR [--tls] [--lifetime SECONDS]

DIR is the exchange folder shared with the test program (tests/support/local_http_server.h drives it):

  DIR/ports             written once every listener is bound (atomically): lines "name=port" for http, https
                        (trusted certificate), https2 (the same, on a port of its own), badtls (a self-signed
                        certificate nobody trusts), socks (a SOCKS4 proxy), refused (a port that was free a moment
                        ago and has no listener)
  DIR/ca.pem            with --tls: the test CA that signed the https listener's certificate (made at start with the
                        openssl command line: CN 127.0.0.1, subjectAltName IP:127.0.0.1 and DNS:localhost)
  DIR/routes/ID.json    a scripted answer, read when a request for /r/ID (or /r/ID/anything, any query) arrives
  DIR/log/ID.N          the N-th request (from 1) that route ID received: the request line, every header line as
                        received (in order, CR LF endings), an empty line, then the body (de-chunked)
  DIR/log/all.N         the N-th request the server received at all, the same form, after one line "ID"
  DIR/stop              the server ends when this file appears

Requests for other paths are recorded under the route "_unrouted" and answered 404; the request line of a request
made through the server as an HTTP proxy holds the absolute URL; a CONNECT request is recorded under "_connect" and
tunnelled; a SOCKS4 request is recorded under "_socks" as the line "SOCKS4 host:port". Every record file appears
whole (written to a temporary name, then renamed) before the answer is sent.

A route's script (JSON; every member optional; texts are base64 so that any bytes can be sent):
  status (200), reason (base64; the standard one), headers ([[name, value], ...], base64 each, sent in order as
  "name: value"), body (base64), repeat (1: the body is sent that many times), chunked (false), chunkSize (8192),
  contentLength (true: a Content-Length is added unless the headers hold one or the body is chunked; false: the body
  ends when the connection closes), delayMs (0: before the status line), bodyDelayMs (0: between pieces of the body),
  resetAfter (-1: otherwise reset the connection after that many body bytes), hang (false: read the request, answer
  nothing until the server ends), close (false: close the connection after this answer), record (true: false answers
  the route's requests without writing them to DIR/log, for soaks that send a great many).

The server ends by itself when DIR/stop appears, when DIR is removed, when the parent process is gone (a process
started from a Windows program under Wine has none to watch), or after --lifetime seconds.
"""

import argparse
import base64
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time

from server_process import Listener, release_standard_streams, wait_until_stopped, write_atomically

REASONS = {
    100: "Continue", 200: "OK", 201: "Created", 204: "No Content", 301: "Moved Permanently", 302: "Found",
    303: "See Other", 304: "Not Modified", 307: "Temporary Redirect", 308: "Permanent Redirect",
    400: "Bad Request", 401: "Unauthorized", 403: "Forbidden", 404: "Not Found", 500: "Internal Server Error",
}


class Exchange:
    """The exchange folder: routes in, records out."""

    def __init__(self, folder):
        self.folder = folder
        self.routes = os.path.join(folder, "routes")
        self.log = os.path.join(folder, "log")
        os.makedirs(self.routes, exist_ok=True)
        os.makedirs(self.log, exist_ok=True)
        self.lock = threading.Lock()
        self.counts = {}
        self.total = 0
        self.bodies = {}  # route id -> (script mtime, body bytes): large bodies are built once

    def record(self, route, raw):
        with self.lock:
            self.counts[route] = self.counts.get(route, 0) + 1
            self.total += 1
            n, total = self.counts[route], self.total
            # Written under the lock so that the numbering of all.N follows the order of arrival.
            write_atomically(os.path.join(self.log, "%s.%d" % (route, n)), raw)
            write_atomically(os.path.join(self.log, "all.%d" % total), route.encode() + b"\n" + raw)

    def script(self, route):
        try:
            with open(os.path.join(self.routes, route + ".json"), "rb") as f:
                return json.loads(f.read().decode("utf-8"))
        except (OSError, ValueError):
            return None

    def body(self, route, script):
        key = (route, json.dumps(script, sort_keys=True))
        with self.lock:
            cached = self.bodies.get(route)
            if cached is not None and cached[0] == key:
                return cached[1]
        body = base64.b64decode(script.get("body", "")) * int(script.get("repeat", 1))
        with self.lock:
            self.bodies[route] = (key, body)
        return body


class Connection:
    """Buffered reading from a socket."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError()
        self.buffer += data

    def read_until(self, marker, limit=1 << 20):
        while marker not in self.buffer:
            if len(self.buffer) > limit:
                raise EOFError()
            self.fill()
        index = self.buffer.index(marker) + len(marker)
        data, self.buffer = self.buffer[:index], self.buffer[index:]
        return data

    def read_exactly(self, n):
        while len(self.buffer) < n:
            self.fill()
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data


def header_value(lines, name):
    for line in lines:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name:
            return value.strip()
    return None


def read_request(conn):
    """Returns (request line, header lines, body), all bytes; raises EOFError when the peer is gone."""
    head = conn.read_until(b"\r\n\r\n")
    lines = head[:-4].split(b"\r\n")
    while lines and lines[0] == b"":  # stray line breaks before a request line
        lines.pop(0)
    request_line, headers = lines[0], lines[1:]
    body = b""
    if (header_value(headers, b"expect") or b"").lower() == b"100-continue":
        conn.sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
    if (header_value(headers, b"transfer-encoding") or b"").lower() == b"chunked":
        while True:
            size = int(conn.read_until(b"\r\n").split(b";")[0].strip(), 16)
            if size == 0:
                conn.read_until(b"\r\n")  # no trailers are sent by our clients
                break
            body += conn.read_exactly(size)
            conn.read_exactly(2)
    else:
        length = header_value(headers, b"content-length")
        parts = request_line.split(b" ")
        tunnel = parts[0] == b"CONNECT" and len(parts) > 1 and not parts[1].startswith(b"/")
        if length is not None and not tunnel:
            body = conn.read_exactly(int(length))
    return request_line, headers, body


def raw_record(request_line, headers, body):
    return b"".join([request_line, b"\r\n"] + [h + b"\r\n" for h in headers] + [b"\r\n", body])


def relay(a, b):
    """Copies both directions between two sockets until either side closes."""
    def pump(src, dst):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
        except OSError:
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
    t = threading.Thread(target=pump, args=(b, a), daemon=True)
    t.start()
    pump(a, b)
    t.join()


def reset(sock):
    """Closes with an RST instead of a FIN."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


class Server:
    def __init__(self, exchange, stop_event):
        self.exchange = exchange
        self.stop_event = stop_event

    def serve_connection(self, sock):
        conn = Connection(sock)
        try:
            while not self.stop_event.is_set():
                request_line, headers, body = read_request(conn)
                if not self.answer(conn, request_line, headers, body):
                    break
        except (EOFError, OSError, ValueError, IndexError):
            pass

    def answer(self, conn, request_line, headers, body):
        """Answers one request; False when the connection must end."""
        parts = request_line.split(b" ")
        method, target = parts[0], parts[1] if len(parts) > 1 else b"/"
        if method == b"CONNECT" and not target.startswith(b"/"):
            self.exchange.record("_connect", raw_record(request_line, headers, body))
            host, _, port = target.decode().rpartition(":")
            upstream = socket.create_connection((host, int(port)))
            conn.sock.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if conn.buffer:
                upstream.sendall(conn.buffer)
            relay(conn.sock, upstream)
            return False
        path = target
        if path.lower().startswith(b"http://") or path.lower().startswith(b"https://"):
            slash = path.find(b"/", path.find(b"//") + 2)
            path = b"/" if slash < 0 else path[slash:]
        route = "_unrouted"
        pieces = path.split(b"?")[0].split(b"#")[0].split(b"/")
        if len(pieces) >= 3 and pieces[1] == b"r" and pieces[2]:
            route = pieces[2].decode("ascii", "replace")
        script = self.exchange.script(route) if route != "_unrouted" else None
        if script is None or script.get("record", True):
            self.exchange.record(route if script is not None else "_unrouted", raw_record(request_line, headers, body))
        if script is None:
            conn.sock.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
            return True
        if script.get("hang"):
            self.stop_event.wait()
            return False
        if script.get("delayMs"):
            time.sleep(script["delayMs"] / 1000.0)
        status = int(script.get("status", 200))
        reason = base64.b64decode(script["reason"]) if "reason" in script else REASONS.get(status, "Status").encode()
        body_bytes = self.exchange.body(route, script)
        chunked = bool(script.get("chunked"))
        lines = [b"HTTP/1.1 %d %s" % (status, reason)]
        named = set()
        for name, value in script.get("headers", []):
            name, value = base64.b64decode(name), base64.b64decode(value)
            lines.append(name + b": " + value)
            named.add(name.lower())
        close = bool(script.get("close")) or not script.get("contentLength", True)
        if chunked:
            lines.append(b"Transfer-Encoding: chunked")
        elif script.get("contentLength", True) and b"content-length" not in named:
            lines.append(b"Content-Length: %d" % len(body_bytes))
        if close and b"connection" not in named:
            lines.append(b"Connection: close")
        conn.sock.sendall(b"\r\n".join(lines) + b"\r\n\r\n")
        if method == b"HEAD" or status in (204, 304):
            return not close
        self.send_body(conn.sock, script, body_bytes, chunked)
        return not close and script.get("resetAfter", -1) < 0

    def send_body(self, sock, script, body, chunked):
        reset_after = int(script.get("resetAfter", -1))
        piece = int(script.get("chunkSize", 8192)) if chunked or script.get("bodyDelayMs") else 1 << 20
        delay = script.get("bodyDelayMs", 0) / 1000.0
        view = memoryview(body)
        sent = 0
        while sent < len(body):
            n = min(piece, len(body) - sent)
            if 0 <= reset_after < sent + n:
                n = reset_after - sent
            data = view[sent:sent + n]
            if chunked and n:
                sock.sendall(b"%x\r\n" % n + data + b"\r\n")
            elif n:
                sock.sendall(data)
            sent += n
            if 0 <= reset_after <= sent:
                time.sleep(0.05)  # let the bytes already sent arrive before the reset discards the queue
                reset(sock)
                raise EOFError()
            if delay:
                time.sleep(delay)
        if chunked:
            sock.sendall(b"0\r\n\r\n")

    def serve_socks(self, sock):
        try:
            conn = Connection(sock)
            head = conn.read_exactly(8)
            version, command, port = head[0], head[1], struct.unpack(">H", head[2:4])[0]
            user = conn.read_until(b"\0")
            address = socket.inet_ntoa(head[4:8])
            if address.startswith("0.0.0.") and address != "0.0.0.0":  # SOCKS4a: the host name follows
                address = conn.read_until(b"\0")[:-1].decode()
            self.exchange.record("_socks", ("SOCKS%d %s:%d\r\n\r\n" % (version, address, port)).encode() + user[:-1])
            if version != 4 or command != 1:
                sock.sendall(b"\0\x5b" + b"\0" * 6)
                return
            upstream = socket.create_connection((address, port))
            sock.sendall(b"\0\x5a" + head[2:8])
            if conn.buffer:
                upstream.sendall(conn.buffer)
            relay(sock, upstream)
        except (EOFError, OSError, ValueError):
            pass


def openssl(*arguments):
    subprocess.run(["openssl"] + list(arguments), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """A CA, a server certificate it signs for 127.0.0.1 and localhost, and a self-signed one nobody trusts."""
    p = lambda name: os.path.join(folder, name)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=xt test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-keyout", p("ca.key"), "-out", p("ca.pem.tmp"))
    extensions = p("server.ext")
    with open(extensions, "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", p("server.key"),
            "-out", p("server.csr"))
    openssl("x509", "-req", "-in", p("server.csr"), "-CA", p("ca.pem.tmp"), "-CAkey", p("ca.key"),
            "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", p("server.pem"))
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", p("untrusted.key"),
            "-out", p("untrusted.pem"))
    os.replace(p("ca.pem.tmp"), p("ca.pem"))


def tls_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    return context


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--lifetime", type=float, default=1800)
    args = parser.parse_args()

    log = release_standard_streams(args.dir)

    exchange = Exchange(args.dir)
    stop_event = threading.Event()
    server = Server(exchange, stop_event)
    listeners = {"http": Listener(server.serve_connection), "socks": Listener(server.serve_socks)}
    if args.tls:
        make_certificates(args.dir)
        listeners["https"] = Listener(server.serve_connection, tls_context(args.dir, "server"))
        listeners["https2"] = Listener(server.serve_connection, tls_context(args.dir, "server"))
        listeners["badtls"] = Listener(server.serve_connection, tls_context(args.dir, "untrusted"))
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    refused = probe.getsockname()[1]
    probe.close()
    for listener in listeners.values():
        threading.Thread(target=listener.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    ports = "".join("%s=%d\n" % (name, l.server_address[1]) for name, l in listeners.items())
    write_atomically(os.path.join(args.dir, "ports"), (ports + "refused=%d\n" % refused).encode())

    wait_until_stopped(args.dir, args.lifetime)
    stop_event.set()
    for listener in listeners.values():
        listener.shutdown()
        listener.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
