#!/usr/bin/env bash
# The main job: builds the Linux module and the tabrik tool (nothing else), then imports the
# shipped example. Installs only what the Linux build needs; the test command installs the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh linux
bash scripts/build.sh --target=tabrik linux
exec build/linux/bin/tabrik import examples/people.csv --header "$@"
