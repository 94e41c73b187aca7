#!/usr/bin/env python3
"""A hostile HTTP server for the tests, on 127.0.0.1 only (Python 3 standard library): each path is one way a server
can misbehave, so that the HTTP client's bounds in time and memory and its judgement of answers can be tried.

    hostile_http_server.py --dir DIR [--lifetime SECONDS]

DIR is the exchange folder shared with the test program (tests/support/hostile_http_server.h drives it):

  DIR/ports          written once the listeners are bound (atomically): lines "http=<port>" and "full=<port>", a
                     listener whose queue of connections is full, so that a connection to it is never accepted
  DIR/log/connect.N  the N-th CONNECT request received (the request line and header lines, CR LF each, then an
                     empty line); every CONNECT is refused with 403, so the listener is also a refusing proxy
  DIR/log/all.N      the N-th request received at all, the same form
  DIR/stop           the server ends when this file appears

A request for /<case>?<name>=<value>&... gets the case's answer. Numbers in the query tune a case; the defaults are
in CASES below. A case that would go on without end stops when the client goes away, when the server ends, or
after `seconds` (30 by default), so that a client that cannot let go of a connection is let go of.

  silent           reads the request and never answers
  close            reads the request and closes without answering
  drip-headers     a status line, then header bytes one at a time every `ms`, never ending the header section
  drip-body        a valid head (Content-Length `length`), then `bytes` body bytes every `ms`
  endless-chunked  chunks of `size` bytes, `ms` apart (0: as fast as the client takes them), never the last chunk
  open-chunks      `count` complete chunks of `size` bytes, then silence without the last chunk
  cut-chunk        a chunk that announces `size` bytes, `send` of them, then the connection closes
  endless-1xx      "HTTP/1.1 100 Continue" answers, one after another, never a final one
  many-headers     a status line, `count` header lines, then a body of 2 bytes
  big-header       a status line and one header line of `bytes` bytes, then a body of 2 bytes
  status           the status line given in `line` (base64url), then Content-Length and a body of 2 bytes
  raw              the bytes given in `bytes64` (base64url) instead of an answer, then the connection closes
  no-status        the body "hello" with no status line, then the connection closes
  random           `bytes` random bytes instead of an answer, then the connection closes
  short            Content-Length `length`, `send` body bytes, then the connection closes
  announce         Content-Length `length`, `send` body bytes, then silence
  length           the Content-Length text given in `value` (base64url), the body `body` (base64url), then close
  endless-body     a head without Content-Length, then 64 KiB pieces of body, `ms` apart (0: as fast as the client
                   takes them)
  cookies          `count` Set-Cookie lines with names new to every answer (Path=/cookies), and a body of 2 bytes
  ok               a valid 200 answer with the body "ok"
"""

import argparse
import base64
import os
import socket
import sys
import threading
import time
import urllib.parse

from server_process import Listener, release_standard_streams, wait_until_stopped, write_atomically

CASES = {
    "silent": {},
    "close": {},
    "drip-headers": {"ms": 100},
    "drip-body": {"ms": 100, "bytes": 2, "length": 1 << 20},
    "endless-chunked": {"size": 65536, "ms": 0},
    "open-chunks": {"count": 3, "size": 100},
    "cut-chunk": {"size": 1000, "send": 67},
    "chunked-close": {"size": 1000},
    "chunked-keep": {"size": 1000},
    "endless-1xx": {},
    "many-headers": {"count": 100000},
    "big-header": {"bytes": 1 << 20},
    "status": {},
    "raw": {},
    "no-status": {},
    "random": {"bytes": 1 << 20},
    "short": {"length": 1000, "send": 67},
    "announce": {"length": 256 << 20, "send": 67},
    "length": {},
    "endless-body": {"ms": 0},
    "cookies": {"count": 1000},
    "ok": {},
}


class Exchange:
    def __init__(self, folder):
        self.folder = folder
        self.log = os.path.join(folder, "log")
        os.makedirs(self.log, exist_ok=True)
        self.lock = threading.Lock()
        self.counts = {}
        self.answers = 0

    def record(self, kind, head):
        with self.lock:
            self.counts[kind] = self.counts.get(kind, 0) + 1
            write_atomically(os.path.join(self.log, "%s.%d" % (kind, self.counts[kind])), head)

    def next_answer(self):
        with self.lock:
            self.answers += 1
            return self.answers


def read_head(sock):
    """The request head up to and including the empty line; None when the peer goes away first."""
    data = b""
    while b"\r\n\r\n" not in data:
        if len(data) > 1 << 20:
            return None
        piece = sock.recv(65536)
        if not piece:
            return None
        data += piece
    return data[:data.index(b"\r\n\r\n") + 4]


def parameters(case, query):
    values = {"seconds": 30}
    values.update(CASES[case])
    for name, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
        if name in ("line", "value", "body", "bytes64"):
            values[name] = base64.urlsafe_b64decode(value + "=" * (-len(value) % 4))
        else:
            values[name] = int(value)
    return values


