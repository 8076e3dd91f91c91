"""Reads apstring_bench's JSON output on standard input and prints, as a
Markdown table, each operation's time for apstring and for std::string, their
ratio, and the allocations per iteration of each. With repetitions, the
medians are used."""

import json
import re
import sys

rows = {}
runs = json.load(sys.stdin)["benchmarks"]
medians = [run for run in runs if run.get("aggregate_name") == "median"]
for run in medians or runs:
    match = re.fullmatch(r"(\w+)<(apstring|std::string)>(/\d+)?", run["run_name"])
    if match is None:
        continue
    operation = match.group(1) + (match.group(3) or "")
    rows.setdefault(operation, {})[match.group(2)] = run

print("| operation | apstring ns | std::string ns | ratio | allocs apstring / std::string |")
print("|---|---:|---:|---:|---:|")
for operation, pair in rows.items():
    ours, theirs = pair["apstring"], pair["std::string"]
    print(f"| {operation} | {ours['real_time']:.1f} | {theirs['real_time']:.1f} "
          f"| {ours['real_time'] / theirs['real_time']:.1f} "
          f"| {ours['allocs/iter']:g} / {theirs['allocs/iter']:g} |")
