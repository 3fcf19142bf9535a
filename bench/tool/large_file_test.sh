#!/bin/sh
# tool_bench generate over a file of 2 GiB and more: a sparse file of that size is there first,
# as a generated one would be, and is replaced by a file of one megabyte. An open that is not
# built for large files refuses such a file.
# usage: large_file_test.sh TOOL_BENCH SCRATCH_FOLDER
set -eu
bench=$1 folder=$2
mkdir -p "$folder"
file=$folder/large.csv
trap 'rm -f "$file"' EXIT
truncate -s 2049M "$file"
"$bench" generate "$file" 1
size=$(stat -c %s "$file")
[ "$size" -ge 1048576 ] && [ "$size" -lt 2097152 ] || { echo "generated $size bytes, not one megabyte" >&2; exit 1; }
head -c 32 "$file" | grep -q '^1,' || { echo "the file does not begin with record 1" >&2; exit 1; }
