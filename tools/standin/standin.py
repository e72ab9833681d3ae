#!/usr/bin/env python3
"""Local stand-in of the store's web services, for integration tests and the demo.

Serves HTTPS and plain HTTP on 127.0.0.1 (the ports given, 0 for any free one) with a
certificate made at start by the openssl command under a throw-away CA. When both servers
listen, one line goes to standard output:

    STANDIN READY https=<port> http=<port> ca=<path of the CA certificate>

Routes:
  /services/service.aspx      account service: sign-in with a demo account, session cookies
  /EDS/EDSDeliverItem.aspx    delivery service: a book of the library folder by delivery id
  /covers/<name>              cover images (from --covers, else a generated PNG)
  /version/ver.txt            the version file (the name of the newest release)
  /sync/001/Default.aspx      SyncML sync service with a demo library per account (syncml.py)
  /echo                       the request as JSON (method, path, query, headers, body)
  /status/<code>              that status with a short body
  /redirect                   302 to /echo with a body
  /bytes/<n>                  n bytes, with Range support and an optional Content-Disposition
                              taken from the query field "disposition"

Commands, one a line on standard input, each answered by one line ("ok" or "error ..."):
  fault <route> [status=N] [truncate=N] [nolength=1] [applied=1] [delay=SECONDS] [drop=1]
        [times=N]
  clear [<route>]                         a route's fault, or every fault and the record of
                                          requests
  await-request <path> [SECONDS]          answers once a request for the path came (since
                                          the last clear), or "error" after SECONDS (60)
  requests <path>                         answers "ok arrived=N answered=N": the requests for
                                          the path that came, and those whose reply ended
  version <text>
  account <email> <password>
  sync-fault 508|noalert|alert401|none [times=N]
                                          every sync reply (or the next N): 508 for each
                                          Alert, no Alert statuses, or 401 for each Alert
  sync-set-position <email> <ean> [<offset>]  a reading position changed on the service
  sync-get-position <email> <ean>         answers "ok <offset>"
  sync-remove-book <email> <ean>          the book leaves the account's locker
  sync-counts <email>                     answers "ok books=N bookmarks=N annotations=N"
  sync-list <email> books|bookmarks|annotations
                                          answers "ok " and the live items as one line of JSON
  sync-exchanges <email> <device>         one word per exchange of the device, in order:
                                          "<alert code>><answer>", such as 200>508 or 201>200
  sync-sent <email> <device>              the items the device sent, one word each:
                                          "<exchange>:<kind>:<command>:<server id>", with the
                                          delivery id for states and "@<row id>" for an Add
  sync-acks <email> <device>              the device's acknowledgements of the service's
                                          items: "<exchange>:<command>:<server id>", and
                                          "<exchange>:Map:<server id>" for its map items
Standard input reaching its end stops the stand-in.

A fault applies to the route path (or to a prefix route such as /covers/) until it was
used `times` times (no limit when absent): `delay` waits before the reply, `drop` closes the
connection without a reply, `status` replies with that status, `truncate` sends the
headers of the full reply but only that many body bytes, then closes the connection, and
`nolength` sends the reply without Content-Length (its end is the connection's end). A sync
reply cut short changes nothing at the service, unless `applied` says that the service had
applied the message before the reply was lost (see syncml.py).
"""

import argparse
import http.server
import json
import os
import secrets
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

import syncml

ACCOUNT_PATH = "/services/service.aspx"
DELIVERY_PATH = "/EDS/EDSDeliverItem.aspx"
VERSION_PATH = "/version/ver.txt"
SESSION_COOKIE = "pds%5Fsess"
INACTIVITY_COOKIE = "pds%5Finactive"


class State:
    """What the services remember, shared by every connection."""

    def __init__(self, args):
        self.lock = threading.Lock()
        self.accounts = {}
        for account in args.account or ["demo@example.com:quillet"]:
            email, _, password = account.partition(":")
            self.accounts[email] = password
        self.sessions = {}
        self.faults = {}
        # path: [requests that came, requests whose reply ended], for tests that wait for a
        # request to arrive rather than for time to pass.
        self.requests = {}
        self.request_came = threading.Condition(self.lock)
        self.library = args.library
        self.covers = args.covers
        self.version_text = args.version_text
        self.sync = syncml.SyncService(args.sync_data)

    def note_request(self, path, answered=False):
        with self.lock:
            counts = self.requests.setdefault(path, [0, 0])
            counts[1 if answered else 0] += 1
            self.request_came.notify_all()

    def await_request(self, path, seconds):
        with self.lock:
            return self.request_came.wait_for(lambda: path in self.requests, timeout=seconds)

    def take_fault(self, path):
        with self.lock:
            route = path if path in self.faults else None
            if route is None:
                for candidate in self.faults:
                    if candidate.endswith("/") and path.startswith(candidate):
                        route = candidate
                        break
            if route is None:
                return None
            fault = self.faults[route]
            if fault.get("times") is not None:
                fault["times"] -= 1
                if fault["times"] <= 0:
                    del self.faults[route]
            return dict(fault)


