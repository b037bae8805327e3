"""Prints the benchmark results as one table, then each goal with its figure."""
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


COUNTERS = ("bytes_per_node", "peak_rss_mib", "core_bytes_per_node", "view_bytes_per_node", "hits",
            "longest_pause_ms", "bytes_per_file_byte")

print(f"{'benchmark':44} {'time ms':>10} {'nodes/s':>12} {'MB/s':>8}  other")
for name, b in rows.items():
    if b.get("error_occurred"):
        print(f"{name:44} {'error':>10}  {b.get('error_message', '')}")
        continue
    rate = f"{b['items_per_second'] / 1e6:.2f}M" if b.get("items_per_second") else ""
    mbs = f"{b['bytes_per_second'] / 1e6:.0f}" if b.get("bytes_per_second") else ""
    other = " ".join(f"{k}={b[k]:.1f}" for k in COUNTERS if k in b)
    print(f"{name:44} {ms(b):10.2f} {rate:>12} {mbs:>8}  {other}")


class Missing(Exception):
    pass


def row(name):
    b = rows.get(name)
    if b is None or b.get("error_occurred"):
        raise Missing(b.get("error_message", "") if b else "")
    return b


def time_ms(name):
    return ms(row(name))


def counter(name, key):
    b = row(name)
    if key not in b:
        raise Missing(f"no {key}")
    return b[key]


def goal(label, figure, unit, limit, under=False):
    """figure: a function giving the value, so that a missing benchmark shows as such."""
    sign = "<" if under else "<="
    try:
        value = figure()
    except Missing as missing:
        print(f"{label:58} {'not measured':>12}  (target {sign} {limit}{unit}) {missing}")
        return
    met = value < limit if under else value <= limit
    print(f"{label:58} {value:10.2f}{unit:2}  (target {sign} {limit}{unit}) {'met' if met else 'NOT met'}")


n = "1000000"
inflate = f"BM_LoadFloor_Inflate/{n}"

print("\nGoals at 1,000,000 nodes (ratios of times measured in this run)")
goal("load / zlib inflate alone", lambda: time_ms(f"BM_Load/{n}") / time_ms(inflate), "", 1.0)
goal("dvcl check: peak resident memory per node", lambda: counter(f"BM_DvclCheckPeakMemory/{n}", "bytes_per_node"), " B", 120)
goal("tree after load: heap per node", lambda: counter(f"BM_MemoryPerNode/{n}", "bytes_per_node"), " B", 110)
goal("window launch until idle / (inflate + empty-tree launch)",
     lambda: time_ms(f"BM_WindowLaunchUntilIdle/{n}")
     / (time_ms(inflate) + time_ms("BM_WindowLaunchUntilIdle/0")), "", 1.3)
goal("window launch: peak resident memory",
     lambda: counter(f"BM_WindowLaunchUntilIdle/{n}", "peak_rss_mib"), " MiB", 150)
goal("save / zlib level-9 deflate alone", lambda: time_ms(f"BM_Save/{n}") / time_ms(f"BM_SaveFloor_Deflate9/{n}"), "", 0.35)
goal("a location on every node: heap per node more than without",
     lambda: counter(f"BM_MemoryPerNodeWithLocations/{n}", "bytes_per_node")
     - counter(f"BM_MemoryPerNode/{n}", "bytes_per_node"), " B", 16)
for form, label in (("IndentedText", "form 1"), ("Paths", "form 2"), ("Html", "HTML")):
    goal(f"export {label} of the whole tree / zlib inflate alone",
         lambda form=form: time_ms(f"BM_Export{form}/{n}") / time_ms(inflate), "", 0.5)
goal("find with no hit / zlib inflate alone", lambda: time_ms(f"BM_FindNoHit/{n}") / time_ms(inflate), "", 0.15)

print("\nEdits through the undo history, each with the lookups after it: the benchmark tree,\n"
      "a chain 1,000,000 deep, one root with 999,999 children (flat)")
for edit, label in (("AddChild", "add a child"), ("MoveBranch", "move a branch"),
                    ("DeleteLeaf", "delete a leaf"), ("Undo", "undo a move"), ("Redo", "redo a move"),
                    ("ThenNodeAt", "NodeAt after an edit (lookup alone)"),
                    ("ThenPositionOf", "PositionOf after an edit (lookup alone)")):
    for shape, limit in (("tree", 1), ("chain", 1), ("flat", 5)):
        goal(f"{label}, {shape}", lambda edit=edit, shape=shape: time_ms(f"BM_Edit{edit}/{shape}"),
             " ms", limit, under=True)

print("\nThe view, offscreen")
goal("expand all, 1,000,000 nodes", lambda: time_ms(f"BM_FullExpand/{n}"), " ms", 1000)
goal("expand all, chain 100,000 deep", lambda: time_ms("BM_ChainFullExpand/100000"), " ms", 2000)
goal("delete the expanded chain's root, 100,000 deep", lambda: time_ms("BM_ChainDeleteExpanded/100000"), " ms", 2000)
goal("locator: list ready after a keystroke, 100,000 nodes", lambda: time_ms("BM_LocatorKeystroke/100000"), " ms", 30)
goal("locator: list ready after a keystroke, 1,000,000 nodes", lambda: time_ms(f"BM_LocatorKeystroke/{n}"), " ms", 250)
