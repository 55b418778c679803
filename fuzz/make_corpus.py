#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

Each seed is a small valid input (or a known hard case) of its parser; the
fuzzer grows the corpus from them. Run from any folder; it rewrites the
folders it owns."""
import base64
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def der(tag, body):
    n = len(body)
    if n < 0x80:
        head = bytes([n])
    else:
        size = n.to_bytes((n.bit_length() + 7) // 8, "big")
        head = bytes([0x80 | len(size)]) + size
    return bytes([tag]) + head + body


def oid(text):
    parts = [int(p) for p in text.split(".")]
    out = bytes([40 * parts[0] + parts[1]])
    for v in parts[2:]:
        chunk = [v & 0x7F]
        v >>= 7
        while v:
            chunk.append(0x80 | (v & 0x7F))
            v >>= 7
        out += bytes(reversed(chunk))
    return der(0x06, out)


def name(*entries):
    rdns = b""
    for type_oid, tag, value in entries:
        rdns += der(0x31, der(0x30, oid(type_oid) + der(tag, value.encode("utf-8"))))
    return der(0x30, rdns)


C, O, OU, CN = "2.5.4.6", "2.5.4.10", "2.5.4.11", "2.5.4.3"
PRINTABLE, UTF8 = 0x13, 0x0C

DSTU_LE = "1.2.804.2.1.1.1.1.3.1.1"
DSTU_M257 = DSTU_LE + ".2.6"
DSTU_NAMED = der(0x30, oid(DSTU_M257))
# A small made-up binary-field curve: the decoder reads the structure only.
DSTU_EXPLICIT = der(0x30, der(0x30, der(0x02, b"\x00\xa3")
                              + der(0x30, der(0x02, b"\x07") + der(0x02, b"\x06") + der(0x02, b"\x03")))
                    + der(0x02, b"\x01") + der(0x04, bytes(range(21)))
                    + der(0x02, bytes([0x04]) + bytes(20)) + der(0x04, bytes(range(1, 22))))


def flat_record(texts, used, object_class=2, fill=0):
    """A flat C object record: the texts at their offsets, the rest fill."""
    rec = bytearray([fill]) * 2409
    rec[0:16] = struct.pack("<IQi", 2409, used, object_class)
    for offset, text in texts:
        rec[offset:offset + len(text)] = text
    return bytes(rec)


# An answer's object: the certificate seed of the certificate target.
with open(os.path.join(HERE, "corpus", "core_x509", "ca"), "rb") as ca_file:
    CERT_B64 = base64.b64encode(ca_file.read())

# The crypto template (core/p12template): parameter sets, profiles naming
# them, and its file form, a PKCS#12 PFX whose secret bag holds the DER.
PARS_ARC = "1.3.6.1.4.1.32473.4.1.2"
PROFILE_ARC = "1.3.6.1.4.1.32473.2.1.12"
BAG_CRYPTO_TEMPLATE = "1.3.6.1.4.1.32473.9.4.3"


def template(with_certs=False):
    ec = der(0x30, oid("1.2.840.10045.2.1") + oid("1.2.840.10045.3.1.7"))
    pars = (der(0x30, oid(PARS_ARC + ".0") + ec + der(0x0C, "P-256 підпис".encode("utf-8")))
            + der(0x30, oid(PARS_ARC + ".1") + der(0x30, oid(DSTU_LE) + DSTU_NAMED)))
    attribute = der(0x30, oid("1.3.6.1.4.1.32473.9.5.1") + der(0x0C, b'{"pf": {"fields": [{"name": "CN"}]}}'))
    profiles = (der(0x30, oid(PROFILE_ARC + ".0") + der(0x0C, "Користувач".encode("utf-8")) + oid(PARS_ARC + ".0")
                    + der(0xA0, oid(PARS_ARC + ".1")) + der(0xA1, der(0x30, attribute)))
                + der(0x30, oid(PROFILE_ARC + ".1") + der(0x0C, b"staff")
                      + der(0xA1, der(0x30, oid(PARS_ARC + ".0") + oid(PARS_ARC + ".1")))))
    body = der(0x02, b"\x01") + der(0x30, pars) + der(0x30, profiles)
    if with_certs:
        with open(os.path.join(HERE, "corpus", "core_x509", "ca"), "rb") as cert:
            body += der(0xA0, der(0x30, cert.read()))
        body += der(0xA1, der(0x30, der(0x30, oid("2.5.18.2") + der(0x31, der(0x17, b"240101120000Z")))))
    return der(0x30, body)


def template_file(tmpl):
    data_oid = oid("1.2.840.113549.1.7.1")
    secret = der(0x30, oid(BAG_CRYPTO_TEMPLATE) + der(0xA0, der(0x04, tmpl)))
    bag = der(0x30, oid("1.2.840.113549.1.12.10.1.5") + der(0xA0, secret))
    safe = der(0x30, data_oid + der(0xA0, der(0x04, der(0x30, bag))))
    return der(0x30, der(0x02, b"\x03") + der(0x30, data_oid + der(0xA0, der(0x04, der(0x30, safe)))))


# One row of the object database: per column a type byte (0 integer of 8
# bytes, 1 small integer, 2 text, 3 blob, 4 null), then the value.
def db_int(v):
    return b"\x00" + (v & 0xFFFFFFFFFFFFFFFF).to_bytes(8, "big")


def db_text(t):
    return b"\x02" + bytes([len(t)]) + t


def db_blob(b):
    return b"\x03" + bytes([len(b)]) + b


def db_row(texts, fill=b"\x01\x00"):
    """RowID, ObjectClass, UsedFields, the field columns (the texts first), the object, Archived, StatusChanged."""
    out = db_int(7) + db_int(2) + db_int(0x8001)
    out += b"".join(texts) + fill * 60
    return out


# A token's attribute answers (fuzz/p11_token_attributes.cpp): per record
# the object and attribute, the results of the size query and of the value
# read, how each states its length (0 true, 1 one more, 2 one less, 3 none,
# 4 unavailable, 5 far too large, 6 double) and the value.
P11_TYPES = ["ID", "KEY_TYPE", "DERIVE", "SIGN", "EC_PARAMS", "EC_POINT", "MODULUS", "PUBLIC_EXPONENT", "CLASS",
             "LABEL", "VALUE"]
P11_RESULTS = ["OK", "BUFFER_TOO_SMALL", "ATTRIBUTE_TYPE_INVALID", "ATTRIBUTE_SENSITIVE", "GENERAL_ERROR"]


def p11_answer(public, attribute, value, size_result="OK", read_result="OK", size_mode=0, read_mode=0):
    head = (0x80 if public else 0) | P11_TYPES.index(attribute)
    results = P11_RESULTS.index(size_result) | (P11_RESULTS.index(read_result) << 4)
    return bytes([head, results, size_mode | (read_mode << 4), len(value)]) + value


def ck_ulong(v):
    return v.to_bytes(8, "little")


P256_POINT = bytes.fromhex("046B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296"
                           "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5")


def p11_key(key_type, public_answers, private_extra=b""):
    return (p11_answer(False, "ID", b"\x01\x02") + p11_answer(False, "KEY_TYPE", ck_ulong(key_type))
            + p11_answer(False, "DERIVE", b"\x00") + p11_answer(True, "ID", b"\x01\x02") + public_answers
            + private_extra)


SEEDS = {
    "core_json": {
        "object": b'{"a": 1, "b": "two", "c": [true, false, null], "d": {"e": -1.5e3}}',
        "array": b'[1, "x", {"k": "v"}, [], {}]',
        "escapes": b'{"s": "\\u0416\\n\\t\\"q\\"", "hex": "0x1F"}',
        "nested": b'{"a": {"b": {"c": {"d": [[[1]]]}}}}',
    },
    "core_xml": {
        "plain": b'<?xml version="1.0" encoding="UTF-8"?>\n<r a="1" b="x &amp; y"><c>text</c><d/></r>',
        "cp1251": '<?xml version="1.0" encoding="windows-1251"?>\n<r capt="Тест"><v>значення</v></r>'.encode("cp1251"),
        "mixed": b'<r><a>before<b/>after</a><e x="&#10;&#9;"/></r>',
        "cdata": b'<r><![CDATA[<raw>]]><!-- note --><?pi data?></r>',
        "names": '<r><имя атр="1"/><a.b-c_d x:y="2"/></r>'.encode("utf-8"),
    },
    "core_cfg": {
        "defines": b'<cfg><__defines><host>example</host></__defines><srv name="$host"/></cfg>',
        "subst": b'<cfg><t><a/><b x="1"/></t><u><__subst href="\\cfg\\t"/></u></cfg>',
        "inherits": b'<cfg><base a="1"><k/></base><child __inherits="\\cfg\\base" b="2"/></cfg>',
        "include": b'<cfg><__include href="missing.xcfg" onlyIfExists="yes"/><__include href="other.xcfg"/></cfg>',
        "info": b'<?xml version="1.0" encoding="UTF-8"?>\n<?xcfgFileInfo date="2024-01-01" description="d"?>\n<cfg hash="00"/>',
        "deep-copies": ("<r><d0/>" + "".join(
            '<d%d><c __inherits="\\r\\d%d"/></d%d>' % (i, i - 1, i) for i in range(1, 40)) + "</r>").encode(),
    },
    "core_container": {
        "record": struct.pack("<I", 5) + b"hello",
        "empty": struct.pack("<I", 0),
        "fixed-key": bytes([32]) + bytes(range(32)) + b"\x00\x00\x00",
        "short": struct.pack("<I", 100) + b"abc",
        "announces-max": bytes([0x00, 0x00, 0x00, 0x10]),
        "announces-largest": bytes([0x00, 0x00, 0x01, 0x00]) + b"ab",
        "negative": bytes([0xFF, 0xFF, 0xFF, 0xFF]),
    },
    "core_names": {
        "text-simple": b"\x01/C=UA/O=Org/CN=Name",
        "text-repeated": b"\x01/OU=A/OU=B/CN=x",
        "text-cyrillic": b"\x01/C=UA/CN=" + "Ганна".encode("utf-8"),
        "der-simple": b"\x00" + name((C, PRINTABLE, "UA"), (O, UTF8, "Org"), (CN, UTF8, "Name")),
        "der-repeated": b"\x00" + name((OU, UTF8, "A"), (OU, UTF8, "B")),
        "der-empty": b"\x00" + der(0x30, b""),
        "der-lax-length": b"\x00\x30\x81\x00",
    },
    "core_profiles": {
        "user": '<profiles><user capt="Користувач" id="7"><subject><C val="UA"/><O optional="yes"/><CN/></subject>'
                '<presetExts><basicConstraints crit="yes"><CA val="FALSE"/></basicConstraints>'
                '<keyUsage type="set" crit="yes" val="digitalSignature,nonRepudiation"/></presetExts>'
                '<editedExts><subjectAltName><DNS/><email/></subjectAltName></editedExts></user></profiles>'
                .encode("utf-8"),
        "id-zero": b'<profiles><p capt="x" id="0"><subject><CN/></subject><presetExts/><editedExts/></p></profiles>',
        "set-member-value": b'<profiles><p capt="x" id="1"><subject><CN/></subject>'
                            b'<presetExts><e type="set" val="a=="/></presetExts><editedExts/></p></profiles>',
        "flags": b'<profiles><p capt="x" id="3" lifeDays="365" flags="0x10"><subject><CN/></subject>'
                 b'<presetExts/><editedExts/><profileFlags pfMayBeForSign="no"/></p></profiles>',
        "set-member-short-name": b'<profiles><p capt="x" id="1"><subject><CN/></subject>'
                                 b'<presetExts><e type="set" val="a?="/></presetExts><editedExts/></p></profiles>',
        "flags-unnamed-bit": b'<profiles><p capt="x" id="3" lifeDays="\xd565" flags="0x50"><subject><CN/></subject>'
                             b'<presetExts/><editedExts/><profileFlags pfMayBeForSign=")o"/></p></profiles>',
    },
    "core_asn1": {
        "integer": b"\x00" + der(0x02, bytes([0x01, 0x00])),
        "integer-negative": b"\x00" + der(0x02, bytes([0xFF, 0x7F])),
        "octets": b"\x01" + der(0x04, b"abc"),
        "bits": b"\x02" + der(0x03, bytes([0x03, 0xA8])),
        "utc-time": b"\x03" + der(0x17, b"240101120000Z"),
        "generalized-time": b"\x03" + der(0x18, b"20500101120000Z"),
        "integer-text": b"\x04" + b"1234567890123456789012345",
        "octets-text": b"\x05" + b"0A1B2C",
        "bits-text": b"\x06" + b"101",
        "time-text": b"\x07" + b"20240101120000Z",
    },
    "core_keys": {
        "named-curve": b"\x00" + DSTU_NAMED,
        "named-curve-sbox": b"\x00" + der(0x30, oid(DSTU_M257) + der(0x04, bytes(range(64)))),
        "explicit-curve": b"\x01" + DSTU_EXPLICIT,
        "gost-params": b"\x02" + der(0x30, der(0x04, bytes(8)) + der(0x04, bytes(range(64)))),
        "gost-key": b"\x03" + der(0x30, der(0x04, bytes(range(32)))
                                  + der(0xA0, der(0x30, der(0x04, bytes(8)) + der(0x04, bytes(range(64)))))),
        "algorithm": b"\x04" + der(0x30, oid(DSTU_LE) + DSTU_NAMED),
        "algorithm-explicit": b"\x04" + der(0x30, oid(DSTU_LE) + der(0x30, DSTU_EXPLICIT)),
    },
    "ca_json_answer": {
        "issued": b'\x00{"result": {"code": 0, "message": "OK"}, "x509object": {"type": 2, "base64object": "'
                  + CERT_B64 + b'"}, "status": {"code": 2}}',
        "status": '\x00{"result": {"code": "0x0"}, "objInfo": {"status": {"value": 3, "description": "Діючий"}}}'
                  .encode("utf-8"),
        "restrictions": b'\x00{"enabled": true, "acceptStartConfirmed": "TRUE", "acceptSelfConfirmed": false,'
                        b' "acceptPretermChanged": 1}',
        "error": b'\x04{"result": {"code": -1073741823, "message": "Internal error"}}',
        "not-found": b'\x03<html>not found</html>',
        "short-base64": b'\x00{"result": {"code": "4294967295"}, "x509object": {"type": "x", "base64object": "AA=="}}',
    },
    "api_db_filter": {
        "filter": '\x00<filters><filter SubjectCommonName="Іван &quot;П&quot;" CertStatus="1107296256" RevokeReason="-1"'
                  ' Flags="0x80000005" ObjectPofileID="21" NotBeforeDateFrom="1600000000"'
                  ' RevokationDateTo="1700003600" RegistrationDateFrom="1700000000" UNZR="19800101-01234"/>'
                  '</filters>'.encode("utf-8"),
        "inherited": b'\x00<filters Locality="Kyiv" SerialNumber="0A1B"><filter SubjectKeyID="00FF" Title="t"/>'
                     b'<filter Locality="other" NotAfterDateTo="20240101120000"/></filters>',
        "rule": b'\x00<rule NBDays="3" IssuerPofileID="7" IssuerCertStatus="8448" lifeDays="365" TemplateID="2"'
                b' issueAs="1" RevokeCertToChangeDays="30" CertStatus="33554432"/>',
        "record": b"\x01" + flat_record([(16, "Іван Петренко".encode("utf-8")), (1402, b"dstu4145le"),
                                        (2247, b"19800101-01234")], 0x1 | 0x8000 | (1 << 40)),
        "record-unterminated": b"\x01" + flat_record([], 0xFFFFFFFFFFFFFFFF, 2, 0x41),
        "record-short": b"\x01" + struct.pack("<IQi", 2409, 1, 2) + b"Name",
        # Found by the fuzzer: bounds read as numbers the writer cannot write back.
        "bound-beyond-32-bits": b'\x00<ru NotAfterDateTo="2202401011200101"/>',
        "bound-impossible-time": b'\x00<f Locality="other" NotAfterDateTo="20240101119999"/>',
    },
    # A profile's parameter descriptor, a zero byte, a request parameter string.
    "api_reqparams": {
        "staff": ('{"pf_Staff": {"caption": "Сотрудник", "startKeysLifeDays": 30, "fields": ['
                  '{"name": "COMMON_NAME", "caption": "Полное имя"},'
                  '{"name": "STATE_OR_PROVINCE_NAME", "caption": "Область"},'
                  '{"name": "LOCALITY_NAME", "caption": "Город", "optional": true, "default": "Київ"},'
                  '{"name": "MAIL", "caption": "Эл. адрес", "optional": true}]}}'
                  '\0COMMON_NAME=Петренко;LOCALITY_NAME=Київ').encode("utf-8"),
        "region-missing": ('{"pf_Staff": {"fields": [{"name": "COMMON_NAME"},'
                           '{"name": "STATE_OR_PROVINCE_NAME"}, {"name": "LOCALITY_NAME", "optional": true}]}}'
                           '\0common_name=A\nLOCALITY_NAME=Львів\nSTATE_OR_PROVINCE_NAME=').encode("utf-8"),
        "default-like": ('{"pf_Default": {"caption": "По-умолчанию", "id": 0, "startKeysLifeDays": 14, "fields": ['
                         '{"name": "COUNTRY_NAME", "caption": "Страна", "default": "ua", "optional": false},'
                         '{"name": "SURNAME", "caption": "Фамилия", "optional": true},'
                         '{"name": "country_name", "caption": "Again"}]}}'
                         '\0COUNTRY_NAME=ua;;=Київ;SURNAME=').encode("utf-8"),
        "no-fields": '{"pf_Broken": {"caption": "Без полей"}}\0COMMON_NAME=x'.encode("utf-8"),
        "nameless-field": '{"pf_Broken2": {"fields": [{"caption": "Без имени"}]}}'.encode("utf-8"),
        "odd-names": ('{"p": {"fields": [{"name": "A=B"}, {"name": " SP "}, {"name": "\\u0000Z"},'
                      '{"name": "NL\\n"}, {"name": "long", "caption": "' + "Ж" * 80 + '", "default": "'
                      + "d" * 200 + '"}]}}\0A=B=C\nlong=').encode("utf-8"),
    },
    "core_p12template": {
        "file": b"\x00" + template_file(template()),
        "file-with-certs": b"\x00" + template_file(template(True)),
        "der": b"\x01" + template(),
        "der-with-certs": b"\x01" + template(True),
        "der-empty-lists": b"\x01" + der(0x30, der(0x02, b"\x00") + der(0x30, b"") + der(0x30, b"")),
    },
    "rtl_ini": {
        "sections": b"top=1\n[]\nempty = 2\n[Sec]\nkey = value=with=equals\nquoted = \"  spaced  \"\n;comment=no\n"
                    b"novalue=\n[sec2]\n",
        "bom": b"\xef\xbb\xbf[update]\nurl=https://example.org/x\r\n",
        "two-boms": b"\xef\xbb\xbf\xef\xbb\xbfa=1",
        "cyrillic": "[Розділ]\nКлюч=значення\n".encode("utf-8"),
        "repeated": b"[a]\nk=1\n[A]\nK=2\n[a]\nk=3\n",
        "odd-headers": b"[[x]\n[ y ]z=1\n[\n=v\n",
        # Found by the target: carriage returns kept in a line were read back as its end.
        "carriage-returns": b"url=x\r\r\n",
    },
    "core_descr_ext": {
        "text-utf8": b"\x00" + der(0x04, "Київ".encode("utf-8") * 3000),
        "text-cp1251": b"\x00" + der(0x04, "Київ".encode("cp1251")),
        "integer": b"\x01" + der(0x02, b"\x01\x00"),
        "integer-long": b"\x01" + der(0x02, b"\x01" + bytes(12)),
        "date": b"\x02" + der(0x17, b"240229120000Z"),
        "bytes": b"\x05" + der(0x04, bytes(range(40))),
        "key-usage": bytes([6 * 0]) + der(0x03, b"\x07\x80"),
        "basic-constraints": bytes([6 * 1]) + der(0x30, der(0x01, b"\xff") + der(0x02, b"\x00")),
        "ext-key-usage": bytes([6 * 2]) + der(0x30, oid("1.3.6.1.5.5.7.3.2") + oid("1.3.6.1.5.5.7.3.4")),
        "alt-name": bytes([6 * 3 + 5]) + der(0x30, der(0x81, b"a@example.org") + der(0x82, b"example.org")),
        "policies": bytes([6 * 4]) + der(0x30, der(0x30, oid("1.2.804.2.1.1.1.2.2"))),
    },
    "vyx509db_rows": {
        "texts": db_row([db_text("Іван Петренко".encode("utf-8")), db_text(b"Org"), db_text(b"Unit")]),
        "long-text": db_row([db_text(b"x" * 255), db_text("ї".encode("utf-8") * 100)]),
        "blobs-in-texts": db_row([db_blob(b"\x00\xff\x00"), db_blob(b"abc")]),
        "big-numbers": db_int(-1) + db_int(2**63) + db_int(-1) + db_int(2**40) * 70,
        "nulls": b"\x04" * 80,
    },
    "ca_http_transport": {
        "json": b"\x04HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 14\r\n\r\n"
                b"{\"result\": 0}\n",
        "over-cap": b"\x02HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n" + b"x" * 40,
        "chunked": b"\x03HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
        "short-body": b"\x04HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort",
        "error-post": b"\x84HTTP/1.1 500 Internal\r\nX-A: 1\r\nX-A: 2\r\n\r\n{\"result\": {\"code\": -1}}",
        "continue": b"\x84HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nLocation: /x\r\n\r\n",
        "bare-lf": b"\x05HTTP/1.0 200 OK\nContent-Type: text/plain\n\nbody",
        "no-status": b"\x04garbage\r\n\r\n",
    },
    "p11_token_attributes": {
        "ec-key": p11_key(3, p11_answer(True, "EC_PARAMS", oid("1.2.840.10045.3.1.7"))
                          + p11_answer(True, "EC_POINT", der(0x04, P256_POINT))),
        "rsa-key": p11_key(0, p11_answer(True, "MODULUS", b"\xc3" + bytes(range(1, 64)))
                           + p11_answer(True, "PUBLIC_EXPONENT", b"\x01\x00\x01")),
        "dstu-key": p11_key(0x80420131, p11_answer(True, "EC_PARAMS", DSTU_NAMED)
                            + p11_answer(True, "EC_POINT", der(0x04, bytes(range(1, 34))))),
        # The smallest answers that broke the rules: a read stating twice the
        # buffer's length as a success, and "unavailable" with an error.
        "read-states-double": p11_answer(False, "ID", b"\x01\x02\x03\x04", read_mode=6),
        "read-unavailable": p11_answer(False, "ID", b"\x01\x02", read_result="ATTRIBUTE_SENSITIVE", read_mode=4),
        "size-far-too-large": p11_answer(False, "ID", b"\x01", size_mode=5),
        "size-unavailable-ok": p11_answer(False, "ID", b"\x01", size_mode=4),
        "key-type-short": p11_answer(False, "ID", b"\x01") + p11_answer(False, "KEY_TYPE", b"\x03", read_mode=6),
    },
    "rtl_text_readers": {
        "hex": b"\x0e0A1B:2C-3d ff",
        "base64": b"\x0eaGVsbG8gd29ybGQ=",
        "decimal": b"\x08-9223372036854775808",
        "radix36": b"\x22zz9",
        "hex-prefix": b"\x0e0x7FFFFFFFFFFFFFFF",
        "binary": b"\x00101101",
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for seed, data in seeds.items():
            with open(os.path.join(folder, seed), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
