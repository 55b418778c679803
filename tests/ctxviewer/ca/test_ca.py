#!/usr/bin/env python3
"""A loopback certification authority for the CA-client tests.

Serves on 127.0.0.1 (ports chosen by the system, written as JSON to
--port-file):
  * one HTTP listener, and one HTTPS listener per --tls NAME=CERT:KEY;
  * a forwarding proxy that asks for Digest credentials (--proxy-user).
Routes:
  /ca/register, /ca/issue, /ca/status/T/ID, /ca/load/T/ID,
  /ca/issuingRestrictions      the JSON service, keyed by the request's
                               subject key identifier
  /cmp/                        the binary CMP envelope
  /files/NAME                  files of --files
  /_control/script             POST a JSON list of scripted answers
  /_control/config             POST settings (restrictions, auth, ...)
  /_control/records            GET every request received so far
Certificates are issued by `openssl x509 -req` with the root of --root;
signed requests are checked with `openssl cms -verify`; chains are made by
`openssl crl2pkcs7`; CMP records are read with `struct` and `openssl asn1parse`.
"""
import argparse
import base64
import hashlib
import json
import os
import re
import secrets
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
STATE = {
    "records": [],
    "script": [],
    "requests": {},      # key id (upper hex) -> {"type", "der"}
    "issued": {},        # key id -> certificate DER
    "config": {
        "restrictions": {"enabled": "true", "acceptStartConfirmed": "true",
                         "acceptSelfConfirmed": "true", "acceptPretermChanged": "true"},
        "auth": {},          # path prefix -> {"user", "password", "scheme"}
        "issue_days": 30,
        "chain_extra": [],   # PEM files added to every chain
        "chain_without_cert": False,
        "root": "",              # stem of the root that requests are verified with (default --root)
        "issue_with_root": "",   # stem of the issuing root (default: "root")
        "issue_md": "sha256",
        "issue_pubkey": "",      # PEM public key put into issued certificates instead of the request's
        "copy_extensions": False,  # issued certificates keep the request's other extensions (profile and the like)
        "issue_padding": 0,      # bytes of a filler extension that make issued certificates that much larger
        "cmp_signer": {},        # {"cert", "key", "md"}: search answers signed by this certificate
    },
}
ARGS = None
STOP = threading.Event()


def run(cmd, data=None):
    proc = subprocess.run(cmd, input=data, capture_output=True)
    return proc.returncode, proc.stdout, proc.stderr


def der_length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def der(tag, body):
    return bytes([tag]) + der_length(len(body)) + body


PKCS7_DATA_OID = der(0x06, bytes.fromhex("2a864886f70d010701"))


def pkcs7_data(content):
    """The DER of a PKCS#7 ContentInfo of type data holding `content`."""
    return der(0x30, PKCS7_DATA_OID + der(0xA0, der(0x04, content)))


def scratch(data, suffix=".der"):
    fd, path = tempfile.mkstemp(suffix=suffix, dir=ARGS.work)
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    return path


def octets_of(der_bytes):
    """The OCTET STRING of a PKCS#7 data object, read by `openssl asn1parse`."""
    path = scratch(der_bytes)
    rc, out, _ = run(["openssl", "asn1parse", "-inform", "DER", "-in", path])
    os.unlink(path)
    text = out.decode("utf-8", "replace")
    if rc != 0 or "pkcs7-data" not in text:
        return None, text
    match = re.search(r"OCTET STRING\s+\[HEX DUMP\]:([0-9A-F]+)", text)
    return (bytes.fromhex(match.group(1)) if match else None), text


def verify_root():
    return STATE["config"]["root"] or ARGS.root


def issuing_root():
    return STATE["config"]["issue_with_root"] or verify_root()


def engine_args():
    """The national engine for commands that read or sign DSTU 4145 keys."""
    return ["-engine", ARGS.engine] if ARGS.engine else []


