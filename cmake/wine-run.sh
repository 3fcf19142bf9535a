#!/bin/sh
# Runs a Windows program under Wine in the project's own prefix, quietly.
: "${WINEPREFIX:=${TMPDIR:-/tmp}/tabrik-wine}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
