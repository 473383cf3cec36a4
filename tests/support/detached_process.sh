# shellcheck shell=bash
# Starting and stopping the detached processes of a private test server.
# Sourced by pulse_server.sh and pipewire_server.sh, which run as ctest
# fixture tests: each process gets a session of its own and every standard
# stream redirected, so the script returns while the processes keep running.
# Each process is known by a pid file and its program name.

# True while the process in pid file $1 runs and is still the program $2
# (a pid left from an earlier boot or run may belong to something else now).
is_running() {
  local pid_file=$1 program=$2 pid state
  [[ -f $pid_file ]] || return 1
  pid=$(<"$pid_file")
  [[ $(cat "/proc/$pid/comm" 2>/dev/null) == "$program" ]] || return 1
  # A zombie nobody has reaped yet no longer plays or records.
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || true)
  [[ -n $state && $state != Z ]]
}

# Stops the process in pid file $1 if it is still program $2: TERM, up to
# 5 s to exit, then KILL.
stop_process() {
  local pid_file=$1 program=$2 pid
  if is_running "$pid_file" "$program"; then
    pid=$(<"$pid_file")
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      is_running "$pid_file" "$program" || break
      sleep 0.1
    done
    if is_running "$pid_file" "$program"; then
      kill -KILL "$pid" 2>/dev/null || true
      for _ in $(seq 20); do
        is_running "$pid_file" "$program" || break
        sleep 0.1
      done
    fi
  fi
  rm -f "$pid_file"
}

# Runs the rest of the arguments detached in a new session, with its pid in
# file $2, its standard output to file $3 and its errors to file $4, and
# returns once that process has become program $1.
start_detached() {
  local program=$1 pid_file=$2 out=$3 err=$4
  shift 4
  # The inner shell writes its own pid, and `exec` keeps it for the program.
  # shellcheck disable=SC2016  # $$ and $@ are the inner shell's
  setsid bash -c 'echo $$ >"$0"; exec "$@"' "$pid_file" "$@" </dev/null >"$out" 2>"$err" &
  for _ in $(seq 50); do
    is_running "$pid_file" "$program" && return 0
    sleep 0.1
  done
  return 1
}
