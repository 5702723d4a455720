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
