#!/usr/bin/env bash
# The benchmark harness behind ./zorv bench: every figure side by side with
# its reference in the same run (alternating runs, medians and spread),
# printed as one table and written to bench/results.md.
#
#   bench/harness.sh BUILD_DIR [--soak]
#
# ZORV_BENCH_ONLY="open screen playing stopped programs:bench_filer ..." runs only
# those parts (a bare "programs" runs every bench program) and prints the
# table without writing bench/results.md.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$1"
SOAK=0
[ "${2:-}" = "--soak" ] && SOAK=1
BIN="$BUILD/bin"
RUNS="${ZORV_BENCH_RUNS:-7}"
# Every figure is the median of at least five alternating runs.
[ "$RUNS" -ge 5 ] || RUNS=5
export ZORV_BENCH_RUNS="$RUNS"
# The X server the programs draw on (./zorv bench starts it), whose own CPU
# is measured beside each side's.
XPID="${ZORV_XSERVER_PID:-}"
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

# median and spread (min-max) of the numbers on stdin: "median (min-max)",
# with DECIMALS places (one unless told: CPU shares of a fraction of a
# percent need two for their ratio to mean anything).
stats() { sort -g | awk -v d="${1:-1}" '{v[NR]=$1} END {if (!NR) {print "n/a"; exit}
    m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2
    f = "%." d "f"; printf f " (" f "-" f ")\n", m, v[1], v[NR]}'; }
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

h264() { # h264 NAME WIDTHxHEIGHT SECONDS
    local out="$WORK/$1"
    [ -s "$out" ] || ffmpeg -nostdin -loglevel error -y -f lavfi \
        -i "testsrc=size=$2:rate=25:decimals=2" -f lavfi -i "sine=frequency=440" \
        -t "$3" -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$out"
    echo "$out"
}

# The video output the engine ended on, from its log: both sides log the
# player's own messages (ZORV_MPV_LOG for ours, --msg-level for mpv).
MPV_LOG="all=no,cplayer=info"
vo_of() { grep -o 'VO: \[[a-z0-9_]*\]' "$1" 2>/dev/null | tail -1 | tr -d '[]' | cut -d' ' -f2 || true; }

# A private copy of the programs with settings of the bench's choosing.
programs() { # programs DIR KEY=VALUE...
    local dir="$1"; shift
    mkdir -p "$dir"
    cp "$BIN/ZorvKP" "$BIN/ZorvQRT" "$dir/"
    { echo "[Config]"; printf '%s\n' "$@"; } >"$dir/ZorvKP.cfg"
    echo "$dir"
}

# CPU time of all of a process's threads, in nanoseconds.
# (%.0f, not %d: mawk caps %d at 2^31 - 1, about two seconds.)
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {printf "%.0f\n", s}'; }
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
fd_count() { ls "/proc/$1/fd" 2>/dev/null | wc -l; }

# ---------------------------------------------------------------- open to first frame

bench_open() {
    note "start to first frame under X"
    local short kp ours=() ref=() i t log="$WORK/open.log" vo_ours="" vo_ref=""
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
        t=$(now_ms)
        QT_QPA_PLATFORM=xcb ZORV_MPV_LOG="$MPV_LOG" timeout 20 "$kp" "$short" >"$log" 2>&1 || true
        ours+=($(( $(now_ms) - t ))); vo_ours="$(vo_of "$log")"
        t=$(now_ms)
        timeout 20 mpv --no-config --vo=x11 --ao=null --frames=5 --msg-level="$MPV_LOG" "$short" \
            >"$log" 2>&1 || true
        ref+=($(( $(now_ms) - t ))); vo_ref="$(vo_of "$log")"
    done
    local o r
    o="$(printf '%s\n' "${ours[@]}" | stats)"; r="$(printf '%s\n' "${ref[@]}" | stats)"
    local q; q="$(ratio "$(echo "$o" | median)" "$(echo "$r" | median)")"
    row "start to first frame under X: ZorvKP on a 5-frame clip (vo ${vo_ours:-?}) vs mpv --vo=x11 --frames=5 (vo ${vo_ref:-?}) (ms)" "$o" "$r" "$q" "ratio <= 1.2" "$(verdict_le "$q" 1.2)"
}

