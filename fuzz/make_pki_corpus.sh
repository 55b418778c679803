#!/usr/bin/env bash
# Writes the seed corpora of the certificate, certificate-list, PKCS#7,
# OCSP/TSP, CRL, request and NSKZ targets: small messages made by the openssl command (EC P-256
# keys keep them short). Rewrites the folders it owns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2> /dev/null; }
key ca.key; key user.key; key tsa.key

cat > ext.cnf <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE, pathlen:1
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[user]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyAgreement
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = email:user@example.org, DNS:<script>.example.org
crlDistributionPoints = URI:http://ca.example.org/ca.crl, URI:ldap://ldap.example.org/CN=CA?certificateRevocationList
certificatePolicies = 1.2.804.2.1.1.1.2.2
[tsa]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
[tsa_config]
default_tsa = tsa_section
[tsa_section]
serial = tsa.serial
signer_cert = tsa.pem
signer_key = tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
openssl req -new -key ca.key -subj "/CN=Test CA/O=Тест/C=UA" -out ca.csr
openssl x509 -req -in ca.csr -signkey ca.key -days 3650 -extfile ext.cnf -extensions ca -out ca.pem 2> /dev/null
openssl req -new -key user.key -subj "/CN=User <b>/OU=A/OU=B/serialNumber=1234" -out user.csr
openssl x509 -req -in user.csr -CA ca.pem -CAkey ca.key -set_serial 0x0102 -days 365 -extfile ext.cnf -extensions user -out user.pem 2> /dev/null
openssl req -new -key tsa.key -subj "/CN=TSA" -out tsa.csr
openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 7 -days 365 -extfile ext.cnf -extensions tsa -out tsa.pem 2> /dev/null

# Seeds are written over by name; inputs committed by hand (regressions a
# fuzzer found) stay in the folder.
seeds() { mkdir -p "$here/corpus/$1"; }
der() { openssl x509 -in "$1" -outform DER; }
prefixed() { printf "\\x$(printf %02x "$1")"; cat "$2"; }

seeds core_x509
der ca.pem > "$here/corpus/core_x509/ca"
der user.pem > "$here/corpus/core_x509/user-extensions"

seeds core_x509_list
openssl crl2pkcs7 -nocrl -certfile user.pem -certfile ca.pem -outform DER -out bundle.p7b
prefixed 0 bundle.p7b > "$here/corpus/core_x509_list/pkcs7-bundle"
cat user.pem ca.pem user.pem > bundle.pem
prefixed 1 bundle.pem > "$here/corpus/core_x509_list/pem-with-duplicate"

seeds core_pkcs7
echo "signed content" > content.txt
openssl smime -sign -binary -in content.txt -signer user.pem -inkey user.key -certfile ca.pem -nodetach -outform DER -out "$here/corpus/core_pkcs7/signed"
# PKCS#7 envelopes take key-transport recipients only: an RSA one.
openssl req -new -x509 -newkey rsa:1024 -nodes -keyout rsa.key -subj "/CN=Recipient" -days 365 -out rsa.pem 2> /dev/null
openssl smime -encrypt -binary -aes128 -in content.txt -outform DER -out "$here/corpus/core_pkcs7/enveloped" rsa.pem
cp bundle.p7b "$here/corpus/core_pkcs7/certs-only"

seeds core_ocsp_tsp
openssl ocsp -issuer ca.pem -cert user.pem -reqout ocsp.req -no_nonce 2> /dev/null || openssl ocsp -issuer ca.pem -cert user.pem -reqout ocsp.req 2> /dev/null
prefixed 0 ocsp.req > "$here/corpus/core_ocsp_tsp/ocsp-request"
printf 'R\t300101000000Z\t240101000000Z,keyCompromise\t0102\tunknown\t/CN=User\n' > index.txt
openssl ocsp -index index.txt -rsigner ca.pem -rkey ca.key -CA ca.pem -reqin ocsp.req -respout ocsp.resp -ndays 1 2> /dev/null
prefixed 1 ocsp.resp > "$here/corpus/core_ocsp_tsp/ocsp-response-revoked"
openssl ts -query -data content.txt -sha256 -cert -out ts.req 2> /dev/null
prefixed 2 ts.req > "$here/corpus/core_ocsp_tsp/tsp-request"
echo 01 > tsa.serial
openssl ts -reply -config ext.cnf -section tsa_section -queryfile ts.req -out ts.resp 2> /dev/null
prefixed 3 ts.resp > "$here/corpus/core_ocsp_tsp/tsp-response"

