#!/usr/bin/env python3
"""Serves the web build over https, as scripts/web.sh starts it:
    web_serve.py PORT FOLDER CERT.pem KEY.pem
A file with a compressed copy beside it (NAME.br, NAME.gz, written by the build) goes out as that
copy with the matching Content-Encoding when the browser accepts it: brotli first, then gzip.
Nothing is cached by the browser without asking (the service worker keeps the offline copy).
/headlong.crt is the server's own certificate, for a phone to trust it (a browser runs a service
worker, and so installs the app, only from a page whose certificate it trusts)."""
import functools
import http.server
import os
import ssl
import sys

ENCODINGS = ((".br", "br"), (".gz", "gzip"))


def accepted(header):
    """The codings an Accept-Encoding header allows (a q of 0 refuses one)."""
    allowed = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = 1.0
        for p in params.split(";"):
            key, _, value = p.strip().partition("=")
            if key == "q":
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            allowed.add(name.lower())
    return allowed


class Page(http.server.SimpleHTTPRequestHandler):
    certificate = None
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".webmanifest": "application/manifest+json"}

    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def send_head(self):
        if self.path.split("?", 1)[0] == "/headlong.crt" and self.certificate:
            f = open(self.certificate, "rb")
            self.send_response(200)
            self.send_header("Content-Type", "application/x-x509-ca-cert")
            self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
            self.end_headers()
            return f
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if os.path.isfile(path):
            allowed = accepted(self.headers.get("Accept-Encoding"))
            for suffix, coding in ENCODINGS:
                if coding in allowed and os.path.isfile(path + suffix):
                    f = open(path + suffix, "rb")
                    size = os.fstat(f.fileno()).st_size
                    self.send_response(200)
                    self.send_header("Content-Type", self.guess_type(path))
                    self.send_header("Content-Encoding", coding)
                    self.send_header("Content-Length", str(size))
                    self.send_header("Last-Modified", self.date_time_string(int(os.path.getmtime(path))))
                    self.end_headers()
                    return f
        return super().send_head()


def main():
    if len(sys.argv) != 5:
        sys.exit("usage: web_serve.py PORT FOLDER CERT.pem KEY.pem")
    port, folder, cert, key = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    Page.certificate = cert
    server = http.server.ThreadingHTTPServer(("0.0.0.0", port), functools.partial(Page, directory=folder))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
