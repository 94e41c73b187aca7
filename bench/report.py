#!/usr/bin/env python3
"""The benchmark report: one table of ratios against each peer, from the Google Benchmark JSON files of one run.

    report.py RESULTS_FOLDER [--markdown FILE]

RESULTS_FOLDER holds <area>.json (each program's --benchmark_out) and machine.txt (lines "key: value" about the
machine and the compiler, written by bench/report.sh). Every row pairs one of our benchmarks with a peer's from the
same run: the ratio is our time over theirs (below 1: ours is faster), or our bytes over theirs for tree sizes; the
voice rows take the medians the voice benchmark measured itself (it runs ours and the tools by hand in turn). A pair
whose benchmarks are missing from the run is listed as missing, and the report then ends with exit code 1.
"""

import json
import os
import re
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

# (area, pattern of our benchmark's name, [(peer's name with {0}.. for the groups, label of the comparison)], what)
# `what` is "time" (real time per iteration) or a counter's name. simdjson runs on the shared corpora only (it is a
# reference, not a peer): its rows are left out for the corpora our benchmarks generate.
PAIRS = [
    ("JSON", r"parse/ours_utf16/(.+)", [("parse/rapidjson_utf16/{0}", "parse {0}: RapidJSON (UTF-16 DOM)"),
                                        ("parse/nlohmann_ordered_utf8/{0}", "parse {0}: nlohmann ordered_json"),
                                        ("parse/simdjson_dom/{0}?", "parse {0}: simdjson DOM (UTF-8, reference)")],
     "time"),
    ("JSON", r"write/ours_utf16/(.+)", [("write/rapidjson_utf16/{0}", "compact write {0}: RapidJSON Writer")], "time"),
    ("JSON", r"memory/ours/(.+)", [("memory/rapidjson_utf16/{0}", "tree bytes {0}: RapidJSON DOM")], "bytes"),
    ("JSON", r"lookup/ours/(.+)", [("lookup/rapidjson_pointer/{0}", "path {0}: RapidJSON Pointer made once"),
                                   ("lookup/rapidjson_pointer_made_each_time/{0}",
                                    "path {0}: RapidJSON Pointer made each time")], "time"),
    ("JSON", r"totext/ours_gbk/(.+)", [("totext/rapidjson_writer_utf8/{0}", "ToText {0}: RapidJSON Writer")], "time"),
    ("JSON", r"load_gbk/ours/(.+)", [("load_gbk/iconv_rapidjson/{0}", "Load code page 936 {0}: iconv + RapidJSON")],
     "time"),
    ("JSON", r"lookup_host_api/GetInt64AtW(/.*)", [("lookup_host_api/mutex_unordered_map{0}",
                                                   "GetInt64AtW{0}: mutex + unordered_map")], "time"),
    ("JSON", r"lookup_host_api/GetInt64At(/.*)", [("lookup_host_api/mutex_unordered_map{0}",
                                                  "GetInt64At{0}: mutex + unordered_map")], "time"),
    ("codec", r"ours/(GbkToWide|WideToGbk)/(.+)", [("iconv/{0}/{1}", "{0} {1}: iconv")], "time"),
    ("HostApi", r"BM_HostApi(/.*)", [("BM_HandWritten{0}", "call{0}: hand-written map call")], "time"),
    ("HostApi", r"BM_HostApiLookup(/.*)", [("BM_HandWrittenLookup{0}", "lookup{0}: hand-written map lookup")],
     "time"),
    ("HTTP", r"BM_WebRequestLargeBody(/.*)", [("BM_CurlLargeBody{0}", "a 64 MB body: curl")], "time"),
    ("HTTP", r"BM_WebRequestSmallGets(/.*)", [("BM_CurlSmallGets{0}", "1000 small GETs: curl")], "time"),
    ("round trip", r"BM_TriggerRoundTrip(/.*)", [("BM_CurlFetch{0}", "trigger round trip: curl fetch of the image")],
     "time"),
]