# ---------------------------------------------------------------- on screen

# What a person waits for on screen (start, steps, seeks), the player beside
# mpv driven through its JSON IPC, both pinned to the same cores:
# bench_screen prints whole rows.
bench_screen() {
    note "on screen: start, steps and seeks beside mpv (cores ${ZORV_BENCH_CORES:-1-4})"
    [ -x "$BIN/bench_screen" ] || { note "bench_screen not built"; return 0; }
    "$BIN/bench_screen" 2>/dev/null | while IFS=$'\t' read -r fig ours ref q target verdict; do
        [ -n "$verdict" ] && row "$fig" "$ours" "$ref" "$q" "$target" "$verdict"
    done || note "bench_screen failed"
}

# ---------------------------------------------------------------- playing and stopped

# Runs a command on the bench's X server for SECONDS and reports
# "cpu_percent rss_kb xserver_cpu_percent vo window" of its process,
# measured after a settling second and a half; window is the client size
# (WxH) of the window titled $MEASURE_WINDOW, or "-".
measure() { # measure SECONDS CMD...
    local secs="$1"; shift
    local log="$WORK/measure.log"
    "$@" >"$log" 2>&1 &
    local pid=$! t0 c0 c1 x0=0 x1=0 rss=0 r size="-"
    sleep 1.5
    c0=$(cpu_ns "$pid"); [ -n "$XPID" ] && x0=$(cpu_ns "$XPID"); t0=$(now_ms)
    for _ in $(seq "$secs"); do
        sleep 1
        r=$(rss_kb "$pid"); [ "${r:-0}" -gt "$rss" ] && rss=$r
    done
    c1=$(cpu_ns "$pid"); [ -n "$XPID" ] && x1=$(cpu_ns "$XPID")
    local el=$(( $(now_ms) - t0 ))
    [ -n "${MEASURE_WINDOW:-}" ] && size="$(window_size "$MEASURE_WINDOW")"
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    local vo; vo="$(vo_of "$log")"
    awk -v c="$c1" -v c0="$c0" -v x="$x1" -v x0="$x0" -v el="$el" -v rss="$rss" -v vo="${vo:--}" \
        -v size="${size:--}" \
        'BEGIN {printf "%.2f %d %.2f %s %s\n", 100 * (c - c0) / 1e6 / el, rss, 100 * (x - x0) / 1e6 / el, vo, size}'
}

# The client size (WxH) of the window with this title, empty when none.
window_size() {
    xwininfo -name "$1" 2>/dev/null | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {if (w) print w "x" h}'
}

