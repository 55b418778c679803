#!/usr/bin/env bash
# Writes the seed corpora of the certificate, certificate-list, PKCS#7 and
# OCSP/TSP targets: small messages made by the openssl command (EC P-256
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

seeds() { rm -rf "${here:?}/corpus/$1" && mkdir -p "$here/corpus/$1"; }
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
