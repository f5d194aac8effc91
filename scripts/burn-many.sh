#!/usr/bin/env bash
# Burns one program image into every board of a list at once: one quendar a line (each
# quendar locks its own), and one verdict line a board as its burn ends.
#   scripts/burn-many.sh [-j N] [--logs DIR] [--quendar PROGRAM] [--] BOARDS IMAGE [OPTION...]
# BOARDS names one line a line (a device or a URL, as quendar's -l takes it); blanks around a
# name, empty lines and lines that begin with # are skipped; after a tab a line may carry its
# board's own reset, "--reset SEQUENCE" or "--reset-command COMMAND", in place of any reset
# the OPTIONs give. OPTIONs go to every quendar as they are (--verify, --after boot, -d1, ...). A verdict is four fields apart by tabs: the line as listed,
# ok or failed, "status N (what it means)", and what quendar said last about it. Exit status:
# 0 when every board was burned, 1 when any was not, 2 for a usage error or an image that
# cannot be burned (no board was touched).
set -uo pipefail

program=burn-many.sh
here=$(cd "$(dirname "$0")" && pwd)

usage() {
  cat >&2 <<EOF
usage: $program [-j N] [--logs DIR] [--quendar PROGRAM] [--] BOARDS IMAGE [OPTION...]
  BOARDS     a file of lines to burn, one device or URL a line (# comments, empty lines);
             after a tab, the board's own --reset SEQUENCE or --reset-command COMMAND
  IMAGE      the program image every board gets
  OPTION     passed to every quendar (--verify, --reset SEQUENCE, --after boot, -d1, ...)
  -j N       at most N burns at a time (default 0: all at once)
  --logs DIR keep each board's output in DIR/NUMBER.out and DIR/NUMBER.err, NUMBER being its
             line's number in BOARDS
  --quendar PROGRAM
             the quendar to run (default: build/bin/quendar of this tree, else quendar on PATH)
Each board's verdict is a line: LINE, ok or failed, its exit status and what it means, and
quendar's own words, apart by tabs. Exit status 0 when every board was burned, 1 when any was
not, 2 for a usage error or an image or options refused before any board was touched.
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

# TEXT with the blanks around it taken away.
trimmed() {
  local text=$1
  text=${text#"${text%%[![:space:]]*}"}
  printf '%s' "${text%"${text##*[![:space:]]}"}"
}

# OPTION...: the options without any reset they give, for a board whose line carries its own.
# A long option may be cut short as far as it stays clear: --reset-c is --reset-command.
without_reset() {
  local skip=0 option
  for option in "$@"; do
    if [ $skip -eq 1 ]; then
      skip=0
      continue
    fi
    case $option in
      --reset=* | --reset-*=*) ;;
      --reset | --reset-*) skip=1 ;;
      *) printf '%s\0' "$option" ;;
    esac
  done
}

# The lines of the list, their numbers in it and their own resets (an option and its value,
# or "none" and nothing).
names=()
numbers=()
reset_options=()
reset_values=()
number=0
while IFS= read -r raw || [ -n "$raw" ]; do
  number=$((number + 1))
  raw=${raw%$'\r'}
  name=$(trimmed "${raw%%$'\t'*}")
  own=
  case $raw in *$'\t'*) own=$(trimmed "${raw#*$'\t'}") ;; esac
  case $name in '' | '#'*) continue ;; esac
  case $own in
    '') option=none value= ;;
    '--reset '* | '--reset-command '*)
      option=${own%% *}
      value=$(trimmed "${own#* }")
      [ -n "$value" ] || refuse "$boards:$number: $option names nothing"
      ;;
    *) refuse "$boards:$number: after the tab a line takes --reset SEQUENCE or --reset-command COMMAND, not '$own'" ;;
  esac
  # A sequence quendar would refuse is refused here, with its words, before any board.
  if [ "$option" = --reset ] && ! said=$("$quendar" --reset "$value" --version 2>&1 >/dev/null); then
    refuse "$boards:$number: ${said%%$'\n'*}"
  fi
  names+=("$name")
  numbers+=("$number")
  reset_options+=("$option")
  reset_values+=("$value")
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

# quendar reads the whole image before it opens its line: run against a line that cannot be
# there, it checks the image (and the options) once, and a missing or bad image is refused
# here instead of on every board. Its record goes into the work directory.
# They are checked as the first board's quendar gets them, with its own reset.
checked_options=("${options[@]}")
if [ "${reset_options[0]}" != none ]; then
  mapfile -d '' -t checked_options < <(without_reset "${options[@]}")
  checked_options+=("${reset_options[0]}" "${reset_values[0]}")
fi
"$quendar" "${checked_options[@]}" --record "$work/check.jsonl" -l "$work/no-line" -p "$image" \
  </dev/null >/dev/null 2>"$work/check.err"
checked=$?
if [ $checked -eq 2 ]; then
  cat "$work/check.err" >&2
  echo "$program: quendar refuses these options; no board was touched" >&2
  exit 2
fi
if [ $checked -eq 255 ] || grep -Fqx -- "File, $image, not found" "$work/check.err"; then
  grep -v -e '^[[:space:]]*$' "$work/check.err" >&2
  echo "$program: $image cannot be burned; no board was touched" >&2
  exit 2
fi

