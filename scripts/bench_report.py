#!/usr/bin/env python3
"""Turns the benchmark JSON of one run into docs/performance.md and prints the table."""
import json
import os
import platform
import sys


def load(folder, name):
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        data = json.load(f)
    return data["context"], {b["name"]: b for b in data["benchmarks"] if b.get("run_type") != "aggregate"}


def machine(context):
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    try:
        load = os.getloadavg()[0]
    except OSError:
        load = float("nan")
    return (f"{cpu}, {context.get('num_cpus', '?')} CPUs, {platform.system()} "
            f"{platform.release()}, load average {load:.1f} at the end of the run, "
            f"{context.get('date', '')}")


def main():
    folder, target = sys.argv[1], sys.argv[2]
    link = load(folder, "link_bench")
    if link is None:
        sys.exit("bench: no link_bench results")
    context, b = link
    rows = []

    def find(results, prefix):
        return next((v for k, v in results.items() if k.split("/")[0] == prefix.split("/")[0]
                     and k.startswith(prefix)), None)

    def ms(x):
        return f"{x:.3f} ms"

    o = find(b, "BM_Overhead")
    rows.append(("Library overhead: RF_Data_Transcive round trip / raw write-poll-read of the "
                 "same frames on the same pty (alternating)", f"{o['ratio']:.2f}",
                 f"{ms(o['library_ms'])} vs {ms(o['raw_ms'])}"))
    for baud in (115200, 9600):
        w = find(b, f"BM_WireTime/{baud}/")
        if w:
            rows.append((f"Wire-time fidelity at {baud} baud: exchange time / reply frame wire "
                         f"time ({int(w['reply_bytes'])} bytes x 10 bits)", f"{w['ratio']:.2f}",
                         f"{ms(w['exchange_ms'])} vs {ms(w['wire_ms'])}"))
    for t in (100, 200, 400, 2000):
        h = find(b, f"BM_HeaderTimeout/{t}/")
        if h:
            rows.append((f"Header time-out {t} ms: time to the status / time-out "
                         f"(never early: earliest {h['earliest_late_ms']:+.2f} ms)",
                         f"{h['ratio']:.3f}", f"late by {h['late_ms']:.2f} ms on average"))
            rows.append((f"Header time-out {t} ms: CPU time of the waiting thread / wall time",
                         f"{h['cpu_ratio']:.4f}", ""))
    g = find(b, "BM_GapTimeout")
    if g:
        rows.append(("30 ms gap bound: (time to the status - one round trip) / 30 ms",
                     f"{g['ratio']:.3f}",
                     f"late by {g['late_ms']:.2f} ms, round trip {ms(g['round_trip_ms'])}"))
        rows.append(("30 ms gap bound: CPU time of the waiting thread / wall time",
                     f"{g['cpu_ratio']:.4f}", ""))

    console = load(folder, "console_bench")
    if console:
        _, c = console
        start = find(c, "BM_ConsoleStartup")
        base = find(c, "BM_MinimalWindowStartup")
        if start and base:
            rows.append(("Console start-up to the first painted window (offscreen) / a minimal "
                         "Qt main window", f"{start['real_time'] / base['real_time']:.2f}",
                         f"{start['real_time']:.1f} vs {base['real_time']:.1f} {start['time_unit']}"))
        poll = find(c, "BM_CardRequestPolling")
        if poll:
            rows.append(("Automatic card request: passes per second / (1 / (10 ms + one "
                         "exchange))", f"{poll['ratio']:.3f}",
                         f"{poll['passes_per_s']:.1f}/s vs {poll['bound_per_s']:.1f}/s"))
        log = find(c, "BM_LogFromWorker")
        if log:
            rows.append(("Message log: lines per second from a worker thread / lines per second "
                         "into a bare QPlainTextEdit", f"{log['ratio']:.3f}",
                         f"{log['lines_per_s']:.0f}/s vs {log['bare_lines_per_s']:.0f}/s"))
            rows.append(("Message log: worst GUI event-loop latency while appending / the 1 ms "
                         "sampling period", f"{log['latency_ratio']:.2f}",
                         f"{log['latency_max_ms']:.2f} ms; idle worst {log['idle_max_ms']:.2f} ms"))

    width = max(len(r[0]) for r in rows)
    for r in rows:
        print(f"{r[0]:<{width}}  {r[1]:>8}  {r[2]}")

    lines = [
        "# Performance",
        "",
        "Produced by `scripts/bench.sh` (Google Benchmark, `bench/`). Every figure is a ratio",
        "against a baseline measured in the same run, so runs on different machines compare;",
        "the absolute times beside them only say where the ratio came from.",
        "",
        f"Machine: {machine(context)}.",
        "",
        "| figure | ratio | measured |",
        "|---|---:|---|",
    ]
    lines += [f"| {r[0]} | {r[1]} | {r[2]} |" for r in rows]
    lines += [
        "",
        "Notes:",
        "",
        "- The simulator runs in the same process on a pty (protocol 1, 115200 baud unless said).",
        "- Wire-time fidelity: only the simulator's replies are paced; a pty does not pace what",
        "  the library writes, so the request bytes are not part of the wire time.",
        "- Time-outs: a silent reader; \"late\" is the time past the bound. A negative earliest",
        "  value would mean a time-out fired early.",
        "- Gap bound: the reader sends half of its reply (the header and part of the body), then",
        "  nothing; the body read gives up at the 30 ms gap. The baseline round trip covers the",
        "  travel of the bytes that did come; it is a mean, so single runs can come out a",
        "  fraction of a millisecond under 30 ms without the gap firing early.",
        "- The machine's load shows in every figure that involves the simulator's thread; the",
        "  load average is given with the machine.",
    ]
    with open(target, "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"bench: wrote {target}")


if __name__ == "__main__":
    main()
