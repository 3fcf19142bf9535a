#!/bin/sh
# Runs a command with a terminal for its standard streams, as a user at a console would, and
# checks what reached the terminal (escape sequences and CRs taken out).
#
# usage: run_in_terminal.sh SHOWN HIDDEN COMMAND...
#   SHOWN   an extended regular expression that the terminal's text must match ('' for none)
#   HIDDEN  one that it must not match ('' for none)
# The command runs under script(1), which gives it a pseudo-terminal; where script is missing
# the test is skipped (77).
shown=$1
hidden=$2
shift 2
command -v script >/dev/null 2>&1 || { echo "script(1) is missing; skipped"; exit 77; }
line=""
for word in "$@"; do
  line="$line '$(printf '%s' "$word" | sed "s/'/'\\\\''/g")'"
done
raw=$(mktemp) || exit 1
script -qec "$line" /dev/null < /dev/null > "$raw"
status=$?
text=$(sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$raw" | tr -d '\r')
rm -f "$raw"
printf '%s\n' "$text"
if [ -n "$shown" ] && ! printf '%s\n' "$text" | grep -Eq "$shown"; then
  echo "the terminal does not show: $shown"
  exit 1
fi
if [ -n "$hidden" ] && printf '%s\n' "$text" | grep -Eq "$hidden"; then
  echo "the terminal shows what it must not: $hidden"
  exit 1
fi
exit $status
