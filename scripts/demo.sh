#!/usr/bin/env bash
# The main job: builds the Linux module and the tabrik tool, then imports the shipped example.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh linux
exec build/linux/bin/tabrik import examples/people.csv --header "$@"
