#!/usr/bin/env bash
# Burns one program image into every board of a list at once: one quendar a line (each
# quendar locks its own), and one verdict line a board as its burn ends.
#   scripts/burn-many.sh [-j N] [--logs DIR] [--quendar PROGRAM] [--] BOARDS IMAGE [OPTION...]
# BOARDS names one line a line (a device or a URL, as quendar's -l takes it); blanks around a
# name, empty lines and lines that begin with # are skipped. OPTIONs go to every quendar as
# they are (--verify, -d1, ...). A verdict is four fields apart by tabs: the line as listed,
# ok or failed, "status N (what it means)", and what quendar said last about it. Exit status:
# 0 when every board was burned, 1 when any was not, 2 for a usage error (nothing was run).
set -uo pipefail

program=burn-many.sh
here=$(cd "$(dirname "$0")" && pwd)

usage() {
  cat >&2 <<EOF
usage: $program [-j N] [--logs DIR] [--quendar PROGRAM] [--] BOARDS IMAGE [OPTION...]
  BOARDS     a file of lines to burn, one device or URL a line (# comments, empty lines)
  IMAGE      the program image every board gets
  OPTION     passed to every quendar (--verify, -d1, ...)
  -j N       at most N burns at a time (default 0: all at once)
  --logs DIR keep each board's output in DIR/NUMBER.out and DIR/NUMBER.err, NUMBER being its
             line's number in BOARDS
  --quendar PROGRAM
             the quendar to run (default: build/bin/quendar of this tree, else quendar on PATH)
Each board's verdict is a line: LINE, ok or failed, its exit status and what it means, and
quendar's own words, apart by tabs. Exit status 0 when every board was burned, 1 when any was
not, 2 for a usage error.
EOF
  exit 2
}

refuse() {
  echo "$program: $1" >&2
  echo "Try '$program --help'." >&2
  exit 2
}

jobs=0
logs=
quendar=
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage ;;
    -j) [ $# -ge 2 ] || refuse "-j needs a number"; jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    --logs) [ $# -ge 2 ] || refuse "--logs needs a directory"; logs=$2; shift 2 ;;
    --quendar) [ $# -ge 2 ] || refuse "--quendar needs a program"; quendar=$2; shift 2 ;;
    --) shift; break ;;
    -?*) refuse "unknown option '$1'" ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || refuse "BOARDS and IMAGE are needed"
boards=$1 image=$2
shift 2
options=("$@")

case $jobs in '' | *[!0-9]*) refuse "-j takes a number of burns, not '$jobs'" ;; esac
for option in "${options[@]}"; do
  # The usage text or the version would end every quendar before its burn, with status 0.
  case $option in
    -h | '-?' | --h | --he | --hel | --help | --vers | --versi | --versio | --version)
      refuse "'$option' would burn no board" ;;
    --) refuse "'--' would make the line and the image stray words" ;;
  esac
done
if [ -z "$quendar" ]; then
  if [ -x "$here/../build/bin/quendar" ]; then
    quendar=$here/../build/bin/quendar
  elif command -v quendar >/dev/null; then
    quendar=$(command -v quendar)
  else
    refuse "no quendar in build/bin or on PATH (name one with --quendar)"
  fi
fi
if [ ! -x "$quendar" ] || [ -d "$quendar" ]; then refuse "$quendar is not a program"; fi
if [ ! -r "$boards" ] || [ -d "$boards" ]; then refuse "cannot read the list of boards $boards"; fi

# The lines of the list and their numbers in it.
names=()
numbers=()
number=0
while IFS= read -r raw || [ -n "$raw" ]; do
  number=$((number + 1))
  name=${raw%$'\r'}
  name=${name#"${name%%[![:space:]]*}"}
  name=${name%"${name##*[![:space:]]}"}
  case $name in '' | '#'*) continue ;; esac
  names+=("$name")
  numbers+=("$number")
