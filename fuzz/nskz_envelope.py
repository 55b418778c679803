#!/usr/bin/env python3
"""Lays out an NSKZ envelope (DER on stdout) around content made elsewhere.

The envelope is PKCS#7 signed-data with the system's own changes: the
content is wrapped once more with an optional tag beside it, certificates
are a SEQUENCE OF in the order given, and each signer is named by the
subject key identifier of its certificate, with a NULL where PKCS#7 has the
digest algorithm. The signature value comes from outside (openssl dgst over
the content bytes).

  nskz_envelope.py CONTENT [--cert DER]... [--signer SKIHEX:SIGFILE]... [--tag HEX] [--pem]"""
import argparse
import base64
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_corpus import der, oid  # noqa: E402

PKCS7_DATA = "1.2.840.113549.1.7.1"
PKCS7_SIGNED = "1.2.840.113549.1.7.2"
SHA256 = "2.16.840.1.101.3.4.2.1"


def envelope(content, certs, signers, tag):
    wrapped = der(0x30, oid(PKCS7_DATA) + der(0xA0, content) + (der(0x04, tag) if tag is not None else b""))
    contents = der(0x30, oid(PKCS7_DATA) + der(0xA0, wrapped))
    infos = b""
    for ski, signature in signers:
        infos += der(0x30, der(0x02, b"\x03") + der(0xA0, der(0x04, ski)) + b"\x05\x00"
                     + der(0x30, oid(SHA256)) + der(0x04, signature))
    body = der(0x02, b"\x03") + der(0x31, b"") + contents
    if certs:
        body += der(0xA0, b"".join(certs))
    body += der(0x31, infos)
    return der(0x30, oid(PKCS7_SIGNED) + der(0xA0, der(0x30, body)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("content")
    parser.add_argument("--cert", action="append", default=[])
    parser.add_argument("--signer", action="append", default=[])
    parser.add_argument("--tag")
    parser.add_argument("--pem", action="store_true")
    args = parser.parse_args()

    def read(path):
        with open(path, "rb") as f:
            return f.read()

    signers = []
    for signer in args.signer:
        ski, path = signer.split(":", 1)
        signers.append((bytes.fromhex(ski), read(path)))
    tag = bytes.fromhex(args.tag) if args.tag is not None else None
    out = envelope(read(args.content), [read(c) for c in args.cert], signers, tag)
    if args.pem:
        text = base64.encodebytes(out).decode().replace("\n", "")
        lines = [text[i:i + 64] for i in range(0, len(text), 64)]
        out = ("-----BEGIN NSPKCS7-----\n" + "\n".join(lines) + "\n-----END NSPKCS7-----\n").encode()
    sys.stdout.buffer.write(out)


if __name__ == "__main__":
    main()
