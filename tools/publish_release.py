#!/usr/bin/env python3
"""Publishes one release into a folder that the update server serves.

    publish_release.py --out DIR --artifact FILE --version 1.2.3
                       [--channel test|stable] [--platform windows-x86_64]
                       [--url PATH] [--published-at RFC3339] [--expires-at RFC3339]
                       [--min-supported VERSION] [--notes TEXT] [--key PEM]

Writes into DIR:
  manifest.v1.json      the release manifest (format 1), UTF-8, two-space indent
  manifest.v1.json.sig  standard base64 of the Ed25519 signature over the exact
                        bytes of manifest.v1.json (openssl pkeyutl -sign -rawin)
  PATH                  a copy of the artefact (default: its file name)

The signing key defaults to the build tree's throwaway publisher key,
$VELMORA_BUILD_DIR/testkeys/publisher.pem. Publication defaults to now and
expiry to 30 days later; min_supported defaults to 0.0.0 (a client older than
min_supported must update: the release is then required).
"""

import argparse
import base64
import datetime
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SEMVER = re.compile(
    r"^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)"
    r"(?:-((?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*)(?:\.(?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*))*))?"
    r"(?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$")
RFC3339 = re.compile(r"^\d{4}-\d{2}-\d{2}[Tt]\d{2}:\d{2}:\d{2}(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$")
URL_SEGMENT = re.compile(r"^[A-Za-z0-9._-]+$")


def relative_url_ok(url):
    """The manifest's artefact URL rule: segments of [A-Za-z0-9._-], no "." or ".."."""
    if not url:
        return False
    return all(s not in (".", "..") and URL_SEGMENT.match(s) for s in url.split("/"))


def rfc3339(moment):
    return moment.astimezone(datetime.timezone.utc).replace(microsecond=0).strftime("%Y-%m-%dT%H:%M:%SZ")


def sha256_of(path):
    digest = hashlib.sha256()
    size = 0
    with open(path, "rb") as f:
        while True:
            chunk = f.read(65536)
            if not chunk:
                break
            digest.update(chunk)
            size += len(chunk)
    return size, digest.hexdigest()


def write_atomic(path, data):
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix=".publish.", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.unlink(tmp)
        raise


def sign(data, key):
    with tempfile.NamedTemporaryFile(prefix="velmora-manifest.", delete=False) as f:
        f.write(data)
        name = f.name
    try:
        result = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key, "-in", name],
                                check=False, capture_output=True)
    finally:
        os.unlink(name)
    if result.returncode != 0 or len(result.stdout) != 64:
        sys.exit("publish_release: signing failed: " + result.stderr.decode("utf-8", "replace").strip())
    return base64.b64encode(result.stdout)


def main():
    parser = argparse.ArgumentParser(description="Write and sign a release manifest beside its artefact.")
    parser.add_argument("--out", required=True, help="folder the update server serves")
    parser.add_argument("--artifact", required=True, help="the release file")
    parser.add_argument("--version", required=True, help="semantic version of the release")
    parser.add_argument("--channel", default="test", choices=["test", "stable"])
    parser.add_argument("--platform", default="windows-x86_64", help="platform key")
    parser.add_argument("--url", help="path of the artefact relative to the update URL (default: its name)")
    parser.add_argument("--published-at", help="RFC 3339 time (default: now)")
    parser.add_argument("--expires-at", help="RFC 3339 time (default: 30 days after now)")
    parser.add_argument("--min-supported", default="0.0.0", help="lowest version that need not update")
    parser.add_argument("--notes", default="", help="release notes")
    parser.add_argument("--key", help="Ed25519 private key, PEM (default: the build tree's publisher.pem)")
    args = parser.parse_args()

    now = datetime.datetime.now(datetime.timezone.utc)
    published = args.published_at or rfc3339(now)
    expires = args.expires_at or rfc3339(now + datetime.timedelta(days=30))
    url = args.url or os.path.basename(args.artifact)
    key = args.key
    if key is None:
        build = os.environ.get("VELMORA_BUILD_DIR")
        if not build:
            parser.error("give --key or set VELMORA_BUILD_DIR")
        key = os.path.join(build, "testkeys", "publisher.pem")

    for name, value in (("--version", args.version), ("--min-supported", args.min_supported)):
        if not SEMVER.match(value):
            parser.error(f"{name} {value!r} is not a semantic version")
    for name, value in (("--published-at", published), ("--expires-at", expires)):
        if not RFC3339.match(value):
            parser.error(f"{name} {value!r} is not an RFC 3339 date-time")
    if not relative_url_ok(url):
        parser.error(f"--url {url!r} must be a relative path of [A-Za-z0-9._-] segments without . or ..")
    if not os.path.isfile(args.artifact):
        parser.error(f"--artifact {args.artifact} is not a file")

    size, digest = sha256_of(args.artifact)
    manifest = {
        "format": 1,
        "channel": args.channel,
        "version": args.version,
        "published_at": published,
        "expires_at": expires,
        "min_supported": args.min_supported,
        "notes": args.notes,
        "artifacts": [{"platform": args.platform, "url": url, "size": size, "sha256": digest}],
    }
    data = (json.dumps(manifest, ensure_ascii=False, indent=2) + "\n").encode("utf-8")

    os.makedirs(args.out, exist_ok=True)
    target = os.path.join(args.out, *url.split("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if os.path.abspath(target) != os.path.abspath(args.artifact):
        tmp = target + ".publish-tmp"
        shutil.copyfile(args.artifact, tmp)
        os.replace(tmp, target)
    signature = sign(data, key)
    write_atomic(os.path.join(args.out, "manifest.v1.json"), data)
    write_atomic(os.path.join(args.out, "manifest.v1.json.sig"), signature)
    print(f"published {args.version} ({args.channel}, {args.platform}): {url}, {size} bytes, sha256 {digest}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
