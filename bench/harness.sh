#!/usr/bin/env bash
# The benchmark harness behind ./zorv bench: every figure side by side with
# its reference in the same run (alternating runs, medians and spread),
# printed as one table and written to bench/results.md.
#
#   bench/harness.sh BUILD_DIR [--soak]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$1"
SOAK=0
[ "${2:-}" = "--soak" ] && SOAK=1
BIN="$BUILD/bin"
RUNS="${ZORV_BENCH_RUNS:-7}"
WORK="$(mktemp -d /tmp/zorv-bench-XXXXXX)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$WORK"' EXIT
ROWS="$WORK/rows.tsv"
: >"$ROWS"

export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export ZORV_MPV_AO=null

note() { printf '  %s\n' "$*" >&2; }

# row FIGURE OURS REFERENCE UNIT TARGET VERDICT
row() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$@" >>"$ROWS"; }

now_ms() { date +%s%3N; }

# median and spread (min-max) of the numbers on stdin: "median (min-max)"
stats() { sort -g | awk '{v[NR]=$1} END {if (!NR) {print "n/a"; exit}
    m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2
    printf "%.1f (%.1f-%.1f)\n", m, v[1], v[NR]}'; }
median() { cut -d' ' -f1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "n/a"}'; }
verdict_le() { awk -v r="$1" -v t="$2" 'BEGIN {print (r != "n/a" && r <= t) ? "met" : "MISSED"}'; }
verdict_lt() { awk -v r="$1" -v t="$2" 'BEGIN {print (r != "n/a" && r < t) ? "met" : "MISSED"}'; }
verdict_ge() { awk -v r="$1" -v t="$2" 'BEGIN {print (r != "n/a" && r >= t) ? "met" : "MISSED"}'; }

clip() { # clip NAME SECONDS
    local out="$WORK/$1"
    [ -s "$out" ] || ffmpeg -nostdin -loglevel error -y -f lavfi \
        -i "testsrc=size=352x240:rate=25:decimals=2" -f lavfi -i "sine=frequency=440" \
        -t "$2" -c:v mpeg1video -b:v 800k -c:a mp2 -f mpeg "$out"
    echo "$out"
}

# A private copy of the programs with settings of the bench's choosing.
programs() { # programs DIR KEY=VALUE...
    local dir="$1"; shift
    mkdir -p "$dir"
    cp "$BIN/ZorvKP" "$BIN/ZorvQRT" "$dir/"
    { echo "[Config]"; printf '%s\n' "$@"; } >"$dir/ZorvKP.cfg"
    echo "$dir"
}

# CPU time of all of a process's threads, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%d\n", s}'; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
fd_count() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }

# ---------------------------------------------------------------- open to first frame

bench_open() {
    note "open to first frame"
    local short kp ours=() ref=() i t
    # Five frames of H.264, which both programs show and then end on: "1 Time"
    # closes the player at the end of its clip, mpv stops after the frames it
    # is told. (A one-frame clip is held a second by mpv as a still image, in
    # both programs alike, which would hide the difference.)
    short="$WORK/short.mp4"
    [ -s "$short" ] || ffmpeg -nostdin -loglevel error -y -f lavfi \
        -i "testsrc=size=352x240:rate=25:decimals=2" -frames:v 5 -c:v libx264 \
        -pix_fmt yuv420p "$short"
    kp="$(programs "$WORK/open" ExeClose=1 Freeze=0 ScrClose=1)/ZorvKP"
    for i in $(seq "$RUNS"); do
        t=$(now_ms); QT_QPA_PLATFORM=offscreen timeout 20 "$kp" "$short" >/dev/null 2>&1 || true
        ours+=($(( $(now_ms) - t )))
        t=$(now_ms); timeout 20 mpv --no-config --vo=null --ao=null --frames=5 "$short" \
            >/dev/null 2>&1 || true
        ref+=($(( $(now_ms) - t )))
    done
    local o r
    o="$(printf '%s\n' "${ours[@]}" | stats)"; r="$(printf '%s\n' "${ref[@]}" | stats)"
    local q; q="$(ratio "$(echo "$o" | median)" "$(echo "$r" | median)")"
    row "start, open and show a 5-frame clip, ZorvKP clip vs mpv --frames=5 (ms)" "$o" "$r" "$q" "ratio <= 1.2" "$(verdict_le "$q" 1.2)"
}

# ---------------------------------------------------------------- playing and stopped

# Runs a command on the bench's X server for SECONDS and reports
# "cpu_percent rss_kb" of its process, measured after a settling second.
measure() { # measure SECONDS CMD...
    local secs="$1"; shift
    "$@" >/dev/null 2>&1 &
    local pid=$! t0 c0 c1 rss=0 r
    sleep 1.5
    c0=$(cpu_ns "$pid"); t0=$(now_ms)
    for _ in $(seq "$secs"); do
        sleep 1
        r=$(rss_kb "$pid"); [ "${r:-0}" -gt "$rss" ] && rss=$r
    done
    c1=$(cpu_ns "$pid")
    local el=$(( $(now_ms) - t0 ))
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    awk -v c=$((c1 - c0)) -v el="$el" -v rss="$rss" \
        'BEGIN {printf "%.2f %d\n", 100 * c / 1e6 / el, rss}'
}

