#!/usr/bin/env bash
# Writes the seed corpora of the signed-XML targets, signed by the XML
# signer itself: the seed maker vy_fuzz_sign_xml of a build's bin/ (a test
# build or the fuzz build), with the tests' fixed DSTU 4145 update signer.
#   core_xmlsign: documents with the signer's certificate beside SignedInfo
#     (where the target finds it), one without it and one with a changed
#     signature;
#   config_update_registry: registries as downloaded (first byte 0), one
#     changed after signing, and unsigned registries that the target signs
#     itself (first byte 1).
# Rewrites the folders it owns.
#   fuzz/make_signed_corpus.sh build/bin
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$(cd "$1" && pwd)/vy_fuzz_sign_xml
# The fuzz build's seed maker runs under the address sanitizer: its exit
# does not free everything.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
signer=$here/../tests/ctxviewer/config/update_signer/test_update_signer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The documents: written by Python, so that the Windows-1251 bytes are exact.
python3 - <<'EOF'
docs = {
    "small.xml": '<?xml version="1.0" encoding="UTF-8"?>\n'
                 '<doc><a x="1">text &amp; more</a><b/><c><d>deep</d></c></doc>\n'.encode(),
    "registry.xml": ('<?xml version="1.0" encoding="windows-1251"?>\n'
                     '<Registry zeta="1" alpha="a&quot;b"><File name="VyX509.dll" hash="00FF">'
                     'Оновлення модуля</File><File name="conf.xcfg" dest="$APPLDATA$"/></Registry>\n').encode("cp1251"),
    "update-edge.xml": '''<?xml version="1.0" encoding="UTF-8"?>
<autoupdate href="http://updates.example/base">
  <files>
    <plain dest="$APPLDATA$/bin" mode="Copy" revision="VERSION" description="Модуль" exit="1">
      <a.bin hesh="00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF" revision="01020304"/>
      <b.bin hesh="00FF" revision="5F000000" description="Своя" version="1.2"/>
      <skipped.bin revision="1"/>
    </plain>
    <excl mode="run" exclusive="true" href="http://files.example/x">
      <x1.bin revision="2"/>
      <x2.bin revision="3"/>
    </excl>
    <modules type="xml" mode="notify" revision="dates">
      <m.xml revision="A"/>
    </modules>
    <odd mode="other">
      <o.bin/>
    </odd>
  </files>
  <applications>
    <UpdTest files=" a.bin ,b.bin,x1.bin, x2.bin ,m.xml,o.bin"/>
    <Other files="skipped.bin"/>
  </applications>
</autoupdate>
'''.encode(),
    "update-minimal.xml": ('<?xml version="1.0" encoding="windows-1251"?>\n'
                           '<autoupdate><files><g mode="copy" dest="$APPLDATA$"><conf.xcfg revision="10" '
                           'description="Налаштування"/></g></files>'
                           '<applications><UpdTest files="conf.xcfg"/></applications></autoupdate>\n').encode("cp1251"),
    "update-no-applications.xml": b'<autoupdate><files><g><f.bin/></g></files></autoupdate>\n',
}
for name, data in docs.items():
    open(name, "wb").write(data)
EOF

for doc in small registry update-edge update-minimal; do
  "$tool" "$signer.key" "$signer.der" "$doc.xml" "$doc.sxml"
done

python3 - "$here/corpus" "$signer.der" <<'EOF'
import base64, os, shutil, sys
corpus, signer_der = sys.argv[1], sys.argv[2]

def with_certificate(signed, der):
    """The signer's certificate as an element before SignedObject."""
    line = b"  <X509Certificate>" + base64.b64encode(der) + b"</X509Certificate>\n"
    at = signed.index(b"  <SignedObject>")
    return signed[:at] + line + signed[at:]

def tampered(signed):
    """One character of the signature value changed."""
    at = signed.index(b"<SignatureValue>") + len(b"<SignatureValue>")
    while signed[at:at + 1].isspace():
        at += 1
    at += 10
    out = bytearray(signed)
    out[at] = ord("A") if out[at] != ord("A") else ord("B")
    return bytes(out)

def read(name):
    return open(name, "rb").read()

def changed(data, old, new):
    assert old in data, old
    return data.replace(old, new)

der = read(signer_der)
seeds = {
    "core_xmlsign": {
        "signed-small": with_certificate(read("small.sxml"), der),
        "signed-registry": with_certificate(read("registry.sxml"), der),
        "signed-without-certificate": read("small.sxml"),
        "tampered-signature": tampered(with_certificate(read("registry.sxml"), der)),
    },
    "config_update_registry": {
        "signed-edge": b"\x00" + read("update-edge.sxml"),
        "signed-minimal": b"\x00" + read("update-minimal.sxml"),
        "tampered-revision": b"\x00" + changed(read("update-edge.sxml"), b'"01020304"', b'"01020305"'),
        "not-a-registry": b"\x00" + read("small.sxml"),
        "plain-edge": b"\x01" + read("update-edge.xml"),
        "plain-minimal": b"\x01" + read("update-minimal.xml"),
        "plain-no-applications": b"\x01" + read("update-no-applications.xml"),
    },
}
for target, files in seeds.items():
    folder = os.path.join(corpus, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in files.items():
        open(os.path.join(folder, name), "wb").write(data)
EOF
