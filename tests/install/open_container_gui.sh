#!/usr/bin/env bash
# Runs on an X server of its own (xvfb-run): starts the installed program with
# a container on its command line and answers the program's password prompt
# as a user does, with key strokes (xdotool). The main window then names the
# container's owner in its title. The program's terminal output goes to LOG.
# usage: open_container_gui.sh PROGRAM CONTAINER PASSWORD OWNER LOG
set -euo pipefail
program=$1 container=$2 password=$3 owner=$4 log=$5

"$program" "$container" > "$log" 2>&1 &
pid=$!
trap 'kill "$pid" 2> /dev/null || true' EXIT

# The program's visible window whose title starts with $1, if any.
window_titled() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2> /dev/null); do
    [[ "$(xdotool getwindowname "$w" 2> /dev/null)" == "$1"* ]] && echo "$w" && return
  done
  return 0
}
# Waits up to 60 s for such a window (a loaded machine starts the program slowly).
wait_window() {
  local w i
  for i in $(seq 1 300); do
    w=$(window_titled "$1")
    [ -n "$w" ] && echo "$w" && return
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.2
  done
  echo "FAIL: no window titled '$1'; the program's windows:" >&2
  for w in $(xdotool search --onlyvisible --pid "$pid" 2> /dev/null); do xdotool getwindowname "$w" >&2; done
  return 1
}

# The prompt ("Завантаження контейнера", the program starts in Ukrainian)
# offers the container of the command line with the focus on the password.
prompt=$(wait_window "Завантаження контейнера")
xdotool windowfocus --sync "$prompt"
xdotool type --delay 20 "$password"
xdotool key Return
# The container is open when the main window names its owner.
for i in $(seq 1 300); do
  for w in $(xdotool search --onlyvisible --pid "$pid" 2> /dev/null); do
    title=$(xdotool getwindowname "$w" 2> /dev/null || true)
    if [[ "$title" == *"\"$owner\""* ]]; then
      echo "shown: $title"
      exit 0
    fi
  done
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.2
done
echo "FAIL: no window names \"$owner\"; the program's windows:"
for w in $(xdotool search --onlyvisible --pid "$pid" 2> /dev/null); do xdotool getwindowname "$w"; done
exit 1