# play_rows LABEL CLIP SECONDS: CPU, memory and the X server's CPU while
# each side plays CLIP over and over, on the same final video output and in
# a window of the same size: the player's video window in "x 1" (its outer
# size the picture's, so the picture is scaled into the client), mpv's
# window given that client size (--geometry). The bench's screen holds
# both: on a smaller one the window manager shrinks mpv's window to the
# screen and mpv scales and draws a third of the pixels at 1080p.
play_rows() {
    local label="$1" clip="$2" secs="$3" kp i a b x v w size=""
    kp="$(programs "$WORK/play" Freeze=0 Repeat=1 ScrMode=1)/ZorvKP"
    local oc=() orss=() ox=() rc=() rrss=() rx=() vo_ours="" vo_ref="" w_ours="" w_ref=""
    for i in $(seq "$RUNS"); do
        read -r a b x v w < <(QT_QPA_PLATFORM=xcb ZORV_MPV_LOG="$MPV_LOG" MEASURE_WINDOW="$clip" \
            measure "$secs" "$kp" "$clip")
        oc+=("$a"); orss+=("$b"); ox+=("$x"); vo_ours="$v"; w_ours="$w"
        [ -z "$size" ] && [ "$w" != "-" ] && size="$w"
        read -r a b x v w < <(MEASURE_WINDOW="$(basename "$clip") - mpv" measure "$secs" \
            mpv --no-config --vo=x11 --ao=null --loop ${size:+--geometry="$size"} \
            --msg-level="$MPV_LOG" "$clip")
        rc+=("$a"); rrss+=("$b"); rx+=("$x"); vo_ref="$v"; w_ref="$w"
    done
    label="$label, windows $w_ours and $w_ref"
    local vos="vo $vo_ours vs mpv --vo=x11, vo $vo_ref"
    local o r q
    o="$(printf '%s\n' "${oc[@]}" | stats)"; r="$(printf '%s\n' "${rc[@]}" | stats)"
    q="$(ratio "$(echo "$o" | median)" "$(echo "$r" | median)")"
    row "CPU while playing $label, $vos (% of a core)" "$o" "$r" "$q" "ratio <= 1.1" "$(verdict_le "$q" 1.1)"
    o="$(printf '%s\n' "${orss[@]}" | awk '{print $1/1024}' | stats)"
    r="$(printf '%s\n' "${rrss[@]}" | awk '{print $1/1024}' | stats)"
    q="$(ratio "$(echo "$o" | median)" "$(echo "$r" | median)")"
    row "resident memory while playing $label, $vos (MiB)" "$o" "$r" "$q" "ratio <= 1.15" "$(verdict_le "$q" 1.15)"
    if [ -n "$XPID" ]; then
        # Two places: at 240p the X server does under 1 % of a core.
        o="$(printf '%s\n' "${ox[@]}" | stats 2)"; r="$(printf '%s\n' "${rx[@]}" | stats 2)"
        q="$(ratio "$(echo "$o" | median)" "$(echo "$r" | median)")"
        row "the X server's CPU while each side plays $label (% of a core)" "$o" "$r" "$q" "-" "-"
    fi
}

bench_playing() {
    local secs="${ZORV_BENCH_PLAY_SECONDS:-10}"
    note "CPU and memory while playing (${secs} s a run, Xvfb)"
    play_rows "a 352x240 MPEG-1 clip" "$(clip long.mpg 40)" "$secs"
    play_rows "a 1280x720 H.264 clip" "$(h264 hd720.mp4 1280x720 20)" "$secs"
    play_rows "a 1920x1080 H.264 clip" "$(h264 hd1080.mp4 1920x1080 20)" "$secs"
}

bench_stopped() {
    note "CPU while stopped (the poll alone)"
    local long kp a b r d i ours=() ref=() same=()
    long="$(clip long.mpg 40)"
    kp="$(programs "$WORK/stop" Freeze=1)/ZorvKP"
    # The reference is a bare Qt window with the same 25 ms timer doing
    # nothing: the event loop's own cost, which no poll can go below. The
    # second one also waits on the descriptors the player's loop waits on
    # (a pipe and a listening socket), so that what is left is the poll.
    for i in $(seq "$RUNS"); do
        read -r a b < <(QT_QPA_PLATFORM=xcb measure 10 "$kp" "$long"); ours+=("$a")
        read -r a b < <(QT_QPA_PLATFORM=xcb measure 10 "$BIN/qt_timer_floor"); ref+=("$a")
        read -r a b < <(QT_QPA_PLATFORM=xcb measure 10 "$BIN/qt_timer_floor" --descriptors); same+=("$a")
    done
    local o q
    o="$(printf '%s\n' "${ours[@]}" | stats 2)"; r="$(printf '%s\n' "${ref[@]}" | stats 2)"
    d="$(printf '%s\n' "${same[@]}" | stats 2)"
    q="$(ratio "$(echo "$o" | median)" "$(echo "$r" | median)")"
    row "CPU while stopped, the poll alone, vs a bare Qt 25 ms timer (% of a core)" "$o" "$r" "$q" "ratio <= 1.1" "$(verdict_le "$q" 1.1)"
    q="$(ratio "$(echo "$o" | median)" "$(echo "$d" | median)")"
    row "CPU while stopped, vs a Qt 25 ms timer waiting on the player's descriptors too (% of a core)" "$o" "$d" "$q" "-" "-"
}

