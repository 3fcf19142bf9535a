#!/bin/sh
# tabrik export onto a full disk: a 16 KiB tmpfs mounted in a private user and mount namespace,
# which needs no privileges where the kernel allows such namespaces. Where it does not, the test
# is skipped (77): a full disk is not faked.
#
# usage: disk_full.sh [--wine] FOLDER TABRIK...   (TABRIK...: the program, or the emulator and it)
#
# Everything the script makes lies in FOLDER. Under Wine the files are opened by the wineserver,
# so with --wine the program runs in a fresh prefix FOLDER/wine-prefix, whose server starts inside
# the namespace; that server and that prefix alone are ended and removed afterwards.
wine=no
if [ "$1" = "--wine" ]; then
  wine=yes
  shift
fi
folder=$1
shift
[ -n "$folder" ] && [ $# -gt 0 ] || { echo "usage: disk_full.sh [--wine] FOLDER TABRIK..."; exit 2; }
mkdir -p "$folder/mount" || exit 1
if ! unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs "$1"' sh "$folder/mount" 2>/dev/null; then
  echo "cannot mount a small file system here (unshare -rm and mount -t tmpfs); skipped"
  exit 77
fi
if [ "$wine" = yes ]; then
  WINEPREFIX="$folder/wine-prefix"
  export WINEPREFIX
  rm -rf "$WINEPREFIX"
fi
# About 60 KB of records: more than the file system holds and more than the module's buffer.
awk 'BEGIN { for (i = 0; i < 1000; i++) printf "[\"record %d\",\"%s\"]\n", i, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnop" }' \
  > "$folder/records.jsonl"
unshare -rm sh -c '
  mount -t tmpfs -o size=16k tmpfs "$1" || exit 1
  records=$2
  wine=$3
  mount=$1
  out=$1/out.csv
  shift 3
  "$@" export "$out" --format csv < "$records"
  status=$?
  # The old output stays as it was (here: none), and no partial file is left.
  left=$(ls -A "$mount")
  [ -z "$left" ] || { echo "left on the full disk: $left" >&2; status=99; }
  if [ "$wine" = yes ]; then wineserver -k; fi
  exit $status' sh "$folder/mount" "$folder/records.jsonl" "$wine" "$@" 2> "$folder/stderr"
status=$?
if [ "$wine" = yes ]; then rm -rf "$folder/wine-prefix"; fi
cat "$folder/stderr"
expected="tabrik: $folder/mount/out.csv: disk full (-34); the output was not changed"
if [ "$status" -ne 3 ]; then
  echo "exit code $status, expected 3"
  exit 1
fi
# Standard error on Windows ends its lines with CR LF.
if [ "$(tail -n 1 "$folder/stderr" | tr -d '\r')" != "$expected" ]; then
  echo "expected: $expected"
  exit 1
fi
