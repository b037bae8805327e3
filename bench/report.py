"""Prints the benchmark results as one table, then the targets' ratios."""
import json
import sys

rows = {}
for path in sys.argv[1:]:
    with open(path) as f:
        for b in json.load(f)["benchmarks"]:
            if b.get("run_type", "iteration") != "iteration":
                continue
            rows[b["name"].split("/iterations")[0]] = b


def ms(b):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


print(f"{'benchmark':40} {'time ms':>10} {'nodes/s':>12} {'MB/s':>8}  other")
for name, b in rows.items():
    rate = f"{b['items_per_second'] / 1e6:.2f}M" if b.get("items_per_second") else ""
    mbs = f"{b['bytes_per_second'] / 1e6:.0f}" if b.get("bytes_per_second") else ""
    skip = {"items_per_second", "bytes_per_second"}
    other = " ".join(f"{k}={b[k]:.1f}" for k in ("bytes_per_node", "core_bytes_per_node",
                                                "view_bytes_per_node", "hits", "longest_pause_ms",
                                                "bytes_per_file_byte")
                     if k in b)
    print(f"{name:40} {ms(b):10.2f} {rate:>12} {mbs:>8}  {other}")


def ratio(label, subject, floor, target):
    if subject in rows and floor in rows:
        r = ms(rows[subject]) / ms(rows[floor])
        verdict = "met" if r <= target else "NOT met"
        print(f"{label:52} {r:6.2f}  (target <= {target}) {verdict}")


def below(label, subject, limit_ms):
    if subject in rows:
        t = ms(rows[subject])
        print(f"{label:52} {t:6.1f} ms (target < {limit_ms} ms) {'met' if t < limit_ms else 'NOT met'}")


n = "1000000"
print("\nTargets at 1,000,000 nodes")
ratio("load / zlib inflate alone", f"BM_Load/{n}", f"BM_LoadFloor_Inflate/{n}", 2.5)
ratio("save / zlib level-9 deflate alone", f"BM_Save/{n}", f"BM_SaveFloor_Deflate9/{n}", 1.1)
ratio("save / zlib level-9 deflate alone (stretch)", f"BM_Save/{n}", f"BM_SaveFloor_Deflate9/{n}", 0.5)
ratio("find with no hit / load", f"BM_FindNoHit/{n}", f"BM_Load/{n}", 0.2)
for form in ("IndentedText", "Paths", "Html"):
    ratio(f"export {form} of the whole tree / load", f"BM_Export{form}/{n}", f"BM_Load/{n}", 1.0)
ratio("window open until shown / core load", f"BM_WindowOpenUntilShown/{n}", f"BM_CoreLoadFromDisk/{n}", 1.3)
below("FullExpand", f"BM_FullExpand/{n}", 2000)
for edit in ("AddChild", "Rename", "UnitName", "Move", "DeleteLeaf"):
    below(f"edit {edit} + next position lookup", f"BM_Edit{edit}/{n}", 16)
for key, label in (("bytes_per_node", "core memory per node"), ("view_bytes_per_node", "view memory per node")):
    for b in rows.values():
        if key in b:
            print(f"{label:52} {b[key]:6.1f} bytes (target <= {200 if key == 'bytes_per_node' else 0})")