def error_document(code, message, detailcode="0"):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            f'<response type="error" code="{code}" message="{message}" '
            f'detailcode="{detailcode}"><error code="{code}">{message}</error></response>\n'
            ).encode("utf-8")


def demo_cover(name):
    """A book-shaped picture whose colour follows its name, so that covers tell apart."""
    shade = zlib.crc32(name.encode("utf-8"))
    colour = bytes([64 + shade % 128, 64 + (shade >> 8) % 128, 64 + (shade >> 16) % 128])
    return coloured_png(120, 180, colour)


def coloured_png(width, height, colour):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\x00" + colour * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def safe_name(name):
    return (0 < len(name) <= 255 and ".." not in name
            and all(c.isascii() and (c.isalnum() or c in "._-") for c in name))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "TQStandin/1.0"

    def setup(self):
        super().setup()
        if isinstance(self.request, ssl.SSLSocket):
            # The handshake runs here, on the connection's own thread, so a client that never
            # completes it cannot hold up the accept loop.
            self.request.do_handshake()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)

    @property
    def state(self):
        return self.server.state

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def fields(self, body):
        query = urllib.parse.urlsplit(self.path).query
        fields = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        content_type = self.headers.get("Content-Type") or ""
        if body and content_type.startswith("application/x-www-form-urlencoded"):
            fields.update(urllib.parse.parse_qsl(body.decode("utf-8", "replace"),
                                                 keep_blank_values=True))
        return fields

    def cookies(self):
        result = {}
        for part in (self.headers.get("Cookie") or "").split(";"):
            name, sep, value = part.strip().partition("=")
            if sep:
                result[name] = value
        return result

    def dispatch(self):
        body = self.read_body()
        path = urllib.parse.urlsplit(self.path).path
        self.state.note_request(path)
        try:
            self.answer(path, body)
        finally:
            self.state.note_request(path, answered=True)

    def answer(self, path, body):
        self.fault = self.state.take_fault(path)
        if self.fault:
            if self.fault.get("delay"):
                time.sleep(float(self.fault["delay"]))
            if self.fault.get("drop"):
                self.drop_connection()
                return
            if self.fault.get("status"):
                status = int(self.fault["status"])
                self.reply(status, f"injected status {status}\n".encode(), "text/plain")
                return
        if path == ACCOUNT_PATH:
            self.account(self.fields(body))
        elif path == DELIVERY_PATH:
            self.delivery(self.fields(body))
        elif path == syncml.SYNC_PATH:
            self.synchronise(body)
        elif path == VERSION_PATH:
            self.reply(200, self.state.version_text.encode("utf-8"), "text/plain")
        elif path.startswith("/covers/"):
            self.cover(path[len("/covers/"):])
        elif path == "/echo":
            self.echo(path, body)
        elif path.startswith("/status/"):
            status = int(path[len("/status/"):] or 0)
            self.reply(status, f"status {status}\n".encode(), "text/plain")
        elif path == "/redirect":
            self.reply(302, b"moved to /echo\n", "text/plain", [("Location", "/echo")])
        elif path.startswith("/bytes/"):
            self.some_bytes(int(path[len("/bytes/"):] or 0), self.fields(b""))
        else:
            self.reply(404, b"not found\n", "text/plain")

    def drop_connection(self):
        """Ends the connection under the client, whatever it was still reading."""
        self.close_connection = True
        try:
            self.request.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def reply(self, status, body, content_type, headers=(), byte_range=None):
        """Sends a whole reply; a truncation fault cuts the body and closes the connection."""
        if status in (204, 304):
            body = b""  # these replies never carry a body
        total = len(body)
        if byte_range is not None:
            first, last = byte_range
            body = body[first:last + 1]
            headers = list(headers) + [("Content-Range", f"bytes {first}-{last}/{total}")]
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if not (self.fault and self.fault.get("nolength")):
            self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        cut = self.fault.get("truncate") if self.fault else None
        unsized = bool(self.fault and self.fault.get("nolength"))
        if cut is not None or unsized:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if cut is not None:
            self.wfile.write(body[:int(cut)])
            self.wfile.flush()
            self.drop_connection()
            return
        self.wfile.write(body)
        if unsized:
            self.close_connection = True

    def requested_range(self, size):
        header = self.headers.get("Range") or ""
        if not header.startswith("bytes=") or size == 0:
            return None
        first_text, _, last_text = header[len("bytes="):].partition("-")
        try:
            first = int(first_text)
            last = int(last_text) if last_text else size - 1
        except ValueError:
            return None
        if first >= size or last < first:
            return None
        return first, min(last, size - 1)

    def send_file_bytes(self, data, content_type, headers):
        byte_range = self.requested_range(len(data))
        status = 206 if byte_range else 200
        self.reply(status, data, content_type, headers, byte_range)

    def account(self, fields):
        if fields.get("UIAction") != "signIn":
            self.reply(200, error_document(130, "Unknown action."), "text/xml")
            return
        email = fields.get("emailAddress", "")
        password = fields.get("acctPassword", "")
        with self.state.lock:
            known = email in self.state.accounts and self.state.accounts[email] == password
            token = secrets.token_hex(16) if known else None
            if known:
                self.state.sessions[token] = email
        if not known:
            self.reply(200, error_document(100, "The e-mail address or password is not correct."),
                       "text/xml")
            return
        reply = ('<?xml version="1.0" encoding="utf-8"?>\n'
                 '<response type="signIn"><data name="signedIn">1</data></response>\n')
        cookies = [("Set-Cookie", f"{SESSION_COOKIE}={token}; Path=/; HttpOnly"),
                   ("Set-Cookie", f"{INACTIVITY_COOKIE}={int(time.time())}; Path=/")]
        self.reply(200, reply.encode("utf-8"), "text/xml", cookies)

    def synchronise(self, body):
        token = self.cookies().get(SESSION_COOKIE)
        with self.state.lock:
            email = self.state.sessions.get(token) if token else None
        scheme = "https" if isinstance(self.request, ssl.SSLSocket) else "http"
        url = f"{scheme}://{self.headers.get('Host', '127.0.0.1')}{syncml.SYNC_PATH}"
        status, reply, commit = self.state.sync.exchange(email, body, url)
        if status != 200:
            self.reply(status, reply, "text/plain")
            return
        self.reply(200, reply, "application/vnd.syncml+xml")
        if not (self.fault and self.fault.get("truncate") is not None):
            commit(delivered=True)
        elif self.fault.get("applied"):
            commit(delivered=False)

    def library_item(self, delid):
        """(file path, EAN) of a delivery id: from library.json when present, else <delid>.epub;
        (bytes, EAN) of a demo book when no library folder is given."""
        if not self.state.library:
            return syncml.demo_book_file(delid)
        manifest = os.path.join(self.state.library, "library.json")
        if os.path.exists(manifest):
            with open(manifest, encoding="utf-8") as f:
                for item in json.load(f).get("items", []):
                    if item.get("delid") == delid:
                        return os.path.join(self.state.library, item["file"]), item["ean"]
            return None
        if not safe_name(delid):
            return None
        path = os.path.join(self.state.library, delid + ".epub")
        return (path, delid) if os.path.isfile(path) else None

    def delivery(self, fields):
        token = self.cookies().get(SESSION_COOKIE)
        with self.state.lock:
            signed_in = token is not None and token in self.state.sessions
        if not signed_in:
            self.reply(403, error_document(112, "Please sign in again.", "0"), "text/xml")
            return
        delid = fields.get("delid", "")
        item = self.library_item(delid)
        if item is not None and isinstance(item[0], bytes):
            disposition = ("Content-Disposition", f'attachment; filename="{item[1]}.epub"')
            self.send_file_bytes(item[0], "application/epub+zip", [disposition])
            return
        if item is None or not os.path.isfile(item[0]):
            self.reply(404, error_document(1604, "The item is not in your library.", "16524"),
                       "text/xml")
            return
        with open(item[0], "rb") as f:
            data = f.read()
        disposition = ("Content-Disposition", f'attachment; filename="{item[1]}.epub"')
        self.send_file_bytes(data, "application/epub+zip", [disposition])

    def cover(self, name):
        if not safe_name(name):
            self.reply(404, b"not found\n", "text/plain")
            return
        if self.state.covers:
            path = os.path.join(self.state.covers, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    self.send_file_bytes(f.read(), "image/jpeg" if name.endswith(".jpg")
                                         else "image/png", [])
                return
            self.reply(404, b"not found\n", "text/plain")
            return
        self.send_file_bytes(demo_cover(name), "image/png", [])

    def echo(self, path, body):
        query = urllib.parse.urlsplit(self.path).query
        report = {
            "method": self.command,
            "path": path,
            "query": query,
            "target": self.path,
            "headers": {name.lower(): value for name, value in self.headers.items()},
            "body": body.decode("utf-8", "replace"),
        }
        self.reply(200, json.dumps(report, sort_keys=True).encode("utf-8"), "application/json")

    def some_bytes(self, count, fields):
        data = bytes((i * 7 + 3) % 256 for i in range(count))
        headers = []
        if "disposition" in fields:
            headers.append(("Content-Disposition", fields["disposition"]))
        self.send_file_bytes(data, "application/octet-stream", headers)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, state, context, verbose):
        super().__init__(("127.0.0.1", port), Handler)
        self.state = state
        self.verbose = verbose
        if context is not None:
            self.socket = context.wrap_socket(self.socket, server_side=True,
                                              do_handshake_on_connect=False)

    def get_request(self):
        conn, address = super().get_request()
        conn.settimeout(60)
        return conn, address

    def handle_error(self, request, client_address):
        # Refused handshakes and dropped connections are what the fault tests provoke.
        error = sys.exc_info()[1]
        if isinstance(error, (ssl.SSLError, ConnectionError, TimeoutError, OSError)):
            return
        super().handle_error(request, client_address)


