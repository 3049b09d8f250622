#!/usr/bin/env python3
"""Turns one run of the benchmarks into build/bench/report/report.md and plot.svg.

Inputs: the native benchmarks' JSON (Google Benchmark, with repetitions: medians are used) and
the Wine timing program's JSON. Only the standard library is used.
"""
import argparse
import datetime
import json
import math
import os
import platform
import re

OPEN_RATIO_TARGET = 1.05
STRING_ATTRIBUTE_TARGETS_NS = {(1, 18): 50.0, (16, 68): 2000.0}
NTH_ITEM_TARGETS_NS = {(1, 18): 50.0, (16, 68): 2000.0}


def to_ns(value, unit):
    return value * {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[unit]


def native_medians(path):
    with open(path) as f:
        data = json.load(f)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred"):
            medians[b["run_name"]] = {"error": b.get("error_message", "error")}
            continue
        medians[b["run_name"]] = b
    return data.get("context", {}), medians


def machine_description():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return cpu, os.cpu_count(), platform.release()


def fmt_us(ns):
    return "%.2f" % (ns / 1e3) if ns < 1e5 else "%.0f" % (ns / 1e3)


def met(flag):
    return "met" if flag else "**missed**"


def open_close_rows(medians, wine):
    rows = []
    wine_by_devices = {r["devices"]: r for r in wine.get("openClose", [])}
    for name, b in sorted(medians.items()):
        m = re.fullmatch(r"openClose/(\d+)", name)
        if not m:
            continue
        devices = int(m.group(1))
        bare = medians.get("bareWalk/%d" % devices)
        if "error" in b or bare is None or "error" in bare:
            rows.append({"devices": devices, "error": b.get("error") or (bare or {}).get("error", "missing")})
            continue
        row = {
            "devices": devices,
            "native_module_ns": to_ns(b["real_time"], b["time_unit"]),
            "native_bare_ns": to_ns(bare["real_time"], bare["time_unit"]),
            "windows_calls": b.get("windowsCalls"),
            "lock_enters": b.get("moduleLockEnters"),
        }
        w = wine_by_devices.get(devices)
        if w:
            row["wine_module_ns"] = w["moduleMedianUs"] * 1e3
            row["wine_bare_ns"] = w["bareMedianUs"] * 1e3
            row["wine_rounds"] = w["rounds"]
        rows.append(row)
    rows.sort(key=lambda r: r["devices"])
    return rows


def svg_plot(rows, path):
    """Three panels: cost against devices natively and under Wine (module and bare walk, log
    scale), and the ratio module / bare walk on both with the target line."""
    width, height = 1080, 380
    panel_w, panel_h = 300, 260
    left0, top = 70, 50
    gap = 60
    xs = [r["devices"] for r in rows if "error" not in r]
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="12">'
           % (width, height), '<rect width="100%" height="100%" fill="white"/>']

    def x_of(i, left):
        return left + (i + 0.5) * panel_w / max(len(xs), 1)

    def panel(index, title, series, log, y_label, target=None):
        left = left0 + index * (panel_w + gap)
        values = [v for _, _, vals, _ in series for v in vals if v is not None and v > 0]
        if target:
            values.append(target)
        if not values:
            return
        if log:
            lo = 10 ** math.floor(math.log10(min(values)))
            hi = 10 ** math.ceil(math.log10(max(values)))
            def y_of(v):
                return top + panel_h - (math.log10(v) - math.log10(lo)) / (math.log10(hi) - math.log10(lo)) * panel_h
            ticks = [10 ** e for e in range(int(math.log10(lo)), int(math.log10(hi)) + 1)]
        else:
            lo = min(0.9, min(values) - 0.05)
            hi = max(values) + 0.05
            def y_of(v):
                return top + panel_h - (v - lo) / (hi - lo) * panel_h
            step = 0.1 if hi - lo < 1.5 else 0.5
            ticks = [round(lo + step * k, 2) for k in range(int((hi - lo) / step) + 2) if lo + step * k <= hi]
        out.append('<text x="%d" y="%d" font-size="14" font-weight="bold">%s</text>' % (left, top - 20, title))
        out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#888"/>'
                   % (left, top, panel_w, panel_h))
        for t in ticks:
            y = y_of(t)
            out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#eee"/>' % (left, y, left + panel_w, y))
            label = ("%g" % t) if not log else ("%g" % t if t < 1e4 else "1e%d" % round(math.log10(t)))
            out.append('<text x="%d" y="%.1f" text-anchor="end">%s</text>' % (left - 5, y + 4, label))
        for i, d in enumerate(xs):
            out.append('<text x="%.1f" y="%d" text-anchor="middle">%d</text>' % (x_of(i, left), top + panel_h + 16, d))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">supported devices (and as many unrelated interfaces)</text>'
                   % (left + panel_w / 2, top + panel_h + 34))
        out.append('<text x="%d" y="%.1f" text-anchor="middle" transform="rotate(-90 %d %.1f)">%s</text>'
                   % (left - 50, top + panel_h / 2, left - 50, top + panel_h / 2, y_label))
        if target:
            y = y_of(target)
            out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#c00" stroke-dasharray="2,3"/>'
                       % (left, y, left + panel_w, y))
            out.append('<text x="%d" y="%.1f" fill="#c00">target %.2f</text>' % (left + 5, y - 4, target))
        for n, (label, colour, vals, dash) in enumerate(series):
            points = [(x_of(i, left), y_of(v)) for i, v in enumerate(vals) if v is not None and v > 0]
            if points:
                out.append('<polyline fill="none" stroke="%s" stroke-width="2" %s points="%s"/>'
                           % (colour, 'stroke-dasharray="6,4"' if dash else "",
                              " ".join("%.1f,%.1f" % p for p in points)))
                for p in points:
                    out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s"/>' % (p[0], p[1], colour))
            ly = top + 14 + 16 * n
            out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2" %s/>'
                       % (left + 8, ly, left + 30, ly, colour, 'stroke-dasharray="6,4"' if dash else ""))
            out.append('<text x="%d" y="%d">%s</text>' % (left + 34, ly + 4, label))

    good = [r for r in rows if "error" not in r]
    panel(0, "Open + close, native (stand-in)", [
        ("module", "#1f5fbf", [r["native_module_ns"] / 1e3 for r in good], False),
        ("bare walk", "#e07b00", [r["native_bare_ns"] / 1e3 for r in good], True)], True, "microseconds")
    panel(1, "Open + close, real DLL under Wine", [
        ("module", "#1f5fbf", [r.get("wine_module_ns", 0) / 1e3 for r in good], False),
        ("bare walk", "#e07b00", [r.get("wine_bare_ns", 0) / 1e3 for r in good], True)], True, "microseconds")
    panel(2, "Module / bare walk", [
        ("native", "#1f5fbf", [r["native_module_ns"] / r["native_bare_ns"] for r in good], False),
        ("Wine", "#2a9d2a", [r["wine_module_ns"] / r["wine_bare_ns"] if r.get("wine_bare_ns") else None
                             for r in good], False)], False, "ratio", OPEN_RATIO_TARGET)
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def instruction_lines(path):
    """The report's section on count-instructions.py's counts, empty without them."""
    if not path:
        return []
    try:
        with open(path) as f:
            counts = json.load(f)
    except (OSError, ValueError) as error:
        return ["## Instructions per open + close\n", "No counts: %s\n" % error]
    lines = ["## Instructions per open + close (callgrind)\n",
             "Native, on the stand-in, counted by callgrind over %d rounds of each (independent of the "
             "machine's load). The module's own work is the module's count less the bare walk's.\n"
             % counts["rounds"],
             "| devices | module | bare walk | module's own work | module / bare |",
             "|---:|---:|---:|---:|---:|"]
    for r in counts["openClose"]:
        lines.append("| %d | %.0f | %.0f | %.0f | %.2f |" % (
            r["devices"], r["moduleInstructions"], r["bareInstructions"], r["ownInstructions"],
            r["moduleInstructions"] / r["bareInstructions"]))
    lines.append("")
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--instructions", help="count-instructions.py's JSON (callgrind counts of an open)")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    context, medians = native_medians(args.native)
    try:
        with open(args.wine) as f:
            wine = json.load(f)
    except (OSError, ValueError):
        wine = {}
    cpu, cores, kernel = machine_description()
    when = context.get("date") or datetime.datetime.now().isoformat(timespec="seconds")

    rows = open_close_rows(medians, wine)
    svg_plot(rows, os.path.join(args.out, "plot.svg"))

    md = []
    md.append("# vopxilur benchmarks\n")
    md.append("Run of %s on %d cores, %s (Linux %s). Native: `bench` preset (Release -O2, no sanitizers) on the "
              "stand-in, medians of %s interleaved repetitions. Wine: the `bench-windows` build of vopxilur.dll, "
              "module and bare walk taking turns, medians of each. Ratios are taken within this one run.\n"
              % (when, cores, cpu, kernel, "the"))
    md.append("![cost against devices](plot.svg)\n")

    load = wine.get("loadUnload")
    if load:
        md.append("## Loading and unloading the module under Wine\n")
        md.append("LoadLibrary and FreeLibrary of vopxilur.dll in a process that already holds the DLLs it imports: "
                  "%.1f µs per cycle (median of %d rounds of %d cycles).\n"
                  % (load["medianUs"], load["rounds"], load["cycles"]))

    open_start = len(md)
    md.append("## Open + close against the bare walk (target: at most %.2f times)\n" % OPEN_RATIO_TARGET)
    md.append("Machines of N supported devices (alternating models) and N unrelated interfaces. The bare walk "
              "makes the same SetupAPI and registry calls as an open (checked natively against the stand-in's call "
              "counts before each measurement; the module adds only its lock).\n")
    md.append("| devices | Windows calls per open | native module µs | native bare µs | native ratio | Wine module µs "
              "| Wine bare µs | Wine ratio (rounds) |")
    md.append("|---:|---:|---:|---:|---:|---:|---:|---:|")
    for r in rows:
        if "error" in r:
            md.append("| %d | error: %s | | | | | | |" % (r["devices"], r["error"]))
            continue
        nr = r["native_module_ns"] / r["native_bare_ns"]
        line = "| %d | %d | %s | %s | %.3f (%s) |" % (r["devices"], r["windows_calls"] or 0, fmt_us(r["native_module_ns"]),
                                                     fmt_us(r["native_bare_ns"]), nr, met(nr <= OPEN_RATIO_TARGET))
        if "wine_bare_ns" in r:
            wr = r["wine_module_ns"] / r["wine_bare_ns"]
            line += " %s | %s | %.3f (%s, %d) |" % (fmt_us(r["wine_module_ns"]), fmt_us(r["wine_bare_ns"]), wr,
                                                   met(wr <= OPEN_RATIO_TARGET), r["wine_rounds"])
        else:
            line += " | | |"
        md.append(line)
    md.append("")
    md.extend(instruction_lines(args.instructions))
    # The open-and-close tables are what a run is mostly looked at for: also on the terminal.
    print("\n".join(md[open_start:]))

    md.append("## Lookups at their worst case (last item of the last list)\n")
    md.append("| lists × items | getStringAttribute ns (target) | getNthItem ns (target) | allocations per call "
              "| Wine getStringAttribute ns | Wine getNthItem ns |")
    md.append("|---|---:|---:|---:|---:|---:|")
    wine_lookups = {(r["lists"], r["itemsPerList"]): r for r in wine.get("lookups", [])}
    for shape in [(1, 18), (16, 68)]:
        s = medians.get("getStringAttribute/%d/%d" % shape, {"error": "missing"})
        n = medians.get("getNthItem/%d/%d" % shape, {"error": "missing"})
        if "error" in s or "error" in n:
            md.append("| %d × %d | error | error | | | |" % shape)
            continue
        s_ns, n_ns = to_ns(s["real_time"], s["time_unit"]), to_ns(n["real_time"], n["time_unit"])
        w = wine_lookups.get(shape, {})
        md.append("| %d × %d | %.1f (≤ %g: %s) | %.1f (≤ %g: %s) | %g / %g | %s | %s |" % (
            shape[0], shape[1], s_ns, STRING_ATTRIBUTE_TARGETS_NS[shape], met(s_ns <= STRING_ATTRIBUTE_TARGETS_NS[shape]),
            n_ns, NTH_ITEM_TARGETS_NS[shape], met(n_ns <= NTH_ITEM_TARGETS_NS[shape]),
            s.get("allocationsPerCall", float("nan")), n.get("allocationsPerCall", float("nan")),
            "%.1f" % w["getStringAttributeNs"] if w else "", "%.1f" % w["getNthItemNs"] if w else ""))
    md.append("\nAllocations per call are counted by the benchmark's own operator new (getStringAttribute / "
              "getNthItem).\n")

    md.append("## Attribute reads from several threads (one module lock)\n")
    md.append("getStringAttribute of the worst-case item; throughput of all threads together, and its ratio to one "
              "thread.\n")
    md.append("| threads | native 1×18 reads/s | scaling | native 16×68 reads/s | scaling | Wine 1×18 reads/s "
              "| scaling | Wine 16×68 reads/s | scaling |")
    md.append("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    wine_threads = {(r["lists"], r["itemsPerList"], r["threads"]): r["readsPerSecond"]
                    for r in wine.get("threadedReads", [])}

    def native_rate(shape, threads):
        b = medians.get("threadedReads/%d/%d/real_time/threads:%d" % (shape + (threads,)))
        return None if b is None or "error" in b else b.get("items_per_second")

    def cell(rate, base):
        if not rate:
            return " | |"
        return " %.3gM | %.2f |" % (rate / 1e6, rate / base if base else float("nan"))

    for threads in [1, 2, 4, 8, 16]:
        line = "| %d |" % threads
        for shape in [(1, 18), (16, 68)]:
            line += cell(native_rate(shape, threads), native_rate(shape, 1))
        for shape in [(1, 18), (16, 68)]:
            line += cell(wine_threads.get(shape + (threads,)), wine_threads.get(shape + (1,)))
        md.append(line)
    md.append("")

    md.append("## Memory held by an open list\n")
    md.append("Bytes and blocks that an open allocates and that stay allocated until its close (counted natively by "
              "the benchmark's operator new; sizes as requested, without the allocator's own overhead). Device "
              "strings: 12-character model, 20-character manufacturer (beyond the short-string buffer), "
              "8-character serial.\n")
    md.append("| devices | first list: bytes | blocks | beside an open list: bytes | blocks | allocations per open |")
    md.append("|---:|---:|---:|---:|---:|---:|")
    held = {}
    for devices in [1, 18, 72, 288]:
        a = medians.get("memoryHeld/%d/0/iterations:5" % devices, {"error": "missing"})
        b = medians.get("memoryHeld/%d/1/iterations:5" % devices, {"error": "missing"})
        if "error" in a or "error" in b:
            md.append("| %d | error | | | | |" % devices)
            continue
        held[devices] = b["heldBytes"]
        md.append("| %d | %d | %d | %d | %d | %d |" % (devices, a["heldBytes"], a["heldBlocks"], b["heldBytes"],
                                                      b["heldBlocks"], b["allocationsPerOpen"]))
    if 18 in held and 288 in held and 1 in held:
        per_device = (held[288] - held[18]) / 270.0
        md.append("\nPer listed device: %.0f bytes ((held at 288 − held at 18) / 270, including the list's share of "
                  "its vector capacity). Per open list, beside another: %.0f bytes besides its devices (held at 1 "
                  "device − one device).\n" % (per_device, held[1] - per_device))
    with open(os.path.join(args.out, "report.md"), "w") as f:
        f.write("\n".join(md) + "\n")


if __name__ == "__main__":
    main()
