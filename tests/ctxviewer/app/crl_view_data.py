#!/usr/bin/env python3
"""CRLs for the CRL contents view tests and what `openssl crl -text` says of them.

Usage: crl_view_data.py <folder>

Makes, once, in <folder> (built under a temporary name and renamed, so that
test processes running side by side never read half of it):
  ca.pem, ca.key      an EC P-256 CA made by `openssl req -x509`
  reasons.pem         `openssl ca -gencrl` over a prepared CA database: every
                      reason openssl ca writes, holds, invalidity dates (some
                      after 2050, written as GeneralizedTime), no reason
  big.pem             the same with 100000 entries
  empty.pem           `openssl ca -gencrl` over an empty database
  mixed.pem           made with Python's cryptography: revocation dates before
                      and after 2050 (UTCTime and GeneralizedTime) and entries
                      out of serial order (only when cryptography is there)
and for each CRL <name>.oracle: its entries as `openssl crl -text` prints
them, the orders of the entries for each sort key in both directions, and
filter cases with the entries each one admits (see write_oracle).
"""

import calendar
import datetime
import fcntl
import fnmatch
import os
import random
import re
import shutil
import subprocess
import sys

BIG_COUNT = 100000

# `openssl ca` database reason words (with their argument kinds) and the
# reason code each gives.
REASON_WORDS = [
    ("", None),
    ("unspecified", 0),
    ("keyCompromise", 1),
    ("CACompromise", 2),
    ("affiliationChanged", 3),
    ("superseded", 4),
    ("cessationOfOperation", 5),
    ("certificateHold", 6),
    ("removeFromCRL", 8),
    ("holdInstruction", 6),
    ("keyTime", 1),
    ("CAkeyTime", 2),
]

# The reason texts openssl prints, by code.
REASON_TEXTS = {
    "Unspecified": 0,
    "Key Compromise": 1,
    "CA Compromise": 2,
    "Affiliation Changed": 3,
    "Superseded": 4,
    "Cessation Of Operation": 5,
    "Certificate Hold": 6,
    "Remove From CRL": 8,
    "Privilege Withdrawn": 9,
    "AA Compromise": 10,
}

# Sort keys of the view: the column tags.
KEY_SERIAL = 0x400
KEY_REVOKED = 0x10000
KEY_REASON = 0x80000
KEY_INVALIDITY = 0x20000
KEY_INDEX = 0x4000000


def run(args, **kw):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw).stdout


def utc_text(t):
    """YYMMDDHHMMSSZ (UTCTime, 1950-2049)."""
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%y%m%d%H%M%SZ")


