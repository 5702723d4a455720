# Sourced by the scripts that run Playhost in tests: makes the temporary folder $work (removed
# on exit) and points the user folders (HOME, XDG) and the instance lock into it. Headless, as
# a player without a display runs it: no display and no SDL video driver, so the window layer
# runs on its own and SDL is never loaded.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_RUNTIME_DIR="$work/run"
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"

# The exit status a run of Playhost stands for: LeakSanitizer's tracer itself sometimes crashes
# at the very end of a process that ended well ("Tracer caught signal 11", then "LeakSanitizer
# has encountered a fatal error", exit 1): a fault of the sanitizer's run-time, not a leak (a leak
# is reported as "detected memory leaks"). Such a run counts as the 0 the program gave; every
# other status stays.
#     status=$(playhost_run_status "$status" <console file> <error file>)
playhost_run_status() {
  if [ "$1" -eq 1 ] && grep -q "^Tracer caught signal" "$3" && grep -q "LeakSanitizer has encountered a fatal error" "$3" &&
     ! grep -q "detected memory leaks" "$3" && grep -q "shutdown complete, exit code 0$" "$2"; then
    echo "run: LeakSanitizer's tracer crashed after a complete shutdown with exit code 0; counted as 0" >&2
    echo 0
  else
    echo "$1"
  fi
}
