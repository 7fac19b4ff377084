#!/usr/bin/python3
"""HTTP clients of the conversion service's tests, on the standard library
alone. Each command prints what it saw, one fact a line, for the test to
check; none runs longer than its own bound.

  post URL FILE OUT              a raw conversion through urllib: the status,
                                 the X-Request-Id and Content-Disposition
                                 headers, the body saved to OUT
  load URL FILE HOSTILE COUNT CONCURRENCY OUTDIR
                                 COUNT raw conversions of FILE at once by
                                 CONCURRENCY clients, the one in the middle
                                 of HOSTILE (sent again while it is turned
                                 away for a full queue); every answer's
                                 status counted, every PDF kept in OUTDIR
  slow-headers HOST PORT         sends a request's headers a byte a second
                                 and tells when the server closed
  slow-body HOST PORT             sends a conversion's headers whole, then its
                                 body a byte every half second, and tells
                                 when the server closed
  cut-upload HOST PORT FILE      sends half of FILE's body, then goes
  cut-download HOST PORT FILE    posts FILE whole, reads a few bytes of the
                                 answer, then goes
  hold HOST PORT COUNT            opens COUNT connections at once, then asks
                                 /health on each while all are open; tells
                                 how many were answered 200 and how many
                                 were refused
  metrics URL                    reads the metrics, checks them against the
                                 text format's rules, prints every sample
"""

import concurrent.futures
import http.client
import json
import os
import re
import socket
import sys
import time
import urllib.error
import urllib.request

DOCUMENT_TYPE = "application/vnd.ms-xpsdocument"


def post(url, path, out):
    with open(path, "rb") as document:
        body = document.read()
    request = urllib.request.Request(url, data=body, method="POST",
                                     headers={"Content-Type": DOCUMENT_TYPE})
    try:
        with urllib.request.urlopen(request, timeout=120) as answer:
            status, headers, data = answer.status, answer.headers, answer.read()
    except urllib.error.HTTPError as error:
        status, headers, data = error.code, error.headers, error.read()
    with open(out, "wb") as saved:
        saved.write(data)
    print("status", status)
    print("request-id", headers.get("X-Request-Id", ""))
    print("disposition", headers.get("Content-Disposition", ""))
    print("type", headers.get("Content-Type", ""))


def convert_once(host, port, body, out):
    connection = http.client.HTTPConnection(host, port, timeout=120)
    try:
        connection.request("POST", "/convert?filename=load.xps", body=body,
                           headers={"Content-Type": DOCUMENT_TYPE})
        answer = connection.getresponse()
        data = answer.read()
        if answer.status == 200:
            with open(out, "wb") as saved:
                saved.write(data)
        elif answer.status == 429 and not answer.getheader("Retry-After"):
            return "429 without Retry-After"
        return str(answer.status)
    except (OSError, http.client.HTTPException) as error:
        return "error " + type(error).__name__
    finally:
        connection.close()


def load(url, path, hostile, count, concurrency, outdir):
    match = re.match(r"http://([^/:]+):(\d+)/", url)
    host, port = match.group(1), int(match.group(2))
    with open(path, "rb") as document:
        body = document.read()
    with open(hostile, "rb") as document:
        hostile_body = document.read()
    middle = count // 2
    statuses = {}

    def hostile_once(out):
        for _ in range(600):
            status = convert_once(host, port, hostile_body, out)
            if status != "429":
                return status
            time.sleep(0.1)
        return status

    with concurrent.futures.ThreadPoolExecutor(concurrency) as pool:
        futures = {}
        for number in range(count):
            out = os.path.join(outdir, "%d.pdf" % number)
            if number == middle:
                futures[pool.submit(hostile_once, out)] = number
            else:
                futures[pool.submit(convert_once, host, port, body, out)] = number
        for future in concurrent.futures.as_completed(futures):
            status = future.result()
            if futures[future] == middle:
                print("hostile", status)
            statuses[status] = statuses.get(status, 0) + 1
    for status in sorted(statuses):
        print("status", status, statuses[status])


def slow_headers(host, port):
    request = b"GET /health HTTP/1.1\r\nHost: x\r\nX-Slow: " + b"a" * 40 + b"\r\n\r\n"
    start = time.monotonic()
    with socket.create_connection((host, int(port)), timeout=5) as connection:
        for byte in request:
            try:
                connection.sendall(bytes([byte]))
                connection.settimeout(1)
                if connection.recv(1024) == b"":
                    print("closed after %.1f s" % (time.monotonic() - start))
                    return
            except socket.timeout:
                continue
            except OSError:
                print("closed after %.1f s" % (time.monotonic() - start))
                return
    print("still open after %.1f s" % (time.monotonic() - start))