def gen_text(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y%m%d%H%M%SZ")


def epoch(year, month=1, day=1):
    return calendar.timegm((year, month, day, 0, 0, 0))


def database_lines(rng, count, serial_bytes):
    """Lines of an `openssl ca` database with `count` revoked entries."""
    lines = []
    serials = set()
    low, high = epoch(1951), epoch(2049, 12, 30)
    # A few days hold several revocations, so that dates repeat.
    busy_days = [rng.randrange(low, high) // 86400 * 86400 for _ in range(8)]
    while len(lines) < count:
        serial = rng.getrandbits(8 * serial_bytes) | 1
        if serial in serials:
            continue
        serials.add(serial)
        if rng.random() < 0.2:
            rev = rng.choice(busy_days) + rng.randrange(0, 86400)
        else:
            rev = rng.randrange(low, high)
        word, _ = rng.choice(REASON_WORDS)
        field = utc_text(rev)
        if word == "holdInstruction":
            field += ",holdInstruction," + rng.choice(["holdInstructionReject", "holdInstructionCallIssuer"])
        elif word in ("keyTime", "CAkeyTime"):
            # Invalidity dates from 1960 to 2090: GeneralizedTime throughout.
            field += "," + word + "," + gen_text(rng.randrange(epoch(1960), epoch(2090)))
        elif word:
            field += "," + word
        hexs = "%X" % serial
        if len(hexs) % 2:
            hexs = "0" + hexs
        lines.append("R\t491231235959Z\t%s\t%s\tunknown\t/CN=entry %s\n" % (field, hexs, hexs))
    return lines


def gencrl(folder, name, lines):
    db = os.path.join(folder, name + ".db")
    with open(db, "w") as f:
        f.writelines(lines)
    conf = os.path.join(folder, name + ".conf")
    with open(conf, "w") as f:
        f.write("[ca]\ndefault_ca = CA_default\n[CA_default]\ndatabase = %s\ncrlnumber = %s\n"
                "default_md = sha256\nunique_subject = no\n[crlext]\nauthorityKeyIdentifier=keyid:always\n"
                % (db, os.path.join(folder, "crlnumber")))
    run(["openssl", "ca", "-batch", "-gencrl", "-config", conf, "-cert", os.path.join(folder, "ca.pem"),
         "-keyfile", os.path.join(folder, "ca.key"), "-crlexts", "crlext", "-crlhours", "24",
         "-out", os.path.join(folder, name + ".pem")])


def make_mixed(folder, rng):
    """A CRL by Python's cryptography; False when it is not installed."""
    try:
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.x509.oid import NameOID
    except ImportError:
        return False
    with open(os.path.join(folder, "ca.key"), "rb") as f:
        key = serialization.load_pem_private_key(f.read(), password=None)
    utc = datetime.timezone.utc
    now = datetime.datetime.now(utc).replace(microsecond=0)
    builder = (x509.CertificateRevocationListBuilder()
               .issuer_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "CRL view test CA")]))
               .last_update(now).next_update(now + datetime.timedelta(days=1))
               .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(key.public_key()), critical=False)
               .add_extension(x509.CRLNumber(7), critical=False))
    reasons = [None, x509.ReasonFlags.unspecified, x509.ReasonFlags.key_compromise,
               x509.ReasonFlags.certificate_hold, x509.ReasonFlags.remove_from_crl,
               x509.ReasonFlags.superseded, x509.ReasonFlags.privilege_withdrawn]
    # Dates on both sides of 2050, and the pairs that sort wrongly as encoded
    # texts: "491231..." (2049) after "20500101..." (2050) and so on.
    dates = [datetime.datetime(2049, 12, 31, 23, 59, 59, tzinfo=utc), datetime.datetime(2050, 1, 1, tzinfo=utc),
             datetime.datetime(1999, 6, 1, tzinfo=utc), datetime.datetime(2120, 3, 4, 5, 6, 7, tzinfo=utc),
             datetime.datetime(1950, 1, 1, tzinfo=utc), datetime.datetime(2060, 7, 8, tzinfo=utc)]
    for i in range(40):
        date = dates[i] if i < len(dates) else datetime.datetime.fromtimestamp(
            rng.randrange(epoch(1950), epoch(2150)), utc)
        entry = x509.RevokedCertificateBuilder().serial_number(rng.getrandbits(rng.choice([16, 64, 159])) + 1)
        entry = entry.revocation_date(date)
        reason = reasons[i % len(reasons)]
        if reason is not None:
            entry = entry.add_extension(x509.CRLReason(reason), critical=False)
        if i % 3 == 0:
            inv = datetime.datetime.fromtimestamp(rng.randrange(epoch(1950), epoch(2150)), utc)
            entry = entry.add_extension(x509.InvalidityDate(inv.replace(tzinfo=None)), critical=False)
        builder = builder.add_revoked_certificate(entry.build())
    crl = builder.sign(private_key=key, algorithm=hashes.SHA256())
    with open(os.path.join(folder, "mixed.pem"), "wb") as f:
        f.write(crl.public_bytes(serialization.Encoding.PEM))
    return True