def Tidy(label):
    """The label without the run settings Google Benchmark appends to names (iterations, time kinds)."""
    return re.sub(r"/(iterations:\d+|manual_time|real_time|min_time:[\d.]+)", "", label)


def load_runs(folder):
    """name -> run, every program's runs; the median of repetitions where a run has them."""
    runs = {}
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
                    runs[name] = dict(run, area_file=file)
            elif name not in runs or runs[name].get("run_type") != "aggregate":
                runs[name] = dict(run, area_file=file)
    return runs


def value_of(run, what):
    if what == "time":
        return run["real_time"] * UNIT_NS[run.get("time_unit", "ns")]
    return run.get(what)


def show(value, what):
    if value is None:
        return "-"
    if what != "time":
        return "%.0f B" % value if what == "bytes" else "%.3g" % value
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if value >= scale:
            return "%.3g %s" % (value / scale, unit)
    return "%.3g ns" % value


def rows_of(runs):
    rows, missing = [], []
    for area, pattern, peers, what in PAIRS:
        ours_names = [name for name in runs if re.fullmatch(pattern, name)]
        if not ours_names:
            missing.append("%s: no benchmark named like %s" % (area, pattern))
        for name in sorted(ours_names):
            groups = re.fullmatch(pattern, name).groups()
            for peer_pattern, label in peers:
                optional = peer_pattern.endswith("?")
                peer = peer_pattern.rstrip("?").format(*groups)
                label = Tidy(label.format(*groups))
                ours, theirs = value_of(runs[name], what), None
                if peer in runs:
                    theirs = value_of(runs[peer], what)
                if theirs is None or ours is None or theirs == 0:
                    if optional:
                        continue
                    missing.append("%s: %s (%s against %s)" % (area, label, name, peer))
                    continue
                rows.append((area, label, show(ours, what), show(theirs, what), ours / theirs))
    for name in sorted(n for n in runs if n.startswith("Voice/")):
        run = runs[name]
        if "ratio" not in run:
            missing.append("voice: %s has no ratio" % name)
            continue
        rows.append(("voice", Tidy("%s: the same tools run by hand" % name[len("Voice/"):]),
                     "%.1f ms" % run["ours_ms"], "%.1f ms" % run["by_hand_ms"], run["ratio"]))
    if not any(name.startswith("Voice/") for name in runs):
        missing.append("voice: no benchmark named like Voice/...")
    return rows, missing


def machine_lines(folder):
    lines = []
    path = os.path.join(folder, "machine.txt")
    if os.path.exists(path):
        with open(path) as f:
            lines = [line.rstrip("\n") for line in f if line.strip()]
    return lines


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = argv[1]
    markdown = argv[argv.index("--markdown") + 1] if "--markdown" in argv else None
    runs = load_runs(folder)
    rows, missing = rows_of(runs)

    width = max([len(r[1]) for r in rows] + [10])
    text = machine_lines(folder) + [""]
    text.append("%-10s  %-*s  %12s  %12s  %9s" % ("area", width, "ours against", "ours", "peer", "ours/peer"))
    for area, label, ours, theirs, ratio in rows:
        text.append("%-10s  %-*s  %12s  %12s  %9.3f" % (area, width, label, ours, theirs, ratio))
    for line in missing:
        text.append("missing: " + line)
    print("\n".join(text))

    if markdown:
        with open(markdown, "w") as f:
            for line in machine_lines(folder):
                f.write("- %s\n" % line)
            f.write("\n| area | ours against | ours | peer | ours / peer |\n|---|---|--:|--:|--:|\n")
            for area, label, ours, theirs, ratio in rows:
                f.write("| %s | %s | %s | %s | %.3f |\n" % (area, label.replace("|", "\\|"), ours, theirs, ratio))
            for line in missing:
                f.write("\nmissing: %s\n" % line)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