def slow_body(host, port):
    start = time.monotonic()
    with socket.create_connection((host, int(port)), timeout=5) as connection:
        connection.sendall(("POST /convert HTTP/1.1\r\nHost: x\r\nContent-Type: %s\r\n"
                            "Content-Length: 1000\r\n\r\n" % DOCUMENT_TYPE).encode())
        connection.settimeout(0.5)
        for _ in range(120):
            try:
                connection.sendall(b"P")
                if connection.recv(1024) == b"":
                    break
            except socket.timeout:
                continue
            except OSError:
                break
        else:
            print("still open after %.1f s" % (time.monotonic() - start))
            return
    print("closed after %.1f s" % (time.monotonic() - start))


def cut_upload(host, port, path):
    with open(path, "rb") as document:
        body = document.read()
    with socket.create_connection((host, int(port)), timeout=10) as connection:
        connection.sendall(("POST /convert HTTP/1.1\r\nHost: x\r\nContent-Type: %s\r\n"
                            "Content-Length: %d\r\n\r\n" % (DOCUMENT_TYPE, len(body))).encode())
        connection.sendall(body[: len(body) // 2])
        time.sleep(0.5)
    print("gone")


def cut_download(host, port, path):
    with open(path, "rb") as document:
        body = document.read()
    with socket.create_connection((host, int(port)), timeout=60) as connection:
        connection.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        connection.sendall(("POST /convert HTTP/1.1\r\nHost: x\r\nContent-Type: %s\r\n"
                            "Content-Length: %d\r\n\r\n" % (DOCUMENT_TYPE, len(body))).encode())
        connection.sendall(body)
        print("read", len(connection.recv(64)))
    print("gone")


def hold(host, port, count):
    connections, refused = [], 0
    for _ in range(count):
        try:
            connections.append(socket.create_connection((host, int(port)), timeout=10))
        except OSError:
            refused += 1
    time.sleep(0.5)
    answered = 0
    for connection in connections:
        try:
            connection.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n")
            if connection.recv(4096).startswith(b"HTTP/1.1 200"):
                answered += 1
            else:
                refused += 1
        except OSError:
            refused += 1
    for connection in connections:
        connection.close()
    print("answered", answered)
    print("refused", refused)


NAME = re.compile(r"^[a-zA-Z_:][a-zA-Z0-9_:]*$")
SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"(,|$)')


def metrics(url):
    with urllib.request.urlopen(url, timeout=30) as answer:
        if not answer.headers.get("Content-Type", "").startswith("text/plain; version=0.0.4"):
            print("problem: Content-Type", answer.headers.get("Content-Type"))
        text = answer.read().decode("utf-8")
    if not text.endswith("\n"):
        print("problem: no line end at the end")
    types = {}
    helped = set()
    for line in text.splitlines():
        if line.startswith("# HELP "):
            name = line.split(" ")[2]
            if name in helped:
                print("problem: two HELP lines for", name)
            helped.add(name)
            continue
        if line.startswith("# TYPE "):
            parts = line.split(" ")
            if len(parts) != 4 or not NAME.match(parts[2]) or parts[3] not in (
                    "counter", "gauge", "histogram", "summary", "untyped"):
                print("problem: TYPE line", line)
            if parts[2] in types:
                print("problem: two TYPE lines for", parts[2])
            types[parts[2]] = parts[3]
            continue
        match = SAMPLE.match(line)
        if not match:
            print("problem: not a sample:", line)
            continue
        name, labels, value = match.group(1), match.group(3) or "", match.group(4)
        family = name
        for suffix in ("_bucket", "_sum", "_count"):
            if name.endswith(suffix) and types.get(name[: -len(suffix)]) == "histogram":
                family = name[: -len(suffix)]
        if family not in types:
            print("problem: sample before its TYPE:", line)
        if labels and "".join(m.group(0) for m in LABEL.finditer(labels)) != labels:
            print("problem: labels of", line)
        try:
            float(value)
        except ValueError:
            print("problem: value of", line)
        print("sample", name + ("{" + labels + "}" if labels else ""), value)


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "post":
        post(*arguments)
    elif command == "load":
        load(arguments[0], arguments[1], arguments[2], int(arguments[3]), int(arguments[4]),
             arguments[5])
    elif command == "slow-headers":
        slow_headers(*arguments)
    elif command == "slow-body":
        slow_body(*arguments)
    elif command == "cut-upload":
        cut_upload(*arguments)
    elif command == "cut-download":
        cut_download(*arguments)
    elif command == "hold":
        hold(arguments[0], arguments[1], int(arguments[2]))
    elif command == "metrics":
        metrics(*arguments)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
