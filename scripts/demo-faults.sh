# Sourced by the checks of a play of the demo (scripts/play-check.sh, demo-play.sh and
# demo-damaged-run.sh): console lines that fail a play even when the demo goes on to its last
# stage. A read over a damaged page of the game's archive fails only the resource it was for, and
# the game may play on without it (a sound that stays silent, an effect that is not made); the
# line names the page, the archive and the resource.
#     demo_faults <file>...   prints the files' fault lines, at most five (nothing when none)
demo_fault_pattern='does not decompress to its [0-9]+ bytes \(method [0-9]+\): page [0-9]+ of |(Failed|No memory) reading pages [0-9]+ to [0-9]+ of '
demo_faults() { grep -hE "$demo_fault_pattern" "$@" 2>/dev/null | sort -u | head -n 5 || true; }
