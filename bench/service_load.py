#!/usr/bin/python3
"""The service benchmark's client, on the standard library alone:

  service_load.py URL CONCURRENCY PASSES FILE...

posts every FILE (as a raw document) PASSES times over, from CONCURRENCY
connections at once, and prints the wall time of all of it and each
request's latency, one "latency MS STATUS" line a request, then
"wall SECONDS". A status other than 200 is printed as it came."""

import concurrent.futures
import http.client
import os
import re
import sys
import time


def post(host, port, path):
    with open(path, "rb") as document:
        body = document.read()
    start = time.monotonic()
    connection = http.client.HTTPConnection(host, port, timeout=600)
    try:
        connection.request("POST", "/convert?filename=" + os.path.basename(path), body=body,
                           headers={"Content-Type": "application/vnd.ms-xpsdocument"})
        answer = connection.getresponse()
        answer.read()
        status = answer.status
    except (OSError, http.client.HTTPException) as error:
        status = "error-" + type(error).__name__
    finally:
        connection.close()
    return (time.monotonic() - start) * 1000, status


def main():
    url, concurrency, passes, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    match = re.match(r"http://([^/:]+):(\d+)/", url)
    host, port = match.group(1), int(match.group(2))
    work = files * passes
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(concurrency) as pool:
        for milliseconds, status in pool.map(lambda path: post(host, port, path), work):
            print("latency %.1f %s" % (milliseconds, status))
    print("wall %.3f" % (time.monotonic() - start))


if __name__ == "__main__":
    main()