bench_playing() {
    note "CPU and memory while playing (20 s, Xvfb)"
    local long kp secs="${ZORV_BENCH_PLAY_SECONDS:-20}"
    long="$(clip long.mpg 40)"
    kp="$(programs "$WORK/play" Freeze=0 Repeat=1 ScrMode=1)/ZorvKP"
    local oc=() orss=() rc=() rrss=() i a b
    for i in 1 2; do
        read -r a b < <(QT_QPA_PLATFORM=xcb measure "$secs" "$kp" "$long")
        oc+=("$a"); orss+=("$b")
        read -r a b < <(measure "$secs" mpv --no-config --vo=gpu,x11 --ao=null --loop "$long")
        rc+=("$a"); rrss+=("$b")
    done
    local o r q
    o="$(printf '%s\n' "${oc[@]}" | stats)"; r="$(printf '%s\n' "${rc[@]}" | stats)"
    q="$(ratio "$(echo "$o" | median)" "$(echo "$r" | median)")"
    row "CPU while playing a 352x240 clip (% of a core)" "$o" "$r" "$q" "ratio <= 1.1" "$(verdict_le "$q" 1.1)"
    o="$(printf '%s\n' "${orss[@]}" | awk '{print $1/1024}' | stats)"
    r="$(printf '%s\n' "${rrss[@]}" | awk '{print $1/1024}' | stats)"
    q="$(ratio "$(echo "$o" | median)" "$(echo "$r" | median)")"
    row "resident memory while playing (MiB)" "$o" "$r" "$q" "ratio <= 1.3" "$(verdict_le "$q" 1.3)"
}

bench_stopped() {
    note "CPU while stopped (the poll alone)"
    local long kp a b r i ours=() ref=()
    long="$(clip long.mpg 40)"
    kp="$(programs "$WORK/stop" Freeze=1)/ZorvKP"
    # The reference is a bare Qt window with the same 25 ms timer doing
    # nothing: the event loop's own cost, which no poll can go below.
    for i in 1 2; do
        read -r a b < <(QT_QPA_PLATFORM=xcb measure 10 "$kp" "$long"); ours+=("$a")
        read -r a b < <(QT_QPA_PLATFORM=xcb measure 10 "$BIN/qt_timer_floor"); ref+=("$a")
    done
    local o q
    o="$(printf '%s\n' "${ours[@]}" | stats)"; r="$(printf '%s\n' "${ref[@]}" | stats)"
    q="$(ratio "$(echo "$o" | median)" "$(echo "$r" | median)")"
    row "CPU while stopped, the poll alone, vs a bare Qt 25 ms timer (% of a core)" "$o" "$r" "$q" "< 0.5 %" "$(verdict_lt "$(echo "$o" | median)" 0.5)"
}

# ---------------------------------------------------------------- the parts' own benchmarks

# Bench programs print "figure<TAB>ours<TAB>reference<TAB>unit" lines; the
# target of each figure is looked up here by a word of its name.
bench_programs() {
    local prog
    for prog in "$BIN"/bench_*; do
        [ -x "$prog" ] || continue
        note "$(basename "$prog")"
        timeout 300 "$prog" 2>/dev/null | while IFS=$'\t' read -r fig ours ref unit; do
            [ -n "$fig" ] && [ -n "$ours" ] || continue
            # Three columns: a figure with no reference.
            [ -z "$unit" ] && { unit="$ref"; ref="-"; }
            target_of "$fig" "$ours" "$ref" "$unit"
        done || note "$(basename "$prog") failed"
    done
}

target_of() { # target_of FIGURE OURS REFERENCE UNIT
    local fig="$1" ours="$2" ref="$3" unit="$4" q="-" target="-" verdict="-"
    [[ "$ref" =~ ^[0-9.]+$ ]] && q="$(ratio "$ours" "$ref")"
    case "$fig" in
        # Lists of any size, and files that are no lists (bench_lists).
        *"as a list, load time"*) target="< 1000 ms"; verdict="$(verdict_lt "$ours" 1000)" ;;
        *"as a list, load peak memory"*) target="< 100 MiB"; verdict="$(verdict_lt "$ours" 100)" ;;
        *"1000000 entries, load time"*) target="< 3000 ms"; verdict="$(verdict_lt "$ours" 3000)" ;;
        *"1000000 entries, load peak memory"*) target="< 256 MiB"; verdict="$(verdict_lt "$ours" 256)" ;;
        *"second start"*) target="< 50 ms beyond the open"
            verdict="$(awk -v a="$ours" -v b="$ref" 'BEGIN {print (a - b < 50) ? "met" : "MISSED"}')" ;;
        *"posts per second"*) target=">= 20000/s"; verdict="$(verdict_ge "$ours" 20000)" ;;
        *"SETTEXT round trip median"*) target="< 1 ms"; verdict="$(verdict_lt "$ours" 1000)" ;;
        *"load 100000"*) target="< 300 ms"; verdict="$(verdict_lt "$ours" 300)" ;;
        *"MarkEntry"*) target="< 2.5 ms (advance: two of them < 5 ms)"; verdict="$(verdict_lt "$ours" 2.5)" ;;
        *"status position"*) target="< 20 us"; verdict="$(verdict_lt "$ours" 20)" ;;
        *"refusing a file"*) target="< 2000 ms"; verdict="$(verdict_lt "$ours" 2000)" ;;
        *"open to first frame, whole process"*) target="ratio <= 1.2"; verdict="$(verdict_le "$q" 1.2)" ;;
        *"CPU while playing"*) target="ratio <= 1.2"; verdict="$(verdict_le "$q" 1.2)" ;;
        *"CPU while stopped"*) target="< 0.5 %"; verdict="$(verdict_lt "$ours" 0.5)" ;;
        *"resident memory"*) target="ratio <= 1.3"; verdict="$(verdict_le "$q" 1.3)" ;;
        *) ;;
    esac
    row "$fig ($unit)" "$ours" "${ref:--}" "$q" "$target" "$verdict"
}

