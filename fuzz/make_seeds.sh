#!/usr/bin/env bash
# Builds the seed corpus of one fuzz target in OUT_DIR from the repository's test
# fixtures and the target's own seeds in fuzz/seeds/TARGET.
#   make_seeds.sh SOURCE_DIR TARGET OUT_DIR
set -eu
src=$1 target=$2 out=$3
fixtures=$src/tests/fixtures
marker=$'\n--8<--\n'
mkdir -p "$out"

# The hand-written hex images of the fixtures: "OFFSET: BYTES  # comment" lines and
# "size N"; bytes not listed are 0.
from_hex() {
  awk '
    { sub(/#.*/, "") }
    $1 == "size" { size = $2; next }
    NF >= 2 && $1 ~ /^[0-9]+:$/ {
      at = substr($1, 1, length($1) - 1) + 0
      for (i = 2; i <= NF; i++) byte[at + i - 2] = $i
    }
    END {
      for (i = 0; i < size; i++) printf "%s", (i in byte ? byte[i] : "00")
    }' "$1" | xxd -r -p
}

joined() {  # the files given, with the marker between them
  local first=1
  for f in "$@"; do
    [ $first -eq 1 ] || printf '%s' "$marker"
    cat "$f"
    first=0
  done
}

case $target in
  drop_door_sys) cp "$fixtures/drop-files/DOOR.SYS" "$out/" ;;
  drop_chain_txt) cp "$fixtures/drop-files/CHAIN.TXT" "$out/" ;;
  drop_pcboard_sys) cp "$fixtures"/drop-files/PCBOARD*.SYS "$out/" ;;
  door_config)
    for cfg in "$fixtures"/door-config/*.cfg; do cp "$cfg" "$out/"; done
    joined "$fixtures/door-config/gap.cfg" "$fixtures/drop-files/DOOR.SYS" >"$out/gap-with-drop"
    joined "$fixtures/door-config/pcb-linux.cfg" "$fixtures/drop-files/PCBOARD.SYS" \
      >"$out/pcb-with-drop"
    ;;
  bulletins)
    for bbs in "$fixtures"/standings/*.BBS; do
      stem=$(basename "$bbs" .BBS)
      joined "$bbs" "${bbs%.BBS}.ANS" >"$out/$stem"
    done
    ;;
  machine_file) cp "$fixtures"/machine/*.dat "$out/" ;;
  player_file) for f in "$fixtures"/players/*.hex; do from_hex "$f" >"$out/$(basename "$f" .hex)"; done ;;
  cycle_file) for f in "$fixtures"/cycle/*.hex; do from_hex "$f" >"$out/$(basename "$f" .hex)"; done ;;
esac
if [ -d "$src/fuzz/seeds/$target" ]; then cp "$src/fuzz/seeds/$target"/* "$out/"; fi
[ -n "$(ls -A "$out")" ] || { echo "no seeds for $target" >&2; exit 1; }
