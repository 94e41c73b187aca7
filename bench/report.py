#!/usr/bin/env python3
"""The benchmark report: tables of ratios against each peer, from the Google Benchmark JSON files of one run.

    report.py RESULTS_FOLDER [--i686 I686_FOLDER] [--markdown FILE]

RESULTS_FOLDER holds <area>.json (each x86_64 program's --benchmark_out) and machine.txt (lines "key: value" about
the machine and the compiler, written by bench/report.sh); I686_FOLDER the same for the i686 programs run under
Wine. Every row pairs one of our benchmarks with a peer's from the same run and names both: the ratio is our time
over theirs (below 1: ours is faster), or our bytes over theirs for tree sizes. Each figure is the median of the
run's repetitions, and the row says how many there were and the larger coefficient of variation of the two; a
figure from a single run is marked so. The voice rows take the medians the voice benchmark measured itself (it
runs ours and the tools by hand in turn). Benchmarks that belong to no pair are listed after the pairs with their
figures. A pair whose benchmarks are missing from the run is listed as missing, and the report then ends with
exit code 1.
"""

import json
import os
import re
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# (area, pattern of our benchmark's name, [(peer's name with {0}.. for the groups, label of the comparison)], what)
# `what` is "time" (real time per iteration) or a counter's name. A peer name ending in "?" is optional: the row is
# left out when the peer did not run (simdjson runs on the shared corpora only; it is a reference, not a peer).
PAIRS = [
    ("JSON", r"parse/ours_utf16/(.+)", [("parse/rapidjson_utf16/{0}", "parse {0}: RapidJSON (UTF-16 DOM)"),
                                        ("parse/nlohmann_ordered_utf8/{0}", "parse {0}: nlohmann ordered_json"),
                                        ("parse/simdjson_dom/{0}?", "parse {0}: simdjson DOM (UTF-8, reference)")],
     "time"),
    ("JSON", r"parse_only/ours_utf16/(.+)", [("parse_only/rapidjson_utf16/{0}",
                                              "parse alone {0}: RapidJSON (UTF-16 DOM)")], "time"),
    ("JSON", r"free/ours/(.+)", [("free/rapidjson_utf16/{0}", "free alone {0}: RapidJSON (UTF-16 DOM)")], "time"),
    ("JSON", r"scale/ours_utf16/(.+)", [("scale/rapidjson_utf16/{0}", "parse generated {0}: RapidJSON (UTF-16 DOM)")],
     "time"),
    ("JSON", r"memory_peak/ours/(.+)", [("memory_peak/rapidjson_utf16/{0}",
                                         "peak memory of a {0} parse: RapidJSON (UTF-16 DOM)")], "bytes"),
    ("JSON", r"write/ours_utf16/(.+)", [("write/rapidjson_utf16/{0}", "compact write {0}: RapidJSON Writer"),
                                        ("write/nlohmann_dump_utf8/{0}", "compact write {0}: nlohmann dump")], "time"),
    ("JSON", r"memory/ours/(.+)", [("memory/rapidjson_utf16/{0}", "tree bytes {0}: RapidJSON DOM")], "bytes"),
    ("JSON", r"lookup/ours/(.+)", [("lookup/rapidjson_operator_chain/{0}", "path {0}: RapidJSON operator[] chain"),
                                   ("lookup/rapidjson_pointer/{0}", "path {0}: RapidJSON Pointer made once"),
                                   ("lookup/rapidjson_pointer_made_each_time/{0}",
                                    "path {0}: RapidJSON Pointer made each time")], "time"),
    ("JSON", r"totext/ours_gbk/(.+)", [("totext/rapidjson_writer_utf8/{0}", "ToText {0}: RapidJSON Writer"),
                                       ("totext/nlohmann_dump_utf8/{0}", "ToText {0}: nlohmann dump")], "time"),
    ("JSON", r"load_gbk/ours/(.+)", [("load_gbk/iconv_rapidjson/{0}", "Load code page 936 {0}: iconv + RapidJSON")],
     "time"),
    ("JSON", r"lookup_host_api/GetInt64AtW(/.*)", [("lookup_host_api/mutex_unordered_map{0}",
                                                   "GetInt64AtW{0}: mutex + unordered_map")], "time"),
    ("JSON", r"lookup_host_api/GetInt64At(/.*)", [("lookup_host_api/mutex_unordered_map{0}",
                                                  "GetInt64At{0}: mutex + unordered_map")], "time"),
    ("codec", r"ours/(GbkToWide|WideToGbk)/(.+)", [("iconv/{0}/{1}", "{0} {1}: iconv"),
                                                   ("portable/{0}/{1}?",
                                                    "{0} {1}: the portable routines (reference)")], "time"),
    ("HostApi", r"BM_HostApi(/.*)", [("BM_HandWritten{0}", "call{0}: hand-written map call")], "time"),
    ("HostApi", r"BM_HostApiLookup(/.*)", [("BM_HandWrittenLookup{0}", "lookup{0}: hand-written map lookup")],
     "time"),
    ("HTTP", r"BM_WebRequestLargeBody(/.*)", [("BM_CurlLargeBody{0}", "a 64 MB body: curl to /dev/null"),
                                               ("BM_CurlMemoryLargeBody{0}", "a 64 MB body: libcurl to memory")],
     "time"),
    ("HTTP", r"BM_WebRequestSmallGets(/.*)", [("BM_CurlSmallGets{0}", "1000 small GETs: curl")], "time"),
    ("round trip", r"BM_TriggerRoundTrip(/.*)", [("BM_CurlFetch{0}", "trigger round trip: curl fetch of the image")],
     "time"),
]