# ---------------------------------------------------------------- soak

bench_soak() {
    local minutes="${ZORV_SOAK_MINUTES:-30}" dir i
    note "soak: a ${minutes}-minute loop of a 3-clip list"
    dir="$(programs "$WORK/soak" Freeze=0)"
    printf '[ZorvQRT]\nEndless=1\nKPexit=1\n' >>"$dir/ZorvKP.cfg"
    for i in 1 2 3; do cp "$(clip "soak$i.mpg" 5)" "$dir/soak$i.mpg"; done
    printf ':::LIST\r\nsoak1.mpg\r\nsoak2.mpg\r\nsoak3.mpg\r\n' >"$dir/soak.QRT"
    QT_QPA_PLATFORM=offscreen "$dir/ZorvQRT" "$dir/soak.QRT" >/dev/null 2>&1 &
    local filer=$!
    QT_QPA_PLATFORM=offscreen "$BIN/zorvctl" wait filer 10000
    sleep 1 # the list loads just after the window appears
    QT_QPA_PLATFORM=offscreen "$BIN/zorvctl" click filer 1003
    sleep 20
    local kp; kp="$(pgrep -n -f "$dir/ZorvKP" || true)"
    local r0f r0k f0f f0k
    r0f=$(rss_kb "$filer"); r0k=$(rss_kb "$kp"); f0f=$(fd_count "$filer"); f0k=$(fd_count "$kp")
    sleep $(( minutes * 60 ))
    local r1f r1k f1f f1k
    r1f=$(rss_kb "$filer"); r1k=$(rss_kb "$kp"); f1f=$(fd_count "$filer"); f1k=$(fd_count "$kp")
    QT_QPA_PLATFORM=offscreen "$BIN/zorvctl" close filer || true
    sleep 1; kill "$filer" 2>/dev/null || true
    local g; g="$(awk -v a="$r1k" -v b="$r0k" 'BEGIN {printf "%.1f", b ? 100 * (a - b) / b : 0}')"
    row "soak: player resident memory (KiB), growth $g %" "$r1k" "$r0k" "$(ratio "$r1k" "$r0k")" "grows < 5 %" "$(verdict_lt "$g" 5)"
    g="$(awk -v a="$r1f" -v b="$r0f" 'BEGIN {printf "%.1f", b ? 100 * (a - b) / b : 0}')"
    row "soak: filer resident memory (KiB), growth $g %" "$r1f" "$r0f" "$(ratio "$r1f" "$r0f")" "grows < 5 %" "$(verdict_lt "$g" 5)"
    row "soak: player / filer file descriptors" "$f1k / $f1f" "$f0k / $f0f" "-" "no growth" \
        "$([ "$f1k" -le "$f0k" ] && [ "$f1f" -le "$f0f" ] && echo met || echo MISSED)"
}

# ---------------------------------------------------------------- run and report

if [ "$SOAK" -eq 1 ]; then
    bench_soak
else
    bench_open
    bench_playing
    bench_stopped
    bench_programs
fi

{
    echo "# Benchmarks"
    echo
    echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(uname -m); medians of alternating runs, spread (min-max) in brackets."
    echo
    echo "| figure | ours | reference | ratio | target | verdict |"
    echo "|---|---|---|---|---|---|"
    awk -F'\t' '{printf "| %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $4, $5, $6}' "$ROWS"
    if [ "$SOAK" -eq 0 ] && [ -f "$ROOT/bench/notes.md" ]; then echo; cat "$ROOT/bench/notes.md"; fi
} >"$WORK/results.md"
cat "$WORK/results.md"
if [ "$SOAK" -eq 1 ]; then
    { echo; echo "## Soak"; echo; echo "A ${ZORV_SOAK_MINUTES:-30}-minute loop of a 3-clip list (\`./zorv bench --soak\`)."
      echo; echo "| figure | end | start | ratio | target | verdict |"; echo "|---|---|---|---|---|---|"
      tail -n +7 "$WORK/results.md"; } >>"$ROOT/bench/results.md"
else
    cp "$WORK/results.md" "$ROOT/bench/results.md"
fi