# CRLs by `openssl ca -gencrl` from an index of revoked certificates: reasons,
# an invalidity date, a hold instruction, a long serial; a delta CRL
# (deltaCRLIndicator written as raw DER: the config has no name for it) that
# takes the hold back, and a CRL without entries.
cat > ca.cnf <<'CNF'
[ca]
default_ca = own
[own]
database = crl-index.txt
crlnumber = crlnumber
certificate = ca.pem
private_key = ca.key
default_md = sha256
default_crl_days = 30
crl_extensions = crl_ext
unique_subject = no
[crl_ext]
authorityKeyIdentifier = keyid:always
[delta_ext]
authorityKeyIdentifier = keyid:always
2.5.29.27 = critical, DER:020203E8
CNF
crl() { echo "$1" > crlnumber; openssl ca -config ca.cnf -gencrl -crlexts "$2" -out "$3" 2> /dev/null; }
: > crl-index.txt
crl 03E7 crl_ext empty.pem
{
  printf 'R\t300101000000Z\t240101000000Z,keyCompromise,20231231120000Z\t0102\tunknown\t/CN=User\n'
  printf 'R\t300101000000Z\t240102000000Z,certificateHold,holdInstructionReject\t07\tunknown\t/CN=TSA\n'
  printf 'R\t300101000000Z\t240104000000Z\t0A0B0C0D0E0F101112131415161718191A1B1C1D\tunknown\t/CN=Long serial\n'
  printf 'R\t300101000000Z\t240105000000Z,superseded\t01\tunknown\t/CN=Old\n'
} > crl-index.txt
crl 03E8 crl_ext full.pem
{
  printf 'R\t300101000000Z\t240103000000Z,removeFromCRL\t07\tunknown\t/CN=TSA\n'
  printf 'R\t300101000000Z\t240106000000Z,cessationOfOperation\t02\tunknown\t/CN=Closed\n'
} > crl-index.txt
crl 03E9 delta_ext delta.pem
seeds core_crl
for name in full delta empty; do
  openssl crl -in $name.pem -outform DER -out $name.der
  prefixed 0 $name.der > "$here/corpus/core_crl/$name-der"
done
prefixed 1 full.pem > "$here/corpus/core_crl/full-pem"

# Requests: PKCS#10 (EC with attributes and requested extensions, RSA in
# PEM), the request container around each request form, a signed request
# and a revocation request in NSKZ envelopes signed by the user's key
# (`openssl dgst` over the content bytes). One certificate an envelope: each
# one more is decoded several times an input.
cat > req.cnf <<'CNF'
[req]
prompt = no
distinguished_name = dn
attributes = attrs
req_extensions = exts
[dn]
CN = Applicant <i>
serialNumber = 1234
[attrs]
challengePassword = secret-pass
unstructuredName = Unit
[exts]
subjectAltName = email:applicant@example.org
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
subjectKeyIdentifier = hash
CNF
openssl req -new -key user.key -config req.cnf -outform DER -out applicant.p10
openssl req -new -key rsa.key -subj "/CN=RSA applicant/O=Тест" -out rsa.csr
envelope() { python3 "$here/nskz_envelope.py" "$@"; }
ski() { openssl x509 -in "$1" -noout -ext subjectKeyIdentifier | tail -1 | tr -d ' :'; }
openssl x509 -in user.pem -outform DER -out user.der
openssl x509 -in ca.pem -outform DER -out ca.der
openssl dgst -sha256 -sign user.key -out applicant.sig applicant.p10
envelope applicant.p10 --cert user.der --signer "$(ski user.pem):applicant.sig" > signed-req.der
# One CRL entry: serial 0102, revoked 2024-01-01, keyCompromise, invalid since 2023-12-31.
PYTHONPATH="$here" python3 -c '
import sys
from make_corpus import der, oid
reason = der(0x30, oid("2.5.29.21") + der(0x04, der(0x0A, b"\x01")))
invalid = der(0x30, oid("2.5.29.24") + der(0x04, der(0x18, b"20231231120000Z")))
entry = der(0x30, der(0x02, b"\x01\x02") + der(0x17, b"240101000000Z") + der(0x30, reason + invalid))
sys.stdout.buffer.write(entry)' > entry.der
openssl dgst -sha256 -sign user.key -out entry.sig entry.der
envelope entry.der --cert user.der --signer "$(ski user.pem):entry.sig" > rev-req.der
container() {
  PYTHONPATH="$here" python3 -c '
import sys
from make_corpus import der
body = open(sys.argv[2], "rb").read()
sys.stdout.buffer.write(der(0x30, der(0x02, b"\x00") + der(0x18, b"20240101120000Z")
                            + der(0xA0 | int(sys.argv[1]), der(0x04, body))))' "$1" "$2"
}
seeds core_request
prefixed 0 applicant.p10 > "$here/corpus/core_request/p10-attributes"
prefixed 1 rsa.csr > "$here/corpus/core_request/p10-rsa-pem"
container 0 applicant.p10 > ctx-p10.der
prefixed 2 ctx-p10.der > "$here/corpus/core_request/container-p10"
container 1 signed-req.der > ctx-p7.der
prefixed 2 ctx-p7.der > "$here/corpus/core_request/container-signed"
prefixed 2 applicant.p10 > "$here/corpus/core_request/container-bare-p10"
prefixed 3 signed-req.der > "$here/corpus/core_request/signed-request"
prefixed 4 rev-req.der > "$here/corpus/core_request/revocation-request"

