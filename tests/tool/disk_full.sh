#!/bin/sh
# tabrik export onto a full disk: a 16 KiB tmpfs mounted in a private user and mount namespace,
# which needs no privileges where the kernel allows such namespaces. Where it does not, the test
# is skipped (77): a full disk is not faked.
#
# usage: disk_full.sh FOLDER TABRIK...   (TABRIK...: the program, or the emulator and the program)
#
# Under Wine the files are opened by the wineserver, so it must run inside the namespace too:
# give WINEPREFIX a fresh prefix of its own, which no server outside serves; it is removed after.
folder=$1
shift
mkdir -p "$folder/mount" || exit 1
if ! unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs "$1"' sh "$folder/mount" 2>/dev/null; then
  echo "cannot mount a small file system here (unshare -rm and mount -t tmpfs); skipped"
  exit 77
fi
# About 60 KB of records: more than the file system holds and more than the module's buffer.
awk 'BEGIN { for (i = 0; i < 1000; i++) printf "[\"record %d\",\"%s\"]\n", i, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnop" }' \
  > "$folder/records.jsonl"
unshare -rm sh -c '
  mount -t tmpfs -o size=16k tmpfs "$1" || exit 1
  records=$2
  out=$1/out.csv
  shift 2
  "$@" export "$out" --format csv < "$records"
  status=$?
  if [ -n "$WINEPREFIX" ]; then wineserver -k; fi
  exit $status' sh "$folder/mount" "$folder/records.jsonl" "$@" 2> "$folder/stderr"
status=$?
if [ -n "$WINEPREFIX" ]; then rm -rf "$WINEPREFIX"; fi
cat "$folder/stderr"
expected="tabrik: $folder/mount/out.csv: disk full (-34); the output file is incomplete"
if [ "$status" -ne 3 ]; then
  echo "exit code $status, expected 3"
  exit 1
fi
# Standard error on Windows ends its lines with CR LF.
if [ "$(tail -n 1 "$folder/stderr" | tr -d '\r')" != "$expected" ]; then
  echo "expected: $expected"
  exit 1
fi
