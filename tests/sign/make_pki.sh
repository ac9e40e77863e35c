#!/bin/bash
# make_pki.sh DIR PORT: a small public-key infrastructure for the signing
# tests, made with the openssl command alone. The addresses written into the
# certificates (OCSP, CRL) are those of the test server on 127.0.0.1:PORT.
set -euo pipefail
dir=$1
port=$2
base=http://127.0.0.1:$port
cd "$dir"
mkdir -p root ca crl
# Set-up passwords of the fixtures only; the code under test never sees
# them on a command line.
p12pass=fixture-pass

ca_config() { # NAME: the configuration of the CA in folder NAME
    local name=$1
    touch "$name/index.txt"
    [ -f "$name/serial" ] || echo 1000 >"$name/serial"
    [ -f "$name/crlnumber" ] || echo 01 >"$name/crlnumber"
    cat >"$name/ca.cnf" <<CNF
[ca]
default_ca = this
[this]
dir = $dir/$name
database = \$dir/index.txt
serial = \$dir/serial
crlnumber = \$dir/crlnumber
new_certs_dir = \$dir
certificate = $dir/$name.pem
private_key = $dir/$name.key
default_md = sha256
default_days = 365
default_crl_days = 7
policy = any
unique_subject = no
copy_extensions = none
preserve = yes
string_mask = utf8only
utf8 = yes
[any]
countryName = optional
organizationName = optional
organizationIdentifier = optional
commonName = supplied
[req]
distinguished_name = dn
string_mask = utf8only
utf8 = yes
[dn]
CNF
}

key() { # FILE [ec]
    if [ "${2:-}" = ec ]; then
        openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null
    else
        openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$1" 2>/dev/null
    fi
}

# issue CA NAME SUBJECT EXTFILE-TEXT [ec] [startdate enddate]
issue() {
    local ca=$1 name=$2 subject=$3 ext=$4 kind=${5:-rsa} start=${6:-} end=${7:-}
    key "$name.key" "$kind"
    openssl req -new -utf8 -config "$ca/ca.cnf" -key "$name.key" -subj "$subject" -out "$name.csr"
    printf '[ext]\n%b\n' "$ext" >"$name.ext"
    local dates=()
    [ -n "$start" ] && dates=(-startdate "$start" -enddate "$end")
    openssl ca -batch -config "$ca/ca.cnf" -utf8 -notext -in "$name.csr" -out "$name.pem" \
        -extfile "$name.ext" -extensions ext "${dates[@]}" 2>/dev/null
}

ca_config root
key root.key
openssl req -new -x509 -utf8 -config root/ca.cnf -key root.key -days 3650 \
    -subj "/C=JP/O=Sealora Test/CN=Sealora Test Root" -out root.pem \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"

ca_config ca
# The issuing CA names no OCSP responder: its status comes from the root's CRL.
issue root ca "/C=JP/O=Sealora Test/CN=Sealora Test Issuing CA" \
    "basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\ncrlDistributionPoints=URI:$base/crl/root.crl"

leaf="basicConstraints=CA:FALSE\nauthorityInfoAccess=OCSP;URI:$base/ocsp\ncrlDistributionPoints=URI:$base/crl/ca.crl"
seal_subject="/C=JP/O=見本商事株式会社/organizationIdentifier=NTRJP-1234567890123"
issue ca seal "$seal_subject/CN=見本商事株式会社 電子社印" "$leaf\nkeyUsage=critical,digitalSignature,nonRepudiation"
issue ca seal-ec "$seal_subject/CN=見本商事株式会社 電子社印 EC" "$leaf\nkeyUsage=critical,digitalSignature,nonRepudiation" ec
issue ca revoked "$seal_subject/CN=失効済み社印" "$leaf\nkeyUsage=critical,digitalSignature"
issue ca expired "$seal_subject/CN=期限切れ社印" "$leaf\nkeyUsage=critical,digitalSignature" rsa \
    20240101000000Z 20250331000000Z
issue ca notyet "$seal_subject/CN=未来の社印" "$leaf\nkeyUsage=critical,digitalSignature" rsa \
    20400101000000Z 20410101000000Z
issue ca nousage "$seal_subject/CN=暗号化専用" "$leaf\nkeyUsage=critical,keyEncipherment"
# A responder that refuses: its status comes from the CA's CRL instead.
issue ca ocspfail "$seal_subject/CN=OCSP不通社印" \
    "basicConstraints=CA:FALSE\nauthorityInfoAccess=OCSP;URI:$base/refuse\ncrlDistributionPoints=URI:$base/crl/ca.crl\nkeyUsage=critical,digitalSignature"
# A responder that answers garbage, and no CRL to fall back on.
issue ca ocspgarbage "$seal_subject/CN=OCSP不良社印" \
    "basicConstraints=CA:FALSE\nauthorityInfoAccess=OCSP;URI:$base/garbage\nkeyUsage=critical,digitalSignature"
issue ca tsa "/C=JP/O=Sealora Test/CN=Sealora Test TSA" \
    "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\ncrlDistributionPoints=URI:$base/crl/ca.crl"
issue ca ocsp "/C=JP/O=Sealora Test/CN=Sealora Test OCSP" \
    "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=OCSPSigning"

openssl ca -config ca/ca.cnf -revoke revoked.pem -crl_reason keyCompromise 2>/dev/null
openssl ca -config ca/ca.cnf -gencrl -out crl/ca.crl.pem 2>/dev/null
openssl crl -in crl/ca.crl.pem -outform DER -out crl/ca.crl
openssl ca -config root/ca.cnf -gencrl -out crl/root.crl.pem 2>/dev/null
openssl crl -in crl/root.crl.pem -outform DER -out crl/root.crl

cat ca.pem root.pem >chain.pem
cat tsa.pem ca.pem >tsachain.pem
for name in seal seal-ec revoked; do
    openssl pkcs12 -export -inkey $name.key -in $name.pem -certfile chain.pem \
        -passout pass:$p12pass -out $name.p12
done
openssl pkcs12 -export -legacy -inkey seal.key -in seal.pem -certfile chain.pem \
    -passout pass:$p12pass -out seal-legacy.p12
for name in seal seal-ec; do
    openssl pkcs8 -topk8 -nocrypt -in $name.key -out $name.p8
    openssl x509 -in $name.pem -outform DER -out $name.der
done

cat >tsa.cnf <<CNF
[tsa]
default_tsa = this
[this]
serial = $dir/tsaserial
signer_cert = $dir/tsa.pem
certs = $dir/tsachain.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CNF
echo 01 >tsaserial
