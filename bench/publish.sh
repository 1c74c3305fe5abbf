#!/usr/bin/env bash
# `ztctl publish` with 16 controllers at a 25 ms interval: its CPU against the same polling
# with nothing published (the broker's address has no broker, so the publisher never gets to
# publish), and against sixteen raw pollers (bench_line's floor: a thread each, a blocking
# POSIX client that asks at every 25 ms deadline), all measured alike from outside, the sides
# taking turns; then its resident memory while the broker is away for a minute. Everything on
# loopback; every process is ended by its own id.
#   bench/publish.sh BUILD [ROUNDS] [SECONDS] [DOWN_SECONDS]
set -euo pipefail
build=${1:?build folder}
rounds=${2:-5}
seconds=${3:-20}
down=${4:-60}
ztsim=$build/sim/ztsim
ztctl=$build/cli/ztctl
bench_line=$build/bench/bench_line
tick=$(getconf CLK_TCK)
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null || true; kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

"$ztsim" --controllers 16 --bind 127.0.0.1 --tcp-port 0 --udp-port 0 --password zt >"$work/sim.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q listening "$work/sim.out" && break; sleep 0.05; done
read -r tcp udp < <(sed -E 's/.*tcp 127\.0\.0\.1:([0-9]+) udp ([0-9]+).*/\1 \2/' "$work/sim.out")

broker_port=$(free_port)
absent_port=$(free_port)
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" >"$work/mosquitto.conf"
[ "$(id -u)" -ne 0 ] || printf 'user %s\n' "$(id -un)" >>"$work/mosquitto.conf"
mosquitto_bin=$(command -v mosquitto || echo /usr/sbin/mosquitto)
start_broker() {
  "$mosquitto_bin" -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
  broker=$!
  pids+=("$broker")
  sleep 0.5
}
start_broker

publisher() { # broker port; prints the pid
  ZTCTL_PASSWORD=zt "$ztctl" --broadcast 127.255.255.255 --discovery-port "$udp" --port "$tcp" --timeout 2000 \
    publish --broker "127.0.0.1:$1" --interval 25 --client-id "bench-$1" >/dev/null 2>"$work/publish-$1.err" &
  echo $!
}

# The sixteen raw pollers, logged in to the same controllers, for longer than a measurement;
# prints the pid.
pollers() {
  QT_QPA_PLATFORM=offscreen "$bench_line" pollers "$tcp" 16 1 $((seconds + 8)) >/dev/null 2>"$work/pollers.err" &
  echo $!
}

# CPU in percent of one processor over `seconds`, after five seconds of warm-up: of the
# publisher with the broker at port $1, or of the raw pollers for "raw".
measure() {
  local pid
  if [ "$1" = raw ]; then pid=$(pollers); else pid=$(publisher "$1"); fi
  pids+=("$pid")
  sleep 5
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v a="$after" -v b="$before" -v t="$tick" -v s="$seconds" 'BEGIN { printf "%.3f", (a - b) / t / s * 100 }'
}

ratio() { awk -v p="$1" -v q="$2" 'BEGIN { printf "%.3f", (q > 0 ? p / q : 0) }'; }

ratios=()
rawRatios=()
published=()
polled=()
raw=()
for ((r = 0; r < rounds; r++)); do
  sides=("$broker_port" "$absent_port" raw)
  for ((k = 0; k < 3; k++)); do
    side=${sides[$(((r + k) % 3))]}
    figure=$(measure "$side")
    case $side in
      raw) w=$figure ;;
      "$broker_port") p=$figure ;;
      *) q=$figure ;;
    esac
  done
  published+=("$p")
  polled+=("$q")
  raw+=("$w")
  ratios+=("$(ratio "$p" "$q")")
  rawRatios+=("$(ratio "$p" "$w")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
range() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }

echo
echo "| figure                                         |        published |    not published | ratio median (range) | goal   |"
echo "|------------------------------------------------|------------------|------------------|----------------------|--------|"
printf '| %-46s | %14s %% | %14s %% | %s (%s, n=%d) | <= 1.2 |\n' "CPU of publish, 16 controllers at 25 ms" \
  "$(median "${published[@]}")" "$(median "${polled[@]}")" "$(median "${ratios[@]}")" "$(range "${ratios[@]}")" "$rounds"
printf '| %-46s | %14s %% | %14s %% | %s (%s, n=%d) | <= 1.3 |\n' "CPU of publish against 16 raw pollers" \
  "$(median "${published[@]}")" "$(median "${raw[@]}")" "$(median "${rawRatios[@]}")" "$(range "${rawRatios[@]}")" "$rounds"

# Memory while the broker is away: sampled every five seconds.
pid=$(publisher "$broker_port")
pids+=("$pid")
sleep 10
first=$(rss_kib "$pid")
kill "$broker"
samples=()
for ((t = 0; t < down; t += 5)); do
  sleep 5
  samples+=("$(rss_kib "$pid")")
done
last=${samples[-1]}
most=$(printf '%s\n' "${samples[@]}" | sort -n | tail -1)
start_broker
sleep 3
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
echo
printf 'Resident memory of publish while the broker was away for %d s (goal: flat): %d KiB at the\n' "$down" "$first"
printf 'start, %d KiB at the end, %d KiB at most (%+d KiB).\n' "$last" "$most" "$((last - first))"
echo
echo "Not published: the same publisher with no broker at its address, so it polls and never"
echo "publishes. Raw pollers: bench_line's floor, sixteen threads of blocking POSIX clients"
echo "asking at every 25 ms deadline. Every side's CPU is read from /proc in clock ticks."