# The i686 build runs the codec, JSON and HostApi programs. Its codec is the Windows backend's (the Win32 calls)
# and has no iconv beside it; the JSON benchmark's converting peer reaches the Win32 calls through iconv's
# interface (bench/i686/include/iconv.h).
I686_AREAS = {"JSON", "codec", "HostApi"}
I686_NO_PEER = {"codec"}
I686_LABELS = {"iconv + RapidJSON": "Win32 conversion + RapidJSON"}


def Tidy(label):
    """The label without the run settings Google Benchmark appends to names (iterations, time kinds)."""
    return re.sub(r"/(iterations:\d+|manual_time|real_time|min_time:[\d.]+)", "", label)


def load_runs(folder):
    """name -> run, every program's runs: the median of the repetitions where the run has them (with the count and
    the coefficient of variation), else the single run."""
    runs, spread = {}, {}
    for file in sorted(os.listdir(folder)):
        if not file.endswith(".json"):
            continue
        with open(os.path.join(folder, file)) as f:
            data = json.load(f)
        for run in data.get("benchmarks", []):
            if run.get("error_occurred"):
                continue
            name = run.get("run_name", run["name"])
            if run.get("run_type") == "aggregate":
                if run.get("aggregate_name") == "median":
                    runs[name] = dict(run, area_file=file, median_of=run.get("repetitions", 1))
                elif run.get("aggregate_name") == "cv":
                    spread[name] = run
            elif name not in runs or runs[name].get("run_type") != "aggregate":
                runs[name] = dict(run, area_file=file, median_of=1)
    for name, run in runs.items():
        cv = spread.get(name)
        if cv is not None:
            # The cv aggregate of real time is real_time itself (a fraction), of a counter the counter.
            run["cv"] = {"time": cv.get("real_time")} | {k: v for k, v in cv.items() if isinstance(v, float)}
    return runs


def value_of(run, what):
    if what == "time":
        return run["real_time"] * UNIT_NS[run.get("time_unit", "ns")]
    return run.get(what)


def cv_of(run, what):
    cv = run.get("cv")
    return None if cv is None else cv.get("time" if what == "time" else what)


def show(value, what):
    if value is None:
        return "-"
    if what != "time":
        return "%.0f B" % value if what == "bytes" else "%.3g" % value
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if value >= scale:
            return "%.3g %s" % (value / scale, unit)
    return "%.3g ns" % value


def runs_note(*runs_and_what):
    """'median of N, cv X %' for the runs of a row (the smaller count, the larger cv), or 'single run'."""
    counts = [run["median_of"] for run, _ in runs_and_what]
    cvs = [cv_of(run, what) for run, what in runs_and_what]
    if min(counts) <= 1:
        return "single run"
    note = "median of %d" % min(counts)
    if all(cv is not None for cv in cvs):
        note += ", cv %.0f %%" % (100 * max(cvs))
    return note


def throughput(run):
    speed = run.get("bytes_per_second")
    return None if speed is None else "%.0f MB/s" % (speed / 1e6)


