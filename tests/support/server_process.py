"""What the tests' Python servers share: the listener that hands each connection to a handler on its own thread,
the atomic write through which they report to the test, letting go of the standard streams, and the wait for the
test's stop file (or its end)."""

import os
import socket
import socketserver
import ssl
import threading
import time


def write_atomically(path, data):
    """Writes the file under a temporary name and moves it into place, so that a reader never sees it half done."""
    temporary = path + ".tmp%d" % threading.get_ident()
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


class Listener(socketserver.ThreadingTCPServer):
    """A loopback listener on a free port; handle(sock) serves one connection on a thread of its own, which closes
    it when handle returns (with a TLS context the connection is wrapped first)."""

    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, handle, context=None):
        self.handle, self.context = handle, context
        super().__init__(("127.0.0.1", 0), socketserver.BaseRequestHandler)

    def process_request_thread(self, request, client_address):
        try:
            request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if self.context is not None:
                request.settimeout(10)
                request = self.context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            self.handle(request)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                request.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        pass


def release_standard_streams(folder):
    """Lets go of the standard streams at once: a test runner waits for every process that holds its output pipe,
    and under Wine a server outlives nothing but keeps running detached. Errors go to FOLDER/server.log."""
    log = open(os.path.join(folder, "server.log"), "ab", buffering=0)
    devnull = os.open(os.devnull, os.O_RDWR)
    os.dup2(devnull, 0)
    os.dup2(log.fileno(), 1)
    os.dup2(log.fileno(), 2)
    return log


def wait_until_stopped(folder, lifetime):
    """Returns when the test writes FOLDER/stop, removes the folder or ends, or after `lifetime` seconds."""
    parent = os.getppid()
    deadline = time.monotonic() + lifetime
    stop_file = os.path.join(folder, "stop")
    while not os.path.exists(stop_file) and os.path.isdir(folder) and time.monotonic() < deadline:
        if os.getppid() != parent:
            break
        time.sleep(0.1)