class Server:
    def __init__(self, exchange, stop_event):
        self.exchange = exchange
        self.stop = stop_event

    def wait(self, seconds):
        """Sleeps; True when the server is ending."""
        return self.stop.wait(seconds)

    def going(self, started, p):
        """True while a case without end may go on."""
        return not self.stop.is_set() and time.monotonic() - started < p["seconds"]

    def hold(self, sock, p):
        """Keeps the connection open and quiet until the client closes it, the server ends or the case's time is up."""
        started = time.monotonic()
        sock.settimeout(0.2)
        while self.going(started, p):
            try:
                if not sock.recv(65536):
                    return
            except socket.timeout:
                continue

    def serve(self, sock):
        """Serves requests on one connection until a case ends it: a case that gives a complete answer on a
        connection it leaves open returns True, and the next request on it is read (clients keep such connections
        and send on them again)."""
        while not self.stop.is_set() and self.serve_one(sock):
            pass

    def serve_one(self, sock):
        head = read_head(sock)
        if head is None:
            return False
        self.exchange.record("all", head)
        request_line = head.split(b"\r\n", 1)[0]
        parts = request_line.split(b" ")
        if parts[0] == b"CONNECT":
            self.exchange.record("connect", head)
            sock.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\nConnection: close\r\n\r\nforbidden")
            return False
        target = parts[1].decode("latin-1") if len(parts) > 1 else "/"
        if target.startswith("http://"):
            target = "/" + target.split("/", 3)[3] if target.count("/") >= 3 else "/"
        path, _, query = target.partition("?")
        case = path.strip("/")
        if case not in CASES:
            sock.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return False
        return bool(getattr(self, "case_" + case.replace("-", "_"))(sock, parameters(case, query)))

    def case_silent(self, sock, p):
        self.hold(sock, p)

    def case_close(self, sock, p):
        pass

    def case_drip_headers(self, sock, p):
        started = time.monotonic()
        sock.sendall(b"HTTP/1.1 200 OK\r\nX-Drip: ")
        while self.going(started, p) and not self.wait(p["ms"] / 1000.0):
            sock.sendall(b"a")

    def case_drip_body(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % p["length"])
        sent = 0
        started = time.monotonic()
        while sent < p["length"] and self.going(started, p) and not self.wait(p["ms"] / 1000.0):
            n = min(p["bytes"], p["length"] - sent)
            sock.sendall(b"x" * n)
            sent += n

    def case_endless_chunked(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        chunk = b"%x\r\n" % p["size"] + b"c" * p["size"] + b"\r\n"
        started = time.monotonic()
        while self.going(started, p):
            sock.sendall(chunk)
            if p["ms"]:
                self.wait(p["ms"] / 1000.0)

    def case_open_chunks(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        for _ in range(p["count"]):
            sock.sendall(b"%x\r\n" % p["size"] + b"o" * p["size"] + b"\r\n")
        self.hold(sock, p)

    def case_cut_chunk(self, sock, p):
        close = b"" if p.get("keep") else b"Connection: close\r\n"
        sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + close + b"\r\n")
        sock.sendall(b"%x\r\n" % p["size"] + b"k" * p["send"])

    def case_chunked_close(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n")
        sock.sendall(b"%x\r\n" % p["size"] + b"k" * p["size"] + b"\r\n0\r\n\r\n")

    def case_chunked_keep(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        sock.sendall(b"%x\r\n" % p["size"] + b"k" * p["size"] + b"\r\n0\r\n\r\n")
        return True

    def case_endless_1xx(self, sock, p):
        started = time.monotonic()
        while self.going(started, p):
            sock.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.wait(0.001)

    def case_many_headers(self, sock, p):
        lines = b"".join(b"X-Line-%d: v\r\n" % i for i in range(p["count"]))
        sock.sendall(b"HTTP/1.1 200 OK\r\n" + lines + b"Content-Length: 2\r\n\r\nok")
        return True

    def case_big_header(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nX-Big: " + b"b" * p["bytes"] + b"\r\nContent-Length: 2\r\n\r\nok")
        return True

    def case_status(self, sock, p):
        sock.sendall(p.get("line", b"HTTP/1.1 200 OK") + b"\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok")

    def case_raw(self, sock, p):
        sock.sendall(p.get("bytes64", b""))

    def case_no_status(self, sock, p):
        sock.sendall(b"hello")

    def case_random(self, sock, p):
        sock.sendall(os.urandom(p["bytes"]))

    def case_short(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % p["length"] + b"s" * p["send"])

    def case_announce(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % p["length"] + b"a" * p["send"])
        self.hold(sock, p)

    def case_length(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: " + p.get("value", b"") +
                     b"\r\nConnection: close\r\n\r\n" + p.get("body", b""))

    def case_endless_body(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
        piece = b"e" * 65536
        started = time.monotonic()
        while self.going(started, p):
            sock.sendall(piece)
            if p["ms"]:
                self.wait(p["ms"] / 1000.0)

    def case_cookies(self, sock, p):
        n = self.exchange.next_answer()
        lines = b"".join(b"Set-Cookie: f%d_%d=v; Path=/cookies\r\n" % (n, i) for i in range(p["count"]))
        sock.sendall(b"HTTP/1.1 200 OK\r\n" + lines + b"Content-Length: 2\r\n\r\nok")
        return True

    def case_ok(self, sock, p):
        sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
        return True


def full_listener():
    """A listener that never accepts, its queue filled by connections of its own: a connection to it is never
    answered (the system drops the attempt), as a server that does not answer at all would do."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(0)
    fillers = []
    for _ in range(4):
        filler = socket.socket()
        filler.setblocking(False)
        try:
            filler.connect(listener.getsockname())
        except BlockingIOError:
            pass
        fillers.append(filler)
    time.sleep(0.2)
    return listener, fillers


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--lifetime", type=float, default=1800)
    args = parser.parse_args()

    log = release_standard_streams(args.dir)

    exchange = Exchange(args.dir)
    stop_event = threading.Event()
    listener = Listener(Server(exchange, stop_event).serve)
    threading.Thread(target=listener.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
    full, fillers = full_listener()
    write_atomically(os.path.join(args.dir, "ports"),
                              b"http=%d\nfull=%d\n" % (listener.server_address[1], full.getsockname()[1]))

    wait_until_stopped(args.dir, args.lifetime)
    stop_event.set()
    listener.shutdown()
    listener.server_close()
    for sock in fillers + [full]:
        sock.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
