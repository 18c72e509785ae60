#!/usr/bin/env bash
# Publishes a release with tools/publish_release.py into the folder that
# scripts/with-server serves, then downloads it with the curl command-line
# tool pinned to the generated key, whole and by range, and compares bytes.
# Run through scripts/with-server (ctest does).
set -euo pipefail

: "${VELMORA_SERVER_ROOT:?run through scripts/with-server}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
publish="$here/../../tools/publish_release.py"
keys="$VELMORA_BUILD_DIR/testkeys"
work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-tools-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT

failures=0
passes=0
check() {  # name, then a command that must succeed
  local name="$1"
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAILED: $name" >&2
    failures=$((failures + 1))
  fi
}

pinned=(curl --silent --show-error --insecure --tlsv1.3 --proto =https --noproxy '*'
        --pinnedpubkey "sha256//$VELMORA_SERVER_PIN_B64")

head -c 3000001 /dev/urandom >"$work/kx-desktop.exe"
python3 "$publish" --out "$VELMORA_SERVER_ROOT" --artifact "$work/kx-desktop.exe" \
  --url "builds/1.4.0/kx-desktop.exe" --version 1.4.0-rc.1+b7 --channel stable \
  --published-at 2026-12-01T10:00:00Z --expires-at 2027-01-01T10:00:00+03:00 \
  --min-supported 1.0.0 --notes "Исправления" >/dev/null

# The manifest describes the artefact and is signed with the publisher key.
manifest="$VELMORA_SERVER_ROOT/manifest.v1.json"
check "manifest fields" python3 - "$manifest" "$work/kx-desktop.exe" <<'PY'
import hashlib, json, sys
m = json.load(open(sys.argv[1], encoding="utf-8"))
data = open(sys.argv[2], "rb").read()
want = {"format": 1, "channel": "stable", "version": "1.4.0-rc.1+b7",
        "published_at": "2026-12-01T10:00:00Z", "expires_at": "2027-01-01T10:00:00+03:00",
        "min_supported": "1.0.0", "notes": "Исправления",
        "artifacts": [{"platform": "windows-x86_64", "url": "builds/1.4.0/kx-desktop.exe",
                       "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}]}
sys.exit(0 if m == want else f"manifest differs: {m}")
PY
openssl pkey -in "$keys/publisher.pem" -pubout -out "$work/publisher.pub"
base64 -d "$VELMORA_SERVER_ROOT/manifest.v1.json.sig" >"$work/sig.bin"
check "signature verifies" openssl pkeyutl -verify -pubin -inkey "$work/publisher.pub" -rawin \
  -in "$manifest" -sigfile "$work/sig.bin"

# The release library reads it as the update client will (native builds).
if [ -n "${VELMORA_VERIFY_MANIFEST:-}" ]; then
  "$VELMORA_VERIFY_MANIFEST" "$manifest" "$VELMORA_SERVER_ROOT/manifest.v1.json.sig" \
    "$keys/publisher.pub.b64" >"$work/read" || true
  printf '%s\n' "stable 1.4.0-rc.1+b7 2026-12-01T10:00:00Z 2027-01-01T10:00:00+03:00 1.0.0" \
    "windows-x86_64 builds/1.4.0/kx-desktop.exe 3000001 $(sha256sum "$work/kx-desktop.exe" | cut -d' ' -f1)" >"$work/want"
  check "release library reads the manifest" cmp -s "$work/read" "$work/want"
fi

url="$VELMORA_SERVER_UPDATE_URL"
for name in manifest.v1.json manifest.v1.json.sig builds/1.4.0/kx-desktop.exe; do
  status="$("${pinned[@]}" -o "$work/got" -w '%{http_code}' "$url$name")"
  check "$name: 200" test "$status" = 200
  check "$name: whole" cmp -s "$work/got" "$VELMORA_SERVER_ROOT/$name"
done

# By range, from inside the file, from its last byte, and past its end.
size=3000001
for from in 1 1048576 $((size - 1)); do
  status="$("${pinned[@]}" -r "$from-" -o "$work/part" -w '%{http_code}' "${url}builds/1.4.0/kx-desktop.exe")"
  check "range $from-: 206" test "$status" = 206
  tail -c +$((from + 1)) "$work/kx-desktop.exe" >"$work/want"
  check "range $from-: bytes" cmp -s "$work/part" "$work/want"
done
status="$("${pinned[@]}" -r "$size-" -o /dev/null -w '%{http_code}' "${url}builds/1.4.0/kx-desktop.exe")"
check "range past the end: 416" test "$status" = 416

# A resumed download: half, then the rest by range, equals the whole.
"${pinned[@]}" -r 0-1499999 -o "$work/resumed" "${url}builds/1.4.0/kx-desktop.exe"
"${pinned[@]}" -r 1500000- "${url}builds/1.4.0/kx-desktop.exe" >>"$work/resumed"
check "resumed download" cmp -s "$work/resumed" "$work/kx-desktop.exe"

# Refusals: another pin, TLS 1.2, anything outside /updates/ or a control file.
check "wrong pin refused" bash -c '! curl -s --insecure --pinnedpubkey "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=" -o /dev/null "$1"' _ "${url}manifest.v1.json"
check "TLS 1.2 refused" bash -c '! curl -s --insecure --tlsv1.2 --tls-max 1.2 -o /dev/null "$1"' _ "${url}manifest.v1.json"
for path in /manifest.v1.json /updates/../manifest.v1.json /updates/.server-requests.jsonl /updates/missing; do
  status="$("${pinned[@]}" --path-as-is -o /dev/null -w '%{http_code}' "$VELMORA_SERVER_URL$path")"
  check "$path: 404" test "$status" = 404
done

# A fault from the control file applies to its path for the first K requests.
echo '{"/updates/manifest.v1.json": {"status": 503, "times": 1}}' >"$VELMORA_SERVER_ROOT/.server-faults.json"
first="$("${pinned[@]}" -o /dev/null -w '%{http_code}' "${url}manifest.v1.json")"
second="$("${pinned[@]}" -o /dev/null -w '%{http_code}' "${url}manifest.v1.json")"
check "fault once" test "$first $second" = "503 200"
rm -f "$VELMORA_SERVER_ROOT/.server-faults.json"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
