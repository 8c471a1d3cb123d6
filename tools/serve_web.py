#!/usr/bin/env python3
"""Serves the web page (build-web/) on 127.0.0.1 until Ctrl+C.

  serve_web.py [--port=N] DIR      N = 0 (the default): a free port

Prints the page's address once the port is bound. Only the loopback
address is served: the page is for this machine's browser.
"""
import argparse
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def end_headers(self):
        # A rebuilt page is fetched again, not taken from the browser's cache.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        pass


def main():
    parser = argparse.ArgumentParser(description="Serve the web page on 127.0.0.1.")
    parser.add_argument("--port", type=int, default=0, help="the port (0: a free one)")
    parser.add_argument("directory")
    args = parser.parse_args()
    if not 0 <= args.port <= 65535:
        sys.exit(f"serve_web.py: --port={args.port}: not a port (0 to 65535)")
    handler = functools.partial(Handler, directory=args.directory)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    except OSError as e:
        sys.exit(f"serve_web.py: cannot serve on 127.0.0.1:{args.port}: {e.strerror}")
    port = server.server_address[1]
    print(f"VORN ANSI VIEWER: http://127.0.0.1:{port}/  (Ctrl+C ends)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
