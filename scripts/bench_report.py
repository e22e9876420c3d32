#!/usr/bin/env python3
"""Turns the benchmark JSON of one run into docs/performance.md and prints the table.

Every benchmark runs at least 5 repetitions; each figure is given as min / median over them
with the spread (max - min), and each ratio is against a baseline measured in the same run.
"""
import json
import os
import platform
import statistics
import sys


def load(folder, name):
    """The run's context and, per benchmark name, the list of its repetitions."""
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        runs.setdefault(b.get("run_name", b["name"]), []).append(b)
    return data["context"], runs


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
        load = os.getloadavg()
    except OSError:
        load = (float("nan"),) * 3
    return (f"{cpu}, {context.get('num_cpus', '?')} CPUs, {platform.system()} "
            f"{platform.release()}, load average {load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f} "
            f"(1 / 5 / 15 min) at the end of the run, {context.get('date', '')}")


def spread(values, fmt, lower_is_better=True):
    """min / median (spread) of values, the best value first."""
    lo, hi = min(values), max(values)
    med = statistics.median(values)
    best = lo if lower_is_better else hi
    return f"{fmt.format(best)} / {fmt.format(med)} (±{fmt.format((hi - lo) / 2)})", med, best


def main():
    folder, target = sys.argv[1], sys.argv[2]
    rows = []  # (figure, best / median (spread), measured, goal, met)

    def add(figure, runs, key, fmt, goal=None, check=None, measured=None, lower=True):
        values = [r[key] for r in runs if key in r]
        if not values:
            return
        text, med, best = spread(values, fmt, lower)
        met = ""
        if check is not None:
            met = "yes" if check(med) else ("quiet rounds only" if check(best) else "no")
        rows.append((figure, text, measured(runs) if measured else "", goal or "", met))

    def med(runs, key):
        return statistics.median(r[key] for r in runs if key in r)

    link = load(folder, "link_bench")
    if link is None:
        sys.exit("bench: no link_bench results")
    context, b = link
    shown = set()

    def take(results, prefix):
        for k, v in results.items():
            if k == prefix or k.startswith(prefix + "/"):
                shown.add(k)
                return v
        return None

    o = take(b, "BM_Overhead")
    if o:
        key = "ratio_median" if all("ratio_median" in r for r in o) else "ratio"
        add("Serial round trip: RF_Data_Transcive / raw write-poll-read of the same frames on "
            "the same pty (alternating" + (", median of the pairs" if key != "ratio" else "") + ")",
            o, key, "{:.3f}", "<= 1.05 quiet", lambda x: x <= 1.05,
            lambda r: f"{med(r, 'library_ms') * 1000:.1f} us vs {med(r, 'raw_ms') * 1000:.1f} us")
        if all("cpu_ratio" in r for r in o):
            add("CPU per serial exchange: library / raw", o, "cpu_ratio", "{:.2f}", "<= 1.3",
                lambda x: x <= 1.3)
    for baud in (115200, 9600):
        w = take(b, f"BM_WireTime/{baud}")
        if w:
            add(f"Wire-time fidelity at {baud} baud: exchange time / wire time of "
                f"{int(w[0].get('reply_bytes', 0))} bytes at 10 bits a byte (against a nominal "
                f"value)", w, "ratio", "{:.3f}", "",
                None, lambda r: f"{med(r, 'exchange_ms'):.3f} ms vs {med(r, 'wire_ms'):.3f} ms")
    for t in (100, 200, 400, 2000):
        h = take(b, f"BM_HeaderTimeout/{t}")
        if h:
            key = "late_median_ms" if all("late_median_ms" in r for r in h) else "late_ms"
            add(f"Time-out {t} ms, silent reader: {'median ' if key != 'late_ms' else ''}"
                f"lateness in ms (against the nominal time-out; never early: earliest "
                f"{min(r['earliest_late_ms'] for r in h):+.2f} ms)",
                h, key, "{:.2f}", "median <= 0.3 ms", lambda x: x <= 0.3,
                (lambda r: f"worst {max(x['late_max_ms'] for x in r):.2f} ms")
                if all("late_max_ms" in r for r in h) else None)
            add(f"Time-out {t} ms: CPU time of the waiting thread / wall time", h, "cpu_ratio",
                "{:.4f}")
    g = take(b, "BM_GapTimeout")
    if g:
        add("30 ms gap bound: lateness in ms past (round trip + 30 ms)", g, "late_ms", "{:.2f}",
            "", None, lambda r: f"round trip {med(r, 'round_trip_ms'):.3f} ms")
    # Link benchmarks this report does not know by name: their ratio, as measured.
    for name, runs in sorted(b.items()):
        if name not in shown and any("ratio" in r for r in runs):
            add(f"{name}: ratio", runs, "ratio", "{:.3f}")

    readers = load(folder, "readers_bench")
    if readers:
        _, m = readers
        for n in (1, 2, 4, 8, 16):
            r = m.get(f"BM_ManyReaders/{n}/iterations:1/real_time")
            if r:
                add(f"{n} simulated reader{'s' if n > 1 else ''} at 115200 baud, a thread per "
                    f"handle: total exchanges per second / ({n} x one reader alone)", r, "ratio",
                    "{:.3f}", ">= 0.95", lambda x: x >= 0.95,
                    lambda r, n=n: f"{med(r, 'total_per_s'):.0f}/s vs {n} x "
                    f"{med(r, 'alone_per_s'):.0f}/s", lower=False)
        h = m.get("BM_HandleCall/iterations:1/real_time")
        if h:
            add("Handle call / the same RF_ call on one reader (lumarc_transceive / "
                "RF_Data_Transcive, one unpaced reader, blocks of 200 calls alternating, median of "
                "the block pairs)", h, "ratio",
                "{:.3f}", "<= 1.02", lambda x: x <= 1.02,
                lambda r: f"{med(r, 'handle_us'):.1f} us vs {med(r, 'rf_us'):.1f} us")

    console = load(folder, "console_bench")
    if console:
        _, c = console
        s = take(c, "BM_StartupExecToFirstPaint")
        if s:
            add("Start-up, exec to first painted main window (offscreen): console / a minimal Qt "
                "main window with the same flags (alternating)", s, "ratio", "{:.2f}", "<= 1.3",
                lambda x: x <= 1.3,
                lambda r: f"{med(r, 'console_ms'):.1f} ms vs {med(r, 'minimal_ms'):.1f} ms")
        p = take(c, "BM_CardRequestPolling")
        if p:
            # The quiet goal on a quiet machine (1-minute load under one), else the loaded one.
            try:
                quiet = os.getloadavg()[0] < 1.0
            except OSError:
                quiet = True
            floor = 0.99 if quiet else 0.97
            add("Automatic card request: passes per second / (1 / (10 ms + one find, as the "
                "worker makes it))", p,
                "ratio", "{:.3f}",
                f">= 0.99 quiet, >= 0.97 loaded (judged: {'quiet' if quiet else 'loaded'})",
                lambda x: x >= floor,
                lambda r: (f"{med(r, 'passes_per_s'):.1f}/s vs {med(r, 'bound_per_s'):.1f}/s; "
                           f"the worker's find {med(r, 'find_ms'):.3f} ms, "
                           f"{med(r, 'busy_find_ms'):.3f} ms in a busy loop"),
                lower=False)
        burst = take(c, "BM_LogBurst")
        if burst:
            add("Message log, burst of 2,000 worker lines (none dropped): lines per second / "
                "the same lines appended one by one to a bare QPlainTextEdit", burst, "ratio",
                "{:.2f}", "", None,
                lambda r: f"{med(r, 'lines_per_s'):.0f}/s vs {med(r, 'bare_lines_per_s'):.0f}/s",
                lower=False)
            add("Message log, burst: GUI event-loop tick lateness p99, ms (idle baseline beside)",
                burst, "tick_p99_ms", "{:.2f}", "< 16 ms", lambda x: x < 16,
                lambda r: f"idle p99 {med(r, 'idle_tick_p99_ms'):.2f} ms")
        for n in (100000, 1000000):
            f = take(c, f"BM_LogFlood/{n}")
            if not f:
                continue
            label = f"Message log, sustained flood of {n:,} worker lines"
            add(f"{label}: GUI event-loop tick lateness p99, ms (idle baseline beside)", f,
                "tick_p99_ms", "{:.2f}", "< 16 ms", lambda x: x < 16,
                lambda r: f"idle p99 {med(r, 'idle_tick_p99_ms'):.2f} ms, worst "
                          f"{med(r, 'tick_max_ms'):.1f} ms")
            add(f"{label}: lines per second shown (the rest dropped, with a notice)", f,
                "shown_per_s", "{:.0f}", ">= 30k", lambda x: x >= 30000,
                lambda r: f"{med(r, 'dropped'):.0f} of {n:,} dropped in {med(r, 'seconds'):.2f} s",
                lower=False)
            add(f"{label}: resident memory after them, MB above the process before them", f,
                "rss_growth_mb", "{:.1f}", "<= 10 MB", lambda x: x <= 10)

    pcsc = load(folder, "pcsc_bench")
    if pcsc:
        _, q = pcsc
        t = q.get("BM_PcscTransmit/iterations:1/real_time")
        if t:
            add("PC/SC: SCardTransmit through pcscd and the driver / (the handle API call + "
                "SCardTransmit through pcscd to a do-nothing driver), alternating, median of the "
                "pairs", t, "ratio", "{:.3f}", "<= 1.1", lambda x: x <= 1.1,
                lambda r: f"{med(r, 'driver_us'):.0f} us vs {med(r, 'handle_us'):.0f} us + "
                          f"{med(r, 'null_us'):.0f} us")
        e = q.get("BM_PcscEvents/iterations:1/real_time")
        if e:
            add("PC/SC: card insertion in the simulator to SCardGetStatusChange seeing it, "
                "median ms (against a nominal bound)", e, "insert_median_ms", "{:.1f}",
                "median <= 50 ms", lambda x: x <= 50,
                lambda r: f"worst {max(x['insert_max_ms'] for x in r):.1f} ms; removal "
                          f"{med(r, 'remove_median_ms'):.1f} ms")

    width = max(len(r[0]) for r in rows)
    for r in rows:
        print(f"{r[0]:<{width}}  {r[1]:>28}  {r[2]}  {r[3]} {r[4]}")

    lines = [
        "# Performance",
        "",
        "Produced by `scripts/bench.sh` (Google Benchmark, `bench/`), the one command that",
        "writes this page. Every benchmark runs at least 5 repetitions; each figure is given as",
        "best / median over them, with the spread (± half the range). Every ratio is against a",
        "baseline measured in the same run (alternating where the row says so), so runs on",
        "different machines compare; where a figure is against a nominal value instead (a",
        "time-out, a wire time), the row says so. \"Goal met\" judges the median; \"quiet",
        "rounds only\" means the best repetition meets the goal but the median does not.",
        "",
        f"Machine: {machine(context)}.",
        "",
        "| figure | best / median (spread) | measured (medians) | goal | goal met |",
        "|---|---|---|---|---|",
    ]
    lines += [f"| {r[0]} | {r[1]} | {r[2]} | {r[3]} | {r[4]} |" for r in rows]
    lines += [
        "",
        "Method:",
        "",
        "- The simulator runs in the same process on a pty (protocol 1, 115200 baud unless said).",
        "- Many readers: one simulator per reader, each on its own pty paced at 115200 baud,",
        "  each open on its own handle driven by its own thread; each repetition runs four",
        "  rounds of one reader alone for 0.25 s and all N together for 0.25 s, the order",
        "  alternating between rounds.",
        "- Handle call: one unpaced simulated reader, connected in turn to the default link and",
        "  to a handle (connecting outside the timing); blocks of 200 calls alternate sides.",
        "- PC/SC: pcscd runs in a user and mount namespace of its own with two readers: a",
        "  simulated reader (a Type A ISO14443-4 card, SELECT by AID) through the driver, and a",
        "  driver that answers 90 00 at once. The baseline is the same APDU on a second",
        "  simulated reader through the handle API plus the do-nothing driver's round trip",
        "  through pcscd. Events: the card is taken out and put back in the simulator, 25",
        "  times a repetition; the time runs to the client's SCardGetStatusChange seeing it.",
        "- Time-outs: a silent reader; lateness is the time past the bound. A negative earliest",
        "  value would mean a time-out fired early.",
        "- Start-up: the benchmark starts each program with `posix_spawn` and reads the",
        "  CLOCK_MONOTONIC time it prints once its main window has painted",
        "  (`LUMARC_FIRST_PAINT_EXIT=1`); both run offscreen with the same environment.",
        "- Message log: a worker thread calls `AppendInfo` as fast as it can while the GUI",
        "  thread runs its event loop with a 1 ms precise timer; a tick's lateness is how much",
        "  later than 1 ms after the previous one it came. \"Shown\" counts lines that reached",
        "  the log; lines beyond the waiting queue's bound are dropped and one line in the log",
        "  says how many. Memory is the resident set after the flood has been drained, against",
        "  the same process just before it.",
        "- Automatic card request: the page's worker against the simulator with a card in the",
        "  field for 2 s a repetition; the rate is the cadence from the first pass's line to the",
        "  last one's. The bound takes the worker's own finds, timed as it makes them: after",
        "  each pause both threads wake from idle, which on this virtual machine costs a few",
        "  tenths of a millisecond more than a find in a busy loop (shown beside).",
        "",
        "Quiet machine: the figures above come from whatever load the machine had (the load",
        "average is given with it); on a loaded machine timing figures spread and the best",
        "repetition is the nearer to a quiet machine's. For figures to compare, run",
        "`scripts/bench.sh` with nothing else running.",
        "",
        "Start-up, where the time goes (a separate profile on this 2-core virtual machine,",
        "December 2026: wall-clock marks in both programs, `perf`, `strace`, best of 25 runs):",
        "",
        "- Both programs spend 20 to 25 ms from exec to `main` (loading Qt), 5 ms in",
        "  `QApplication`, 7 ms creating the first status bar (fontconfig's first use) and",
        "  11 ms filling the 4 MB backing store: a first touch of a page costs about 12 µs",
        "  here, 1,000 pages.",
        "- The console builds for about 9.5 ms more: the device page 4.5 ms (its font and",
        "  dialog units 2 ms, its controls 1.1 ms, the port scan 1.3 ms), the log, the tree,",
        "  the menus and the first log line the rest.",
        "- Its first paint takes about 12.5 ms more, drawing some 45 controls for the first",
        "  time: each font's glyphs and the style's pictures of each size of combo box and",
        "  button are made once. Qt 6.4's raster engine hands every fill taller than 96 rows",
        "  (here the three tall scroll bars and the group-box frames) to its thread pool and",
        "  waits for it; on this machine the wake-ups cost 3 to 4 ms of the first paint",
        "  (measured by keeping those fills on the GUI thread). The style's pictures leave",
        "  the heap 1.4 MB larger than the minimal window's: more first-touch page faults.",
        "- Without the device page the console starts at 1.16 times the minimal window. The",
        "  goal would need the page, built and painted, to cost under about 8 ms.",
    ]
    # The Windows figures come from scripts/test-windows.sh --bench under wine, not from this
    # run: the section is kept as it stands.
    windows = ""
    try:
        with open(target) as f:
            previous = f.read()
        at = previous.find(WINDOWS_SECTION)
        if at >= 0:
            windows = "\n" + previous[at:].rstrip("\n") + "\n"
    except OSError:
        pass
    with open(target, "w") as f:
        f.write("\n".join(lines) + "\n" + windows)
    print(f"bench: wrote {target}")


WINDOWS_SECTION = "## Windows under wine"


if __name__ == "__main__":
    main()