DATE_RE = re.compile(r"^(\w{3})\s+(\d+) (\d\d):(\d\d):(\d\d) (\d{4}) GMT$")
MONTHS = {m: i + 1 for i, m in enumerate("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split())}


def parse_date(text):
    m = DATE_RE.match(text.strip())
    if not m:
        raise ValueError("unreadable date: %r" % text)
    return calendar.timegm((int(m.group(6)), MONTHS[m.group(1)], int(m.group(2)), int(m.group(3)),
                            int(m.group(4)), int(m.group(5))))


def parse_crl_text(text):
    """The revoked entries of `openssl crl -text`: [serial hex, revoked, reason, invalidity]."""
    entries = []
    lines = text.splitlines()
    i = 0
    while i < len(lines) and lines[i].strip() != "Revoked Certificates:":
        i += 1
    pending = None
    while i < len(lines):
        line = lines[i].strip()
        if line.startswith("Serial Number:"):
            entries.append([line.split(":", 1)[1].strip(), 0, 0, 0])
        elif line.startswith("Revocation Date:"):
            entries[-1][1] = parse_date(line.split(":", 1)[1])
        elif line.startswith("X509v3 CRL Reason Code:"):
            pending = "reason"
        elif line.startswith("Invalidity Date:"):
            pending = "invalidity"
        elif line.startswith("Signature Algorithm:"):
            break
        elif pending == "reason":
            entries[-1][2] = REASON_TEXTS[line]
            pending = None
        elif pending == "invalidity":
            entries[-1][3] = parse_date(line)
            pending = None
        i += 1
    return entries


def orders(entries):
    n = len(entries)
    keys = {
        KEY_SERIAL: lambda i: (int(entries[i][0], 16), entries[i][1]),
        KEY_REVOKED: lambda i: entries[i][1],
        KEY_REASON: lambda i: entries[i][2],
        KEY_INVALIDITY: lambda i: entries[i][3],
        KEY_INDEX: lambda i: i,
    }
    out = []
    for tag, key in keys.items():
        # Python's sort is stable in both directions: equal keys keep CRL order.
        out.append((tag, "asc", sorted(range(n), key=key)))
        out.append((tag, "desc", sorted(range(n), key=key, reverse=True)))
    return out


def day_text(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y%m%d")


def filter_cases(entries, rng):
    """(serial mask, reason, from day, to day) with None for an unused condition."""
    if not entries:
        return [("*", None, None, None)]
    some = [rng.choice(entries) for _ in range(4)]
    days = sorted(e[1] // 86400 * 86400 for e in some[:2])
    cases = [
        (some[0][0][:2] + "*", None, None, None),
        ("*" + some[1][0][-1:] + "?", None, None, None),
        (some[2][0].lower(), None, None, None),
        (some[0][0][:1] + "*;" + some[3][0][:1] + "*", None, None, None),
        ("ZZ", None, None, None),
        (None, 6, None, None),
        (None, 1, None, None),
        (None, 0, None, None),
        (None, 8, None, None),
        (None, None, day_text(days[0]), None),
        (None, None, None, day_text(days[1])),
        (None, None, day_text(days[0]), day_text(days[1])),
        # One day alone: every revocation of that day, midnight to 23:59:59.
        (None, None, day_text(some[3][1]), day_text(some[3][1])),
        # All three at once, admitting some[0] at least.
        (some[0][0][:2] + "*", some[0][2], day_text(some[0][1]), None),
    ]
    return cases


def day_start(text):
    return calendar.timegm(datetime.datetime.strptime(text, "%Y%m%d").timetuple())


def admitted(entries, case):
    """Positions of the entries the case admits: the serial mask matches the
    whole serial text ('*', '?', alternatives after ';', any case), the reason
    is equal, and the revocation lies from the first day's start to the last
    day's end."""
    mask, reason, first, last = case
    masks = [m.upper() for m in mask.split(";")] if mask is not None else None
    low = day_start(first) if first is not None else None
    high = day_start(last) + 86399 if last is not None else None
    out = []
    for i, e in enumerate(entries):
        if masks is not None and not any(fnmatch.fnmatchcase(e[0].upper(), m) for m in masks):
            continue
        if reason is not None and e[2] != reason:
            continue
        if (low is not None and e[1] < low) or (high is not None and e[1] > high):
            continue
        out.append(i)
    return out


def write_oracle(folder, name, rng):
    """<name>.oracle, one item a line:
    count N
    entry <position> <serial hex> <revoked> <reason> <invalidity>   (times: seconds from 1970, UTC; 0: none)
    order <key hex> <asc|desc> <position> ...
    filter <serial mask|-> <reason|-> <from YYYYMMDD|-> <to YYYYMMDD|-> : <position> ...
    """
    text = run(["openssl", "crl", "-noout", "-text", "-in", os.path.join(folder, name + ".pem")]).decode()
    entries = parse_crl_text(text)
    out = ["count %d\n" % len(entries)]
    for i, e in enumerate(entries):
        out.append("entry %d %s %d %d %d\n" % (i, e[0], e[1], e[2], e[3]))
    for tag, direction, order in orders(entries):
        out.append("order %X %s %s\n" % (tag, direction, " ".join(map(str, order))))
    for case in filter_cases(entries, rng):
        fields = ["-" if v is None else str(v) for v in case]
        out.append("filter %s : %s\n" % (" ".join(fields), " ".join(map(str, admitted(entries, case)))))
    with open(os.path.join(folder, name + ".oracle"), "w") as f:
        f.writelines(out)


def make(folder):
    rng = random.Random(20261215)
    run(["openssl", "req", "-x509", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
         "-keyout", os.path.join(folder, "ca.key"), "-subj", "/CN=CRL view test CA", "-days", "30",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out", os.path.join(folder, "ca.pem")])
    with open(os.path.join(folder, "crlnumber"), "w") as f:
        f.write("01\n")
    names = ["reasons", "big", "empty"]
    gencrl(folder, "reasons", database_lines(rng, 60, 8))
    gencrl(folder, "big", database_lines(rng, BIG_COUNT, 12))
    gencrl(folder, "empty", [])
    if make_mixed(folder, rng):
        names.append("mixed")
    for name in names:
        write_oracle(folder, name, rng)


def main():
    folder = os.path.abspath(sys.argv[1])
    if os.path.exists(os.path.join(folder, "reasons.oracle")):
        return 0
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    # Processes started together wait for the first one instead of making it too.
    lock = open(folder + ".lock", "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    if os.path.exists(os.path.join(folder, "reasons.oracle")):
        return 0
    work = "%s.tmp.%d" % (folder, os.getpid())
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    try:
        make(work)
        os.rename(work, folder)
    except OSError:
        # Another process made the folder first.
        if not os.path.exists(os.path.join(folder, "reasons.oracle")):
            raise
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