def request_text(der_bytes):
    """`openssl req -text` of a PKCS#10 request ("" when openssl cannot read it)."""
    path = scratch(der_bytes)
    rc, out, _ = run(["openssl", "req"] + engine_args() + ["-inform", "DER", "-in", path, "-noout", "-text"])
    os.unlink(path)
    return out.decode("utf-8", "replace") if rc == 0 else ""


def key_id_of_request(der_bytes):
    match = re.search(r"Subject Key Identifier:\s*\n\s*([0-9A-F:]+)", request_text(der_bytes))
    return match.group(1).replace(":", "") if match else None


def der_read(buf, pos=0):
    """(tag, body start, body end) of the DER element at pos."""
    tag, first = buf[pos], buf[pos + 1]
    start = pos + 2
    if first < 0x80:
        return tag, start, start + first
    count = first & 0x7F
    length = int.from_bytes(buf[start:start + count], "big")
    return tag, start + count, start + count + length


def der_children(buf, start, end):
    out = []
    while start < end:
        tag, body, stop = der_read(buf, start)
        out.append((tag, start, body, stop))
        start = stop
    return out


def envelope_parts(der_bytes):
    """Of a signed-data envelope: (content DER, signer key identifiers in hex, standard form)."""
    try:
        _, body, end = der_read(der_bytes)
        explicit = der_children(der_bytes, body, end)[1]
        _, sd_body, sd_end = der_read(der_bytes, explicit[2])
        fields = der_children(der_bytes, sd_body, sd_end)
        info = fields[2]
        inner = der_children(der_bytes, info[2], info[3])
        _, c_body, c_end = der_read(der_bytes, inner[1][1])
        tag, v_body, v_end = der_read(der_bytes, c_body)
        if tag == 0x04:
            return der_bytes[v_body:v_end], [], True
        # The system's own envelope: a nested data object whose content is the DER itself.
        nested = der_children(der_bytes, v_body, v_end)
        _, n_body, n_end = der_read(der_bytes, nested[1][1])
        content = der_bytes[n_body:n_end]
        signers = []
        for tag, start, s_body, s_end in der_children(der_bytes, fields[-1][2], fields[-1][3]):
            for f_tag, f_start, f_body, f_end in der_children(der_bytes, s_body, s_end):
                if f_tag == 0x80:
                    signers.append(der_bytes[f_body:f_end].hex().upper())
                elif f_tag == 0xA0:
                    _, k_body, k_end = der_read(der_bytes, f_body)
                    signers.append(der_bytes[k_body:k_end].hex().upper())
        return content, signers, False
    except (IndexError, ValueError):
        return None, [], False


def signed_content(der_bytes, record=None):
    """The content of a signed PKCS#7 object: of a standard one when its signer
    chains to the root; of the system's own envelope when the content is a
    request whose own signature verifies, or a revocation entry (the signer's
    key identifier is recorded)."""
    content, signers, standard = envelope_parts(der_bytes)
    if record is not None:
        record["envelope_signers"] = signers
    if content is not None and not standard:
        path = scratch(content)
        rc, _, _ = run(["openssl", "req"] + engine_args() + ["-inform", "DER", "-in", path, "-noout", "-verify"])
        os.unlink(path)
        is_request = rc == 0
        return content if is_request or (content[:1] == b"\x30" and signers) else None
    path = scratch(der_bytes)
    rc, out, _ = run(["openssl", "cms", "-verify"] + engine_args() + ["-inform", "DER", "-in", path, "-binary",
                      "-CAfile", verify_root() + ".pem", "-purpose", "any"])
    os.unlink(path)
    return out if rc == 0 else None


def request_of(obj_type, der_bytes):
    """The PKCS#10 DER of a request of class type 3 or 8, or None."""
    if obj_type == 3:
        return der_bytes
    if obj_type == 8:
        return signed_content(der_bytes)
    return None


def revocation_reason(entry):
    """The reason code of a CRL entry (its reasonCode extension) read with `openssl asn1parse`; None without one."""
    path = scratch(entry)
    rc, out, _ = run(["openssl", "asn1parse", "-inform", "DER", "-in", path])
    os.unlink(path)
    match = re.search(r"X509v3 CRL Reason Code[^\n]*\n[^\n]*OCTET STRING\s+\[HEX DUMP\]:0A01([0-9A-F]{2})",
                      out.decode("utf-8", "replace"))
    return int(match.group(1), 16) if rc == 0 and match else None


