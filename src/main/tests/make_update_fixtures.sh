#!/usr/bin/env bash
# Makes the update tests' keys and certificates in the given folder: two minisign key pairs (the
# releases' and another), a test certificate authority with a server certificate for localhost and
# 127.0.0.1, and for the refusals a server certificate from an authority nobody trusts and one for
# another host name.
#
# usage: make_update_fixtures.sh FOLDER
set -euo pipefail
mkdir -p "$1"
cd "$1"

for key in release other; do
  minisign -G -W -f -p "$key.pub" -s "$key.key" >/dev/null
  base64 -w0 "$key.pub" >"$key.pub.base64"
done

# The signature test's message signed in both forms by both keys, for test programs that cannot run
# minisign themselves (the Windows build's, under Wine).
{ printf 'the new program\n'; head -c 4000 /dev/zero | tr '\0' p; } >message.bin
for key in release other; do
  minisign -S -s "$key.key" -m message.bin -x "$key.prehashed.minisig" -t $'timestamp:1700000000\tfile:package' >/dev/null
  minisign -S -l -s "$key.key" -m message.bin -x "$key.plain.minisig" -t $'timestamp:1700000000\tfile:package' >/dev/null
done

# certificate_authority NAME: NAME.key and the self-signed NAME.pem
certificate_authority() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 3650 -keyout "$1.key" -out "$1.pem" \
    -subj "/CN=Maculon update test authority $1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# server_certificate NAME AUTHORITY SUBJECT_ALT_NAMES: NAME.key and NAME.pem, issued by AUTHORITY
server_certificate() {
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$1.key" -out "$1.csr" \
    -subj "/CN=localhost" 2>/dev/null
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$3" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -days 3650 -extfile "$1.ext" \
    -out "$1.pem" 2>/dev/null
  rm "$1.csr" "$1.ext"
}

certificate_authority authority
certificate_authority stranger
server_certificate server authority "DNS:localhost,IP:127.0.0.1"
server_certificate wrong_host authority "DNS:elsewhere.invalid"
server_certificate stranger_server stranger "DNS:localhost,IP:127.0.0.1"
