#!/usr/bin/env bash
# A first installation of a large release from the local update server, timed
# step by step under Wine.
#
#   bench/installer/first_install.sh BUILD_DIR [SIZE_MIB=64] [RUNS=3]
#
# BUILD_DIR is a configured windows-preset build whose tests include
# tests/installer/engine; the script builds the engine driver and the demo
# application there. Each run starts from a profile without the application
# (the prefix's install folder and uninstall entry removed), installs a
# SIZE_MIB release signed with the build's throwaway publisher key, and
# uninstalls it again. The driver records the moment of every status change;
# the table splits the run into: the checks before the download, the transfer,
# its verification (digest and staging), the six 330 ms pauses, and the rest.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: first_install.sh BUILD_DIR [SIZE_MIB] [RUNS]}" && pwd)"
size_mib="${2:-64}"
runs="${3:-3}"
export VELMORA_BUILD_DIR="$build"
export WINEPREFIX="$build/wineprefix"

cmake --build "$build" --target installer_engine_driver velmora_demo_app -j4 >/dev/null
driver="$(find "$build" -name installer_engine_driver.exe -print -quit)"
demo="$(find "$build" -name kx-desktop.exe -not -path '*/wineprefix/*' -print -quit)"
port="$(sed -n 's/.*server_url = "https:\/\/127\.0\.0\.1:\([0-9]*\)".*/\1/p' "$build/generated/velmora/build_config_texts.h")"
[ -n "$port" ] || { echo "cannot find the compiled-in port" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The release: the demo application padded to the size asked for.
release="$work/kx-desktop.exe"
cp "$demo" "$release"
truncate -s "$((size_mib * 1048576))" "$release"
sha="$(sha256sum "$release" | cut -d' ' -f1)"
bytes="$(stat -c %s "$release")"
cat >"$work/manifest.v1.json" <<JSON
{
  "format": 1,
  "channel": "test",
  "version": "0.2.0",
  "published_at": "2026-01-01T00:00:00Z",
  "expires_at": "2099-01-01T00:00:00Z",
  "min_supported": "0.1.0",
  "notes": "",
  "artifacts": [
    {"platform": "windows-x86_64", "url": "kx-desktop.exe", "size": $bytes, "sha256": "$sha"}
  ]
}
JSON
openssl pkeyutl -sign -inkey "$build/testkeys/publisher.pem" -rawin -in "$work/manifest.v1.json" \
  -out "$work/sig.bin"
base64 -w0 "$work/sig.bin" >"$work/manifest.v1.json.sig"

"$src/scripts/wine-run" cmd /c exit 0 >/dev/null 2>&1 || true  # the prefix exists, wineserver is up
local_app_data="$(WINEDEBUG=-all wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')"
install_unix="$(WINEDEBUG=-all winepath -u "$local_app_data\\Programs\\Velmora" 2>/dev/null)"

clean_profile() {
  rm -rf "$install_unix"
  WINEDEBUG=-all wine reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora' /f >/dev/null 2>&1 || true
}

for i in $(seq 1 "$runs"); do
  clean_profile
  "$src/scripts/with-server" --port "$port" bash -c '
    cp "$0/kx-desktop.exe" "$0/manifest.v1.json" "$0/manifest.v1.json.sig" "$VELMORA_SERVER_ROOT/"
    "$1/scripts/wine-run" "$2" install --out "$(winepath -w "$0/run-$3.txt" 2>/dev/null)"
  ' "$work" "$src" "$driver" "$i" >/dev/null 2>&1 || { cat "$work/run-$i.txt" >&2; exit 1; }
  "$src/scripts/wine-run" "$install_unix/VelmoraSetup.exe" uninstall --out "$(winepath -w "$work/un-$i.txt" 2>/dev/null)" >/dev/null 2>&1 || true
  clean_profile
done

python3 - "$work" "$runs" "$size_mib" <<'PY'
import sys
work, runs, size = sys.argv[1], int(sys.argv[2]), sys.argv[3]
PAUSE = 330.0
rows = []
for i in range(1, runs + 1):
    t = {}
    first_dl = last_dl = None
    end = None
    for line in open(f"{work}/run-{i}.txt", encoding="utf-8"):
        parts = line.rstrip("\n").split("\t")
        if parts[0] == "status":
            ms, text = float(parts[1]), parts[3]
            if text.startswith("Загружаем"):
                first_dl = ms if first_dl is None else first_dl
                last_dl = ms
            else:
                t.setdefault(text, ms)
        elif parts[0] == "end":
            end = float(parts[1])
        elif parts[0] == "error":
            sys.exit("run %d failed: %s" % (i, parts[1]))
    t06 = t["Проверяем подпись списка обновлений"]; t12 = t["Подключаемся к серверу обновлений"]
    t80 = t["Проверяем файлы приложения"]; t85 = t["Устанавливаем Velmora в папку пользователя"]
    t90 = t["Добавляем Velmora в список приложений"]; t95 = t["Создаём ярлыки"]
    download = last_dl - (t12 + PAUSE)
    verify = t80 - last_dl
    pauses = 6 * PAUSE
    rest = end - download - verify - pauses
    rows.append(dict(total=end, download=download, verify=verify, pauses=pauses, rest=rest,
                     before=t06, check=t12 - t06 - PAUSE, selfcopy=t85 - t80 - PAUSE,
                     swap=t90 - t85 - PAUSE, registry=t95 - t90 - PAUSE, shortcuts=end - t95 - PAUSE))
keys = ["total", "download", "verify", "pauses", "rest", "before", "check", "selfcopy", "swap", "registry", "shortcuts"]
print(f"first installation of a {size} MiB release, {runs} runs, milliseconds")
print("run  " + " ".join(f"{k:>9}" for k in keys))
for i, r in enumerate(rows, 1):
    print(f"{i:<4} " + " ".join(f"{r[k]:9.0f}" for k in keys))
med = {k: sorted(r[k] for r in rows)[len(rows) // 2] for k in keys}
print("med  " + " ".join(f"{med[k]:9.0f}" for k in keys))
print("rest = before the first step + update check + self copy and backups + swap + registry + shortcuts")
PY