def revocation_of(record, der_bytes):
    """Records the CRL entry of a signed revocation request and its reason code; True when its signature verifies."""
    entry = signed_content(der_bytes, record)
    record["revocation"] = {"verified": entry is not None,
                            "entry_b64": base64.b64encode(entry or b"").decode(),
                            "reason": revocation_reason(entry) if entry else None}
    return entry is not None


def issue(key_id, req_der):
    cfg = STATE["config"]
    req = scratch(req_der)
    # The certificate names the key by the request's own key identifier.
    usage = "keyAgreement" if "Key Agreement" in request_text(req_der) else "digitalSignature"
    filler = f"1.3.6.1.4.1.32473.99.40=ASN1:UTF8String:{'x' * cfg['issue_padding']}\n" if cfg["issue_padding"] else ""
    ext = scratch(f"subjectKeyIdentifier={key_id}\nauthorityKeyIdentifier=keyid:always\n"
                  f"basicConstraints=CA:FALSE\nkeyUsage=critical,{usage}\n{filler}".encode(), ".cnf")
    root = issuing_root()
    # Serials of one length (the top of 63 bits set): two certificates issued
    # for one request under an RSA root are of one size, as a client that
    # asks for the size first and then for the certificate expects.
    serial = secrets.randbits(62) | (1 << 62)
    cmd = ["openssl", "x509", "-req", "-inform", "DER", "-in", req, "-CA", root + ".pem",
           "-CAkey", root + ".key", "-set_serial", str(serial), "-days", str(cfg["issue_days"]),
           "-" + cfg["issue_md"], "-extfile", ext, "-outform", "DER"]
    if cfg["issue_pubkey"]:
        cmd += ["-force_pubkey", cfg["issue_pubkey"]]
    if cfg["copy_extensions"]:
        cmd += ["-copy_extensions", "copy"]
    cmd[2:2] = engine_args()
    rc, out, err = run(cmd)
    os.unlink(req)
    os.unlink(ext)
    if rc != 0:
        sys.stderr.write(err.decode("utf-8", "replace"))
        return None
    STATE["issued"][key_id] = out
    return out


def chain_of(cert_der):
    """A PKCS#7 chain (DER) of the certificate, its root and any extra files."""
    cfg = STATE["config"]
    files = []
    if not cfg["chain_without_cert"]:
        cert_pem = scratch(b"", ".pem")
        run(["openssl", "x509", "-inform", "DER", "-in", scratch(cert_der), "-out", cert_pem])
        files.append(cert_pem)
    files.append(issuing_root() + ".pem")
    files += cfg["chain_extra"]
    cmd = ["openssl", "crl2pkcs7", "-nocrl", "-outform", "DER"]
    for f in files:
        cmd += ["-certfile", f]
    rc, out, _ = run(cmd)
    return out if rc == 0 else None


def json_answer(code, message, **members):
    body = {"result": {"code": str(code), "message": message}}
    body.update(members)
    return 200, json.dumps(body, ensure_ascii=False).encode(), "application/json; charset=utf-8"


