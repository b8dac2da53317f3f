#!/usr/bin/env bash
# Starts or stops the local station for the host's fetch tests (a CTest fixture).
#   station.sh start <state dir> <repo root>   returns once the station printed "ready"
#   station.sh stop <state dir>                ends the station this script started
set -uo pipefail
action=$1
state=$2
pid_file=$state/station.pid
out_file=$state/station.out

case "$action" in
start)
  root=$3
  mkdir -p "$state"
  if [ -f "$pid_file" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; then
    kill -TERM "$(cat "$pid_file")" 2>/dev/null
    sleep 2
  fi
  : >"$out_file"
  nohup "$root/tools/station/run" --station-port 8790 --service-port 8791 \
    --icecast-port 8710 --tls-port 8792 --no-parent-watch \
    >"$out_file" 2>"$state/station.err" </dev/null &
  echo $! >"$pid_file"
  for _ in $(seq 1 120); do
    if grep -qx ready "$out_file"; then
      exit 0
    fi
    if ! kill -0 "$(cat "$pid_file")" 2>/dev/null; then
      echo "the station stopped before it was ready:" >&2
      cat "$state/station.err" >&2
      exit 1
    fi
    sleep 0.5
  done
  echo "the station was not ready within 60 s" >&2
  cat "$state/station.err" >&2
  exit 1
  ;;
stop)
  [ -f "$pid_file" ] || exit 0
  pid=$(cat "$pid_file")
  rm -f "$pid_file"
  kill -TERM "$pid" 2>/dev/null || exit 0
  for _ in $(seq 1 20); do
    kill -0 "$pid" 2>/dev/null || exit 0
    sleep 0.5
  done
  kill -KILL "$pid" 2>/dev/null
  exit 0
  ;;
*)
  echo "usage: station.sh start <state dir> <repo root> | stop <state dir>" >&2
  exit 2
  ;;
esac