def rows_of(runs, i686=False):
    """(rows, unpaired, missing): rows (area, label, ours, peer, ratio, note, ours name, peer name)."""
    rows, missing, paired = [], [], set()
    unpaired = []
    for area, pattern, peers, what in PAIRS:
        if i686 and area not in I686_AREAS:
            continue
        ours_names = [name for name in runs if re.fullmatch(pattern, name)]
        if not ours_names:
            missing.append("%s: no benchmark named like %s" % (area, pattern))
        for name in sorted(ours_names):
            groups = re.fullmatch(pattern, name).groups()
            if i686 and area in I686_NO_PEER:
                continue  # listed among the benchmarks without a peer
            for peer_pattern, label in peers:
                optional = peer_pattern.endswith("?")
                peer = peer_pattern.rstrip("?").format(*groups)
                label = Tidy(label.format(*groups))
                if i686:
                    for general, here in I686_LABELS.items():
                        label = label.replace(general, here)
                ours, theirs = value_of(runs[name], what), None
                if peer in runs:
                    theirs = value_of(runs[peer], what)
                if theirs is None or ours is None or theirs == 0:
                    if optional:
                        continue
                    missing.append("%s: %s (%s against %s)" % (area, label, name, peer))
                    continue
                paired.update((name, peer))
                rows.append((area, label, show(ours, what), show(theirs, what), ours / theirs,
                             runs_note((runs[name], what), (runs[peer], what)), name, peer))
    for name in sorted(n for n in runs if n.startswith("Voice/")):
        run = runs[name]
        paired.add(name)
        if "ratio" not in run:
            missing.append("voice: %s has no ratio" % name)
            continue
        rows.append(("voice", Tidy("%s: the same tools run by hand" % name[len("Voice/"):]),
                     "%.1f ms" % run["ours_ms"], "%.1f ms" % run["by_hand_ms"], run["ratio"],
                     runs_note((run, "ratio")), name, "(the same benchmark, by hand)"))
    if not i686 and not any(name.startswith("Voice/") for name in runs):
        missing.append("voice: no benchmark named like Voice/...")
    for name in sorted(n for n in runs if n not in paired):
        run = runs[name]
        figure = show(value_of(run, "time"), "time")
        if "bytes" in run and run.get("bytes"):
            figure = show(run["bytes"], "bytes")
        elif throughput(run):
            figure += " (%s)" % throughput(run)
        unpaired.append((name, figure, runs_note((run, "time"))))
    return rows, unpaired, missing


def machine_lines(folder):
    lines = []
    path = os.path.join(folder, "machine.txt")
    if os.path.exists(path):
        with open(path) as f:
            lines = [line.rstrip("\n") for line in f if line.strip()]
    return lines


def text_section(title, folder, rows, unpaired, missing):
    text = ["== " + title] + machine_lines(folder) + [""]
    width = max([len(r[1]) for r in rows] + [10])
    text.append("%-10s  %-*s  %12s  %12s  %9s  %s" % ("area", width, "ours against", "ours", "peer", "ours/peer",
                                                      "runs"))
    for area, label, ours, theirs, ratio, note, _, _ in rows:
        text.append("%-10s  %-*s  %12s  %12s  %9.3f  %s" % (area, width, label, ours, theirs, ratio, note))
    text.append("")
    text.append("pairs (ours against peer):")
    for area, label, _, _, _, _, ours_name, peer_name in rows:
        text.append("  %s  against  %s" % (ours_name, peer_name))
    if unpaired:
        text.append("")
        text.append("measured without a peer:")
        for name, figure, note in unpaired:
            text.append("  %s  %s  (%s)" % (name, figure, note))
    for line in missing:
        text.append("missing: " + line)
    return text


def markdown_section(title, folder, rows, unpaired, missing):
    out = ["### " + title, ""]
    out += ["- %s" % line for line in machine_lines(folder)]
    out += ["", "| area | ours against | ours | peer | ours / peer | runs | benchmarks (ours, peer) |",
            "|---|---|--:|--:|--:|---|---|"]
    for area, label, ours, theirs, ratio, note, ours_name, peer_name in rows:
        out.append("| %s | %s | %s | %s | %.3f | %s | `%s`, `%s` |" % (
            area, label.replace("|", "\\|"), ours, theirs, ratio, note, ours_name, peer_name))
    if unpaired:
        out += ["", "Measured without a peer:", "", "| benchmark | figure | runs |", "|---|--:|---|"]
        out += ["| `%s` | %s | %s |" % (name, figure, note) for name, figure, note in unpaired]
    for line in missing:
        out += ["", "missing: %s" % line]
    return out + [""]


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = argv[1]
    markdown = argv[argv.index("--markdown") + 1] if "--markdown" in argv else None
    i686_folder = argv[argv.index("--i686") + 1] if "--i686" in argv else None

    sections = [("x86_64", folder, *rows_of(load_runs(folder)))]
    if i686_folder:
        sections.append(("i686 under Wine (the shipping build)", i686_folder,
                         *rows_of(load_runs(i686_folder), i686=True)))
    text, md = [], []
    for title, where, rows, unpaired, missing in sections:
        text += text_section(title, where, rows, unpaired, missing) + [""]
        md += markdown_section(title, where, rows, unpaired, missing)
    print("\n".join(text).rstrip())
    if markdown:
        with open(markdown, "w") as f:
            f.write("\n".join(md))
    return 1 if any(section[4] for section in sections) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
