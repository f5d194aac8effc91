# Sourced by the scripts that run quendar against a simulated board.
#   start_sim NAME OUT [quendar-sim options...]
# starts build/bin/quendar-sim in the background with its output in OUT and sets sim_pid and,
# once the simulator says where it listens, sim_line; a simulator that has not said so within
# 5 seconds ends the script with a line for NAME.
#   stop_sim
# stops a started simulator and waits for it (it saves its state); nothing when none runs.
sim_pid=
sim_line=

start_sim() {
  local name=$1 out=$2
  shift 2
  : >"$out"  # there before the first look at it, whenever the background start gets to it
  build/bin/quendar-sim "$@" >>"$out" &
  sim_pid=$!
  for _ in $(seq 50); do
    sim_line=$(sed -n 's/^quendar-sim: listening on //p' "$out")
    [ -n "$sim_line" ] && return 0
    sleep 0.1
  done
  echo "$name: quendar-sim did not start" >&2
  exit 1
}

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
  fi
}
