# Sourced by the set-up commands: each stage prints one line and keeps its output in a log.
#   stage NAME "what it does" LOG command...
# On failure the log's last lines are shown with its name, and the script ends.
stage() {
  local name=$1 what=$2 log=$3
  shift 3
  mkdir -p "$(dirname "$log")"
  echo "$name: $what (log: $log)"
  if ! "$@" >"$log" 2>&1; then
    echo "$name: $what failed; the last lines of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
}
