#!/usr/bin/env python3
"""A time stamp authority for the signing's test: answers each RFC 3161
request posted to http://127.0.0.1:PORT/ with openssl ts -reply, signed by
a throwaway TSA certificate that it makes in FOLDER, and counts the answers
in FOLDER/answered.

    timestamp_responder.py FOLDER PORTFILE

Writes the port it listens on into PORTFILE once it listens, and its TSA
certificate to FOLDER/tsa.pem; stops after ten minutes, or when killed."""

import http.server
import os
import subprocess
import sys
import threading

CONFIG = """[ tsa ]
default_tsa = responder
[ responder ]
serial = {folder}/serial
crypto_device = builtin
signer_cert = {folder}/tsa.pem
signer_key = {folder}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def make_authority(folder):
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=corpsquiz throwaway time stamps",
                    "-addext", "extendedKeyUsage=critical,timeStamping",
                    "-addext", "keyUsage=critical,digitalSignature",
                    "-keyout", os.path.join(folder, "tsa.key"),
                    "-out", os.path.join(folder, "tsa.pem")],
                   check=True, capture_output=True, timeout=60)
    with open(os.path.join(folder, "serial"), "w") as stream:
        stream.write("01\n")
    with open(os.path.join(folder, "tsa.cnf"), "w") as stream:
        stream.write(CONFIG.format(folder=folder))


def main(folder, port_file):
    folder = os.path.abspath(folder)
    make_authority(folder)
    lock = threading.Lock()

    class Responder(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            request = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            with lock:
                query = os.path.join(folder, "request.tsq")
                with open(query, "wb") as stream:
                    stream.write(request)
                reply = subprocess.run(
                    ["openssl", "ts", "-reply", "-config", os.path.join(folder, "tsa.cnf"),
                     "-queryfile", query, "-out", "/dev/stdout"], capture_output=True,
                    timeout=60)
                if reply.returncode == 0:
                    with open(os.path.join(folder, "answered"), "a") as stream:
                        stream.write("answered\n")
            if reply.returncode != 0:
                self.send_error(500, reply.stderr.decode(errors="replace")[:200])
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply.stdout)))
            self.end_headers()
            self.wfile.write(reply.stdout)

        def log_message(self, *arguments):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Responder)
    threading.Timer(600, server.shutdown).start()
    with open(port_file + ".new", "w") as stream:
        stream.write(str(server.server_address[1]))
    os.replace(port_file + ".new", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main(*sys.argv[1:3])