def serve_json(method, path, body, record):
    parts = path.strip("/").split("/")
    route = parts[1] if len(parts) > 1 else ""
    if route == "issuingRestrictions":
        return 200, json.dumps(STATE["config"]["restrictions"]).encode(), "application/json"
    if route in ("register", "issue") and method == "POST":
        try:
            obj = json.loads(body)["x509object"]
            obj_type = int(obj["type"])
            der_bytes = base64.b64decode(obj["base64object"], validate=True)
        except (ValueError, KeyError, TypeError):
            return json_answer(0xC0C00190, "Неверный запрос")
        if obj_type == 9 and route == "register":
            if not revocation_of(record, der_bytes):
                return json_answer(0xC0C00190, "Запрос не прошел проверку")
            return json_answer(0, "Запрос зарегистрирован")
        req_der = request_of(obj_type, der_bytes)
        key_id = key_id_of_request(req_der) if req_der else None
        if not key_id:
            return json_answer(0xC0C00190, "Запрос не прошел проверку")
        STATE["requests"][key_id] = {"type": obj_type, "der": der_bytes}
        cert = issue(key_id, req_der)
        if cert is None:
            return json_answer(0xC0C001F4, "Ошибка издания сертификата")
        if route == "register":
            return json_answer(0, "Запрос зарегистрирован")
        opts = json.loads(body).get("options", {})
        if opts.get("fullChain") == "true":
            return json_answer(0, "Сертификат издан", x509object={
                "type": "20", "base64object": base64.b64encode(chain_of(cert)).decode()})
        return json_answer(0, "Сертификат издан", x509object={
            "type": "2", "base64object": base64.b64encode(cert).decode()})
    if route in ("status", "load") and len(parts) == 4:
        key_id = parts[3].upper()
        if key_id not in STATE["issued"]:
            return json_answer(0xC0C00194, "Объект не найден")
        if route == "status":
            return json_answer(0, "", objInfo={"status": {"value": "4104", "description": "Опубликован"}})
        return json_answer(0, "", x509object={
            "type": "20", "base64object": base64.b64encode(chain_of(STATE["issued"][key_id])).decode()})
    return 404, b"", "text/plain"


def parse_cmp(content):
    """The fields of a request record, read with struct."""
    kind, zero, count_or_type = struct.unpack_from("<III", content, 0)
    fields = {"kind": kind, "zero": zero, "count_or_type": count_or_type, "length": len(content),
              "key1": content[12:44].hex().upper()}
    if kind == 13 and len(content) == 224:
        fields["key2"] = content[44:76].hex().upper()
        fields["key3"] = content[76:108].hex().upper()
        fields["options"] = list(struct.unpack_from("<III", content, 108))
        fields["tail_zero"] = content[120:224] == bytes(104)
    elif kind == 201 and len(content) >= 48:
        (fields["payload_length"],) = struct.unpack_from("<I", content, 44)
        fields["payload"] = base64.b64encode(content[48:]).decode()
    return fields


def serve_cmp(body, record):
    content, asn1 = octets_of(body)
    record["asn1parse"] = asn1
    if content is None or len(content) < 48:
        return 200, pkcs7_data(struct.pack("<II", 0, 22)), "application/cmp-response"
    fields = parse_cmp(content)
    record["cmp"] = fields
    if fields["kind"] == 201:
        payload = content[48:]
        req_der = request_of(fields["count_or_type"], payload)
        key_id = key_id_of_request(req_der) if req_der else None
        if fields["count_or_type"] in (3, 8) and not key_id:
            return 200, pkcs7_data(struct.pack("<II", 201, 2)), "application/cmp-response"
        if fields["count_or_type"] == 9 and not revocation_of(record, payload):
            return 200, pkcs7_data(struct.pack("<II", 201, 2)), "application/cmp-response"
        if key_id:
            STATE["requests"][key_id] = {"type": fields["count_or_type"], "der": payload}
            issue(key_id, req_der)
        return 200, pkcs7_data(struct.pack("<II", 201, 0)), "application/cmp-response"
    if fields["kind"] == 13:
        # Identifiers shorter than the 32-byte field are padded with zeros.
        wanted = [fields[k] for k in ("key1", "key2", "key3") if fields.get(k, "").strip("0")]
        found = [cert for key_id, cert in STATE["issued"].items()
                 if any(w.startswith(key_id) and not w[len(key_id):].strip("0") for w in wanted)]
        if not found:
            return 200, pkcs7_data(struct.pack("<II", 13, 9)), "application/cmp-response"
        files = []
        for cert in ([] if STATE["config"]["chain_without_cert"] else found):
            pem = scratch(b"", ".pem")
            run(["openssl", "x509", "-inform", "DER", "-in", scratch(cert), "-out", pem])
            files += ["-certfile", pem]
        _, chain, _ = run(["openssl", "crl2pkcs7", "-nocrl", "-outform", "DER"] + files +
                          ["-certfile", issuing_root() + ".pem"])
        return 200, cmp_answer(struct.pack("<II", 13, 0) + chain), "application/cmp-response"
    return 200, pkcs7_data(struct.pack("<II", fields["kind"], 8)), "application/cmp-response"