def run_openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_certificates(folder):
    """A CA and a server certificate for 127.0.0.1 and localhost, signed by it."""
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run_openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "7",
                "-subj", "/CN=TQ Stand-in CA",
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    run_openssl("req", "-new", *ec, "-keyout", "server.key", "-out", "server.csr",
                "-subj", "/CN=127.0.0.1", cwd=folder)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n"
                "subjectAltName=IP:127.0.0.1,DNS:localhost\n")
    run_openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-out", "server.pem", "-days", "7",
                "-extfile", "server.ext", cwd=folder)
    return os.path.join(folder, "ca.pem"), os.path.join(folder, "server.pem"), \
        os.path.join(folder, "server.key")


def parse_fault(words):
    fault = {}
    for word in words:
        key, sep, value = word.partition("=")
        if not sep or key not in ("status", "truncate", "nolength", "applied", "delay", "drop",
                                  "times"):
            raise ValueError(f"bad fault setting {word!r}")
        fault[key] = float(value) if key == "delay" else int(value)
    return fault


def command(state, line):
    words = line.split()
    if not words:
        return "error empty command"
    try:
        if words[0] == "fault" and len(words) >= 2:
            fault = parse_fault(words[2:])
            with state.lock:
                state.faults[words[1]] = fault
        elif words[0] == "clear":
            with state.lock:
                if len(words) > 1:
                    state.faults.pop(words[1], None)
                else:
                    state.faults.clear()
                    state.requests.clear()
        elif words[0] == "await-request" and len(words) in (2, 3):
            seconds = float(words[2]) if len(words) == 3 else 60.0
            if not state.await_request(words[1], seconds):
                return f"error no request for {words[1]}"
        elif words[0] == "requests" and len(words) == 2:
            with state.lock:
                arrived, answered = state.requests.get(words[1], [0, 0])
            return f"ok arrived={arrived} answered={answered}"
        elif words[0] == "version" and len(words) == 2:
            state.version_text = words[1]
        elif words[0] == "account" and len(words) == 3:
            with state.lock:
                state.accounts[words[1]] = words[2]
        elif words[0].startswith("sync-"):
            return state.sync.command(words)
        else:
            return f"error unknown command {words[0]!r}"
    except ValueError as error:
        return f"error {error}"
    return "ok"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="HTTPS port (0: any free one)")
    parser.add_argument("--http-port", type=int, default=0, help="HTTP port (0: any free one)")
    parser.add_argument("--library", help="folder of the books (<delid>.epub or library.json)")
    parser.add_argument("--covers", help="folder of the cover images")
    parser.add_argument("--account", action="append", help="email:password (repeatable)")
    parser.add_argument("--version-text", default="TQQuillet_1.0.0.27.cab")
    parser.add_argument("--fault", action="append", default=[],
                        help='"<route> key=value ..." as the fault command takes it')
    parser.add_argument("--sync-data", help="JSON file that keeps the sync service's accounts")
    parser.add_argument("--state-dir", help="where the certificates go (default: a temporary one)")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    state = State(args)
    for fault in args.fault:
        answer = command(state, "fault " + fault)
        if answer != "ok":
            parser.error(answer)

    folder = args.state_dir or tempfile.mkdtemp(prefix="tq-standin-")
    os.makedirs(folder, exist_ok=True)
    ca_file, cert_file, key_file = make_certificates(folder)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_file, key_file)

    servers = [Server(args.port, state, context, args.verbose),
               Server(args.http_port, state, None, args.verbose)]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(f"STANDIN READY https={servers[0].server_address[1]} "
          f"http={servers[1].server_address[1]} ca={ca_file}", flush=True)

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        for line in sys.stdin:
            if line.strip() == "quit":
                break
            print(command(state, line), flush=True)
    except KeyboardInterrupt:
        pass
    finally:
        for server in servers:
            server.shutdown()
        if not args.state_dir:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