# NSKZ envelopes: the signed request in DER and PEM, an envelope whose tag
# holds reject parameters (code C0900019, value 2, a text) and a typed
# message ("MXyV", type 1) carrying the CA certificate.
seeds core_nskz
prefixed 0 signed-req.der > "$here/corpus/core_nskz/signed-request"
envelope applicant.p10 --cert user.der --signer "$(ski user.pem):applicant.sig" --pem > signed-req.pem
prefixed 1 signed-req.pem > "$here/corpus/core_nskz/signed-request-pem"
envelope applicant.p10 --cert user.der --signer "$(ski user.pem):applicant.sig" \
  --tag "190090C00200$(printf 'Rejected: <b>name</b>' | od -An -tx1 | tr -d ' \n')" > rejected.der
prefixed 0 rejected.der > "$here/corpus/core_nskz/rejected"
openssl dgst -sha256 -sign user.key -out ca-cert.sig ca.der
envelope ca.der --cert user.der --signer "$(ski user.pem):ca-cert.sig" --tag 4D58795601000000 > message.der
prefixed 2 message.der > "$here/corpus/core_nskz/typed-message"

# Key containers under the targets' fixed password "fuzz": as `openssl
# pkcs12 -export` writes them by default (PBES2, SHA-256 MAC), with plain
# bags and safes, without a MAC, with a SHA-1 MAC, and with the CA
# certificate alone. One iteration for keys, safes and MAC: at the default
# count each input costs milliseconds of key derivation, and the inputs the
# fuzzer derives from a seed keep the seed's count.
seeds core_pkcs12
p12() { openssl pkcs12 -export -iter 1 -passout pass:fuzz -out "$here/corpus/core_pkcs12/$1" "${@:2}"; }
p12 default -in user.pem -inkey user.key -certfile ca.pem
p12 plain -in user.pem -inkey user.key -keypbe NONE -certpbe NONE
p12 no-mac -in user.pem -inkey user.key -nomac
p12 sha1-mac -in user.pem -inkey user.key -macalg sha1 -name "User <key>"
p12 certificate-only -in ca.pem -nokeys

# Answers of the CA's CMP service: a data object whose content is the
# 8-byte header (kind, status) followed by a certificates-only PKCS#7, the
# header alone with a status, and the same content inside signed data.
seeds ca_cmp_envelope
printf '\x0d\x00\x00\x00\x00\x00\x00\x00' > found.bin
cat bundle.p7b >> found.bin
openssl cms -data_create -binary -in found.bin -outform DER -out "$here/corpus/ca_cmp_envelope/found"
printf '\x0d\x00\x00\x00\x09\x00\x00\x00' > not-found.bin
openssl cms -data_create -binary -in not-found.bin -outform DER -out "$here/corpus/ca_cmp_envelope/not-found"
openssl cms -sign -nodetach -binary -in found.bin -signer ca.pem -inkey ca.key -outform DER -out "$here/corpus/ca_cmp_envelope/signed"