def cmp_answer(content):
    """A PKCS#7 answer of the content: signed data when a CMP signer is configured, else data."""
    signer = STATE["config"]["cmp_signer"]
    if not signer:
        return pkcs7_data(content)
    path = scratch(content)
    rc, out, err = run(["openssl", "cms", "-sign"] + engine_args() +
                       ["-binary", "-nodetach", "-outform", "DER", "-in", path, "-signer", signer["cert"],
                        "-inkey", signer["key"], "-md", signer.get("md", "sha256")])
    os.unlink(path)
    if rc != 0:
        sys.stderr.write(err.decode("utf-8", "replace"))
    return out


def scripted(path):
    """The first scripted answer for the path, taken off the list."""
    for i, entry in enumerate(STATE["script"]):
        if path.startswith(entry.get("path", "")):
            entry["repeat"] = entry.get("repeat", 1) - 1
            if entry["repeat"] <= 0:
                del STATE["script"][i]
            return entry
    return None


def auth_failure(path, headers):
    """A 401 answer when the path wants credentials the request lacks."""
    for prefix, want in STATE["config"]["auth"].items():
        if path.startswith(prefix):
            expected = "Basic " + base64.b64encode(f"{want['user']}:{want['password']}".encode()).decode()
            if headers.get("Authorization") != expected:
                return 401, b"denied", "text/plain", {"WWW-Authenticate": 'Basic realm="files"'}
    return None