# The workers run these four through xargs.
# shellcheck disable=SC2317
# STATUS SAID: the status's meaning, as quendar's manual gives it for a burn; a status 1 by
# the kind of failure that what quendar said names.
meaning_of() {
  case $1 in
    0) echo "burned" ;;
    1)
      case $2 in
        "Cannot open serial line "*) echo "the line cannot be opened" ;;
        "Serial line "*" lost"*) echo "the line was lost" ;;
        "...Exit: failed start-up handshake"*) echo "the board did not wake" ;;
        "quendar: reset step "* | "quendar: the reset command failed"*) echo "the board could not be reset" ;;
        "File, "*", not found") echo "the image cannot be read" ;;
        "Error during burn of file: "* | *": the program is "*" words, the board's program area"*)
          echo "the burn failed" ;;
        "Verify complete: "* | "quendar: verify: "*) echo "the verify failed" ;;
        *) echo "failed, as quendar says" ;;
      esac
      ;;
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
# NUMBER LINE RESET-OPTION RESET-VALUE: one burn and its verdict (RESET-OPTION "none" when the
# line carries no reset of its own). Its status stays in the work directory for the count, its
# quendar's pid there while it runs, for Ctrl-C (or SIGTERM, SIGHUP) to reach.
burn_one() {
  local number=$1 line=$2 reset_option=$3 reset_value=$4 status result said meaning pid signal what
  local stopped=$BURN_MANY_WORK/interrupted
  # One write a verdict, so that the lines of burns ending together never mix.
  if [ -e "$stopped" ]; then
    read -r signal what <"$stopped"
    echo interrupted >"$BURN_MANY_WORK/$number.status"
    printf '%s\t%s\t%s\t%s\n' "$line" failed "not begun" "$what came before its burn"
    return 0
  fi
  local -a options
  mapfile -d '' -t options <"$BURN_MANY_WORK/options"
  if [ "$reset_option" != none ]; then
    mapfile -d '' -t options < <(without_reset "${options[@]}")
    options+=("$reset_option" "$reset_value")
  fi
  local out=$BURN_MANY_LOGS/$number.out err=$BURN_MANY_LOGS/$number.err
  # Started in the background, where the shell would have it ignore Ctrl-C: quendar gets
  # SIGINT's default back until it takes the signal itself.
  env --default-signal=INT "$BURN_MANY_QUENDAR" "${options[@]}" -l "$line" \
    -p "$BURN_MANY_IMAGE" </dev/null >"$out" 2>"$err" &
  pid=$!
  echo "$pid" >"$BURN_MANY_WORK/$number.pid"
  # A signal that came while the burn began may have missed its pid.
  [ -e "$stopped" ] && read -r signal what <"$stopped" && kill -"$signal" "$pid" 2>/dev/null
  wait "$pid"
  status=$?
  rm -f "$BURN_MANY_WORK/$number.pid"
  echo "$status" >"$BURN_MANY_WORK/$number.status"
  said=$(said_by "$status" "$out" "$err")
  meaning=$(meaning_of "$status" "$said")
  result=failed
  [ "$status" -eq 0 ] && result=ok
  if [ "$status" -ne 0 ] && [ -e "$stopped" ]; then
    read -r signal what <"$stopped"
    meaning="stopped by $what"
  fi
  printf '%s\t%s\t%s\t%s\n' "$line" "$result" "status $status ($meaning)" "$said"
  return 0
}

export -f burn_one meaning_of said_by without_reset
export BURN_MANY_QUENDAR=$quendar BURN_MANY_IMAGE=$image BURN_MANY_WORK=$work BURN_MANY_LOGS=$logs

# Ctrl-C (a SIGINT to the runner) stops every burn: each running quendar gets it and says
# after which packet it stopped, no further burn begins, and the verdicts follow. The workers
# ignore it themselves, so that each lives to give its verdict. SIGTERM and SIGHUP to the
# runner reach every quendar the same way, so that none is left burning on its own.
# interrupt SIGNAL WHAT: the signal to pass on and how the verdicts name it.
interrupt() {
  echo "$1 $2" >"$work/interrupted"
  local pidfile pid
  for pidfile in "$work"/*.pid; do
    [ -e "$pidfile" ] && read -r pid <"$pidfile" && kill -"$1" "$pid" 2>/dev/null
  done
}
trap 'interrupt INT Ctrl-C' INT
trap 'interrupt TERM SIGTERM' TERM
trap 'interrupt HUP SIGHUP' HUP
(
  trap '' INT
  # shellcheck disable=SC2016 # the worker's shell expands $1 and $2
  for i in "${!names[@]}"; do
    printf '%s\0%s\0%s\0%s\0' "${numbers[i]}" "${names[i]}" "${reset_options[i]}" "${reset_values[i]}"
  done | xargs -0 -n 4 -P "$jobs" bash -c 'burn_one "$1" "$2" "$3" "$4"' "$program"
) &
workers=$!
# A signal ends the wait early, once its trap has run: the runner waits on for the verdicts.
while :; do
  wait "$workers"
  waited=$?
  if [ $waited -le 128 ] || ! kill -0 "$workers" 2>/dev/null; then break; fi
done

failed=0
for i in "${!names[@]}"; do
  status=
  [ -f "$work/${numbers[i]}.status" ] && read -r status <"$work/${numbers[i]}.status"
  if [ -z "$status" ]; then
    printf '%s\t%s\t%s\t%s\n' "${names[i]}" failed "no status" "its burn did not end"
    failed=$((failed + 1))
  elif [ "$status" != 0 ]; then
    failed=$((failed + 1))
  fi
done
if [ -e "$work/interrupted" ]; then
  read -r signal what <"$work/interrupted"
  echo "$program: interrupted by $what; $failed of ${#names[@]} boards failed" >&2
elif [ $failed -gt 0 ]; then
  echo "$program: $failed of ${#names[@]} boards failed" >&2
fi
[ $failed -eq 0 ]