# ---------------------------------------------------------------- the parts' own benchmarks

# Bench programs print "figure<TAB>ours<TAB>reference<TAB>unit" lines; the
# target of each figure is looked up here by a word of its name.
bench_programs() {
    local prog
    for prog in "$BIN"/bench_*; do
        [ -x "$prog" ] || continue
        # bench_screen prints whole rows of its own (bench_screen above).
        [ "$(basename "$prog")" = bench_screen ] && continue
        wanted "programs:$(basename "$prog")" || continue
        note "$(basename "$prog")"
        # The filer's list view is shown on the X server, as a person sees it.
        local platform=offscreen
        [ "$(basename "$prog")" = bench_filer ] && platform=xcb
        QT_QPA_PLATFORM=$platform timeout 600 "$prog" 2>/dev/null | while IFS=$'\t' read -r fig ours ref unit; do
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
        *"second start to RC_OPENED"*) target="< 50 ms beyond the open"
            verdict="$(awk -v a="$ours" -v b="$ref" 'BEGIN {print (a - b < 50) ? "met" : "MISSED"}')" ;;
        *"forwarding process alone"*) target="< 25 ms"; verdict="$(verdict_lt "$ours" 25)" ;;
        *"posts per second"*) target=">= 20000/s"; verdict="$(verdict_ge "$ours" 20000)" ;;
        *"SETTEXT round trip median"*) target="< 1 ms"; verdict="$(verdict_lt "$ours" 1000)" ;;
        *"load 100000"*) target="< 300 ms"; verdict="$(verdict_lt "$ours" 300)" ;;
        *"load 1000000"*) target="< 300 ms"; verdict="$(verdict_lt "$ours" 300)" ;;
        *"advance during play in a 1000-entry"*) ;;
        *"advance during play"*) target="ratio <= 2"; verdict="$(verdict_le "$q" 2)" ;;
        *"status position"*) target="< 20 us"; verdict="$(verdict_lt "$ours" 20)" ;;
        *"refusing a file"*) target="< 2000 ms"; verdict="$(verdict_lt "$ours" 2000)" ;;
        *"open to first frame, whole process"*) target="ratio <= 1.2"; verdict="$(verdict_le "$q" 1.2)" ;;
        # 2 hours at 24 fps (172800 pictures) scanned within 5 s; FFMS2 beside.
        *"picture index scan"*"pictures per second"*) target=">= 34560/s"; verdict="$(verdict_ge "$ours" 34560)" ;;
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
    QT_QPA_PLATFORM=offscreen "$BIN/zorvctl" click filer 1003 # PLAY (filer/ids.h)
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

ONLY="${ZORV_BENCH_ONLY:-}"
# wanted PART: whether this run measures PART ("programs:NAME" also when
# every program is asked for).
wanted() {
    [ -z "$ONLY" ] && return 0
    local w
    for w in $ONLY; do
        [ "$w" = "$1" ] || [ "$w" = "${1%%:*}" ] && return 0
        [[ "$1" != *:* && "$w" == "$1":* ]] && return 0
    done
    return 1
}

if [ "$SOAK" -eq 1 ]; then
    bench_soak
else
    wanted open && bench_open
    wanted screen && bench_screen
    wanted playing && bench_playing
    wanted stopped && bench_stopped
    wanted programs && bench_programs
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
if [ -n "$ONLY" ]; then
    note "a partial run (ZORV_BENCH_ONLY): bench/results.md left as it was"
elif [ "$SOAK" -eq 1 ]; then
    { echo; echo "## Soak"; echo; echo "A ${ZORV_SOAK_MINUTES:-30}-minute loop of a 3-clip list (\`./zorv bench --soak\`)."
      echo; echo "| figure | end | start | ratio | target | verdict |"; echo "|---|---|---|---|---|---|"
      tail -n +7 "$WORK/results.md"; } >>"$ROOT/bench/results.md"
else
    cp "$WORK/results.md" "$ROOT/bench/results.md"
fi
