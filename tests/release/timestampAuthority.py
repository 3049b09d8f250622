#!/usr/bin/env python3
"""An RFC 3161 timestamp authority on the loopback address, for the signing tests.

Each POST is a timestamp query; `openssl ts -reply` answers it, signed with the given TSA
certificate (which needs extendedKeyUsage=critical,timeStamping) and key. The port, chosen by
the system, is written to PORT_FILE once the server listens; it serves until it is ended.

Usage: timestampAuthority.py TSA_CERT TSA_KEY CHAIN WORK_FOLDER PORT_FILE
"""

import http.server
import os
import subprocess
import sys
import tempfile


def write_config(work, cert, key, chain):
    serial = os.path.join(work, "serial")
    with open(serial, "w") as file:
        file.write("01\n")
    config = os.path.join(work, "tsa.cnf")
    with open(config, "w") as file:
        file.write(
            "[ tsa ]\n"
            "default_tsa = tsa_config\n"
            "[ tsa_config ]\n"
            f"serial = {serial}\n"
            f"signer_cert = {cert}\n"
            f"certs = {chain}\n"
            f"signer_key = {key}\n"
            "signer_digest = sha256\n"
            "default_policy = 1.3.6.1.4.1.4146.2.3\n"
            "digests = sha256, sha384, sha512\n"
            "accuracy = secs:1\n"
            "ordering = yes\n"
            "tsa_name = yes\n"
            "ess_cert_id_chain = no\n"
            "ess_cert_id_alg = sha256\n"
        )
    return config


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    cert, key, chain, work, port_file = (os.path.abspath(argument) for argument in sys.argv[1:])
    config = write_config(work, cert, key, chain)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with tempfile.TemporaryDirectory(dir=work) as folder:
                query_file = os.path.join(folder, "query.tsq")
                reply_file = os.path.join(folder, "reply.tsr")
                with open(query_file, "wb") as file:
                    file.write(query)
                answered = subprocess.run(
                    ["openssl", "ts", "-reply", "-config", config, "-queryfile", query_file, "-out", reply_file],
                    capture_output=True,
                )
                if answered.returncode != 0:
                    self.send_error(400, "not a timestamp query")
                    sys.stderr.write(answered.stderr.decode(errors="replace"))
                    return
                with open(reply_file, "rb") as file:
                    reply = file.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, format, *args):
            sys.stderr.write("timestamp authority: " + format % args + "\n")

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file + ".new", "w") as file:
        file.write(f"{server.server_address[1]}\n")
    os.replace(port_file + ".new", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
