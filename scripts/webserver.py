#!/usr/bin/env python3
"""Serves a folder as a static web server does, on 127.0.0.1: a file's
precompressed copy beside it (.br, then .gz) goes out in its place when the
browser accepts that encoding, with the type of the file itself. make
web-serve serves build/web/ with it, and the browser tests the folder they
play, so that they load the page as a player's browser does.

usage: scripts/webserver.py FOLDER [PORT]   (PORT 0, the default, takes a free one)
It prints the address to open, and then one line per request."""

import functools
import http.server
import os
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".ttf": "font/ttf",
    ".txt": "text/plain; charset=utf-8",
    ".zip": "application/zip",
}
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


class Handler(http.server.SimpleHTTPRequestHandler):
    def accepted(self):
        given = self.headers.get("Accept-Encoding", "")
        return {part.split(";")[0].strip() for part in given.split(",")}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            self.send_error(404, "Not found")
            return None
        kind = TYPES.get(os.path.splitext(path)[1], "application/octet-stream")
        sent, encoding = path, None
        for name, suffix in ENCODINGS:
            if name in self.accepted() and os.path.isfile(path + suffix):
                sent, encoding = path + suffix, name
                break
        f = open(sent, "rb")
        self.send_response(200)
        self.send_header("Content-Type", kind)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        return f

    def log_message(self, format, *args):
        encoding = self.headers.get("Accept-Encoding", "")
        sys.stdout.write(f"{self.command} {self.path} (accepts {encoding!r}) {args[1] if len(args) > 1 else ''}\n")
        sys.stdout.flush()


def serve(folder, port=0):
    handler = functools.partial(Handler, directory=folder)
    return http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    if not os.path.isfile(os.path.join(folder, "index.html")):
        sys.exit(f"{folder} holds no index.html: build it first with make web")
    server = serve(folder, int(sys.argv[2]) if len(sys.argv) == 3 else 0)
    print(f"Kriechderby is served from {folder}: open http://127.0.0.1:{server.server_port}/ "
          f"(Ctrl+C ends)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