def digest_ok(header, method, user, password, realm):
    if not header or not header.startswith("Digest "):
        return False
    fields = dict(re.findall(r'(\w+)="?([^",]*)"?', header[7:]))
    if fields.get("username") != user:
        return False
    ha1 = hashlib.md5(f"{user}:{realm}:{password}".encode()).hexdigest()
    ha2 = hashlib.md5(f"{method}:{fields.get('uri', '')}".encode()).hexdigest()
    if "qop" in fields:
        expect = hashlib.md5(f"{ha1}:{fields['nonce']}:{fields['nc']}:{fields['cnonce']}:{fields['qop']}:{ha2}"
                             .encode()).hexdigest()
    else:
        expect = hashlib.md5(f"{ha1}:{fields.get('nonce', '')}:{ha2}".encode()).hexdigest()
    return fields.get("response") == expect


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def answer(self, status, body, content_type="application/json", headers=None, length=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length != -1:
            self.send_header("Content-Length", str(len(body) if length is None else length))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def control(self, body):
        if self.path == "/_control/records":
            with LOCK:
                return self.answer(200, json.dumps(STATE["records"]).encode())
        with LOCK:
            if self.path == "/_control/script":
                STATE["script"] += json.loads(body)
            elif self.path == "/_control/config":
                STATE["config"].update(json.loads(body))
        self.answer(200, b"{}")

    def play(self, entry):
        """Answers as a scripted entry says; False when the connection is to be dropped."""
        time.sleep(entry.get("delay", 0))
        if entry.get("silence"):
            STOP.wait(entry.get("silence_seconds", 30))
            return False
        if entry.get("close"):
            return False
        body = base64.b64decode(entry["body_b64"]) if "body_b64" in entry else entry.get("body", "").encode()
        body += b"x" * entry.get("fill", 0)
        cut = entry.get("cut_after")
        stall = entry.get("stall_after")
        sent = body if cut is None and stall is None else body[:cut if cut is not None else stall]
        announce = entry.get("announce", True)
        self.answer(entry.get("status", 200), sent, entry.get("content_type", "application/json"),
                    entry.get("headers"), len(body) if announce else -1)
        if stall is not None:
            STOP.wait(entry.get("silence_seconds", 30))
        # Without a length the end of the connection ends the body.
        return cut is None and stall is None and announce

    def handle_any(self, method):
        body = self.body() if method == "POST" else b""
        if self.path.startswith("/_control/"):
            return self.control(body)
        record = {"method": method, "path": self.path, "headers": dict(self.headers.items()),
                  "body_b64": base64.b64encode(body).decode(), "tls": isinstance(self.connection, ssl.SSLSocket)}
        with LOCK:
            STATE["records"].append(record)
            entry = scripted(self.path)
            if entry is None:
                denied = auth_failure(self.path, self.headers)
                if denied:
                    return self.answer(denied[0], denied[1], denied[2], denied[3])
                if self.path.startswith("/cmp/"):
                    result = serve_cmp(body, record)
                elif self.path.startswith("/ca/"):
                    result = serve_json(method, self.path, body.decode("utf-8", "replace"), record)
                elif self.path.startswith("/files/"):
                    name = os.path.basename(self.path)
                    full = os.path.join(ARGS.files or "", name)
                    if ARGS.files and os.path.isfile(full):
                        with open(full, "rb") as f:
                            result = (200, f.read(), "application/octet-stream")
                    else:
                        result = (404, b"", "text/plain")
                else:
                    result = (404, b"", "text/plain")
        if entry is not None:
            if not self.play(entry):
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            return None
        return self.answer(*result)

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


class ProxyHandler(BaseHTTPRequestHandler):
    """Forwards absolute-form GETs once the Digest credentials match."""
    protocol_version = "HTTP/1.1"
    realm = "proxy"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        header = self.headers.get("Proxy-Authorization")
        with LOCK:
            STATE["records"].append({"method": "GET", "path": self.path, "proxy": True,
                                     "headers": dict(self.headers.items()), "body_b64": ""})
        if not digest_ok(header, "GET", ARGS.proxy_user, ARGS.proxy_password, self.realm):
            challenge = f'Digest realm="{self.realm}", nonce="{secrets.token_hex(8)}", qop="auth"'
            self.send_response(407)
            self.send_header("Proxy-Authenticate", challenge)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        try:
            with urllib.request.urlopen(self.path, timeout=10) as upstream:
                body = upstream.read()
                status = upstream.status
        except urllib.error.HTTPError as error:
            body, status = error.read(), error.code
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def listen(handler, tls=None):
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--work", required=True, help="scratch folder")
    parser.add_argument("--root", required=True, help="stem of the issuing root: STEM.pem, STEM.key")
    parser.add_argument("--tls", action="append", default=[], help="NAME=CERT:KEY of an HTTPS listener")
    parser.add_argument("--files", default="", help="folder served under /files/")
    parser.add_argument("--engine", default="", help="openssl engine for the issuing key")
    parser.add_argument("--proxy-user", default="")
    parser.add_argument("--proxy-password", default="")
    parser.add_argument("--port-file", required=True)
    ARGS = parser.parse_args()
    ports = {"http": listen(Handler), "tls": {}}
    for spec in ARGS.tls:
        name, files = spec.split("=", 1)
        ports["tls"][name] = listen(Handler, tuple(files.split(":", 1)))
    if ARGS.proxy_user:
        ports["proxy"] = listen(ProxyHandler)
    # The service addresses a user copies into the program's settings.
    ports["services"] = {"json": "http://127.0.0.1:%d/ca/" % ports["http"],
                         "cmp": "http://127.0.0.1:%d/cmp/" % ports["http"]}
    print("JSON service: %s\nCMP service: %s" % (ports["services"]["json"], ports["services"]["cmp"]), flush=True)
    with open(ARGS.port_file + ".tmp", "w") as f:
        json.dump(ports, f)
    os.rename(ARGS.port_file + ".tmp", ARGS.port_file)
    try:
        sys.stdin.read()  # ends when the test closes the pipe or exits
    finally:
        STOP.set()


if __name__ == "__main__":
    main()