done <"$boards"
[ ${#names[@]} -gt 0 ] || refuse "$boards lists no line"

# A line listed twice would be burned twice at once, the second burn refused as busy: the list
# is refused whole instead. Device paths count as the same line when their links lead to the
# same device; a URL only as it is written.
mapfile -d '' -t resolved < <(realpath -m -z -- "${names[@]}")
[ ${#resolved[@]} -eq ${#names[@]} ] || refuse "cannot resolve the lines of $boards"
declare -A first
twice=0
for i in "${!names[@]}"; do
  key=${resolved[i]}
  case ${names[i]} in *://*) key=${names[i]} ;; esac
  if [ -n "${first[$key]+set}" ]; then
    j=${first[$key]}
    echo "$program: $boards:${numbers[i]}: '${names[i]}' is the same line as line ${numbers[j]} ('${names[j]}')" >&2
    twice=1
  else
    first[$key]=$i
  fi
done
[ $twice -eq 0 ] || refuse "a line listed twice; no board was burned"

work=$(mktemp -d "${TMPDIR:-/tmp}/burn-many.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
if [ -n "$logs" ]; then
  # Checked here: a log quendar cannot be given would pass for a failed burn.
  if ! mkdir -p -- "$logs" 2>/dev/null || [ ! -w "$logs" ]; then
    refuse "cannot write logs into $logs"
  fi
else
  logs=$work
fi
# The options go to the workers NUL apart, as written: no word of them is split or expanded.
: >"$work/options"
[ ${#options[@]} -eq 0 ] || printf '%s\0' "${options[@]}" >"$work/options"

# The workers run these three through xargs.
# shellcheck disable=SC2317
# The status's meaning, as quendar's manual gives it for a burn.
meaning_of() {
  case $1 in
    0) echo "burned" ;;
    1) echo "the burn or its verify failed" ;;
    2) echo "usage error, nothing opened" ;;
    126 | 127) echo "quendar could not be run" ;;
    255) echo "the image cannot be read, nothing sent" ;;
    *)
      if [ "$1" -gt 128 ]; then
        echo "ended by SIG$(kill -l "$1")"
      else
        echo "unknown status"
      fi
      ;;
  esac
}

# shellcheck disable=SC2317
# STATUS OUT ERR: what quendar said about the end. After a failure the first line on its
# standard error that is no warning (the reason comes first, then what explains it), else the
# last line of its standard output ("Burn complete", "Verify complete: 2 errors.").
said_by() {
  local status=$1 out=$2 err=$3 text=
  if [ "$status" -ne 0 ]; then
    text=$(grep -v -e '^[[:space:]]*$' -e '^COM Baud changed:' -e '^quendar: warning:' "$err" |
      head -n 1)
  fi
  [ -n "$text" ] || text=$(grep -v '^[[:space:]]*$' "$out" | tail -n 1)
  text=${text//$'\r'/}
  printf '%s' "${text//$'\t'/ }"
}

# shellcheck disable=SC2317
# NUMBER LINE: one burn and its verdict. Its status stays in the work directory for the count.
burn_one() {
  local number=$1 line=$2 status result
  local -a options
  mapfile -d '' -t options <"$BURN_MANY_WORK/options"
  local out=$BURN_MANY_LOGS/$number.out err=$BURN_MANY_LOGS/$number.err
  "$BURN_MANY_QUENDAR" "${options[@]}" -l "$line" -p "$BURN_MANY_IMAGE" </dev/null \
    >"$out" 2>"$err"
  status=$?
  echo "$status" >"$BURN_MANY_WORK/$number.status"
  result=failed
  [ "$status" -eq 0 ] && result=ok
  # One write a verdict, so that the lines of burns ending together never mix.
  printf '%s\t%s\t%s\t%s\n' "$line" "$result" "status $status ($(meaning_of "$status"))" \
    "$(said_by "$status" "$out" "$err")"
  return 0
}

export -f burn_one meaning_of said_by
export BURN_MANY_QUENDAR=$quendar BURN_MANY_IMAGE=$image BURN_MANY_WORK=$work BURN_MANY_LOGS=$logs

# Ctrl-C reaches every quendar, which stops its burn and says where; the runner itself waits
# for their verdicts.
trap '' INT
# shellcheck disable=SC2016 # the worker's shell expands $1 and $2
for i in "${!names[@]}"; do
  printf '%s\0%s\0' "${numbers[i]}" "${names[i]}"
done | xargs -0 -n 2 -P "$jobs" bash -c 'burn_one "$1" "$2"' "$program"

failed=0
for i in "${!names[@]}"; do
  status=
  [ -f "$work/${numbers[i]}.status" ] && read -r status <"$work/${numbers[i]}.status"
  if [ -z "$status" ]; then
    printf '%s\t%s\t%s\t%s\n' "${names[i]}" failed "no status" "its burn did not end"
    failed=$((failed + 1))
  elif [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
  fi
done
if [ $failed -gt 0 ]; then
  echo "$program: $failed of ${#names[@]} boards failed" >&2
  exit 1
fi
exit 0
