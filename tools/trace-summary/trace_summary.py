#!/usr/bin/env python3
"""What happened in the simulator, read from sim-standin's trace alone.

Usage: trace_summary.py TRACE [--json]      (TRACE may be gzip-compressed: NAME.gz)

Reads the JSON-lines trace that `sim-standin --trace` writes and prints what
a user would want to know after a session: how many aircraft the program
created (live and static parked), how many of the live ones stood parked, how
many it removed and
how many the session still held when the program went away, the liveries
(titles) it used and the titles the simulator refused. With --json the same
figures come as one JSON object, for scripts.

An object counts as "left over" when the program never asked for its removal
and it was only taken out because the program's connection ended (or the
session ended with it still there). Of those, a live aircraft counts as
"untracked" when the program had stopped moving it: no position update in
the last UNTRACKED_S seconds before the end (the program updates every live
aircraft it tracks every tick, parked ones too). A live aircraft counts as
"parked live" as the program's window and the simulator stand-in's map count
it: on the ground with its engines off and slower than PARKED_KT, in its
once-a-second states for at least PARKED_HOLD_S seconds (an aircraft created
on the ground stands so for its first seconds, before its engines start);
the most of them in one second is the figure the window shows at that moment. (A trace written before the states carried the
engines counts one that stood still on the ground for PARKED_S seconds.)
"""
import gzip
import json
import sys
from collections import defaultdict

PARKED_KT = 1.0  # the map's MAP_PARKED_KT
PARKED_HOLD_S = 10.0  # an aircraft created on the ground starts its engines within a few seconds
PARKED_S = 60.0
UNTRACKED_S = 10.0
STILL_DEG = 2e-6  # about 0.2 m


def summarise(lines):
    created = {}  # object id -> {"title", "atc_id", "client", "added_t", "static"}
    remove_asked = set()
    removed = {}  # object id -> t
    disconnect_t = {}  # client -> t
    refused = defaultdict(int)  # title -> count
    pending_titles = {}  # (client, send_id) -> title of a creation call
    exceptions = defaultdict(int)
    still_since = {}  # object id -> (t, lat, lon)
    last_position_t = {}  # object id -> t of its last position update
    parked = set()
    parked_at = defaultdict(set)  # time of a burst of states -> parked live ids
    parked_since = {}  # object id -> t of the first state of its parked run
    most_at_once = 0
    live_now = set()
    first_t = last_t = None

    for line in lines:
        kind = line.get("kind")
        t = line.get("t", 0.0)
        first_t = t if first_t is None else first_t
        last_t = t
        if kind == "call":
            op, args = line.get("op"), line.get("args", {})
            if op == "AICreateNonATCAircraft":
                pending_titles[(line["client"], line["send_id"])] = args.get("title", "")
            elif op == "AIRemoveObject":
                remove_asked.add(args.get("object"))
        elif kind == "exception":
            exceptions[line.get("name", str(line.get("exception")))] += 1
            if line.get("name") == "CREATE_OBJECT_FAILED":
                title = pending_titles.get((line.get("client"), line.get("send_id")), "?")
                refused[title] += 1
        elif kind == "change":
            what, oid = line.get("what"), line.get("id")
            if what == "added":
                created[oid] = {"title": line.get("title", ""), "atc_id": line.get("atc_id", ""), "added_t": t,
                                "static": line.get("atc_id", "").endswith("*")}
                live_now.add(oid)
                most_at_once = max(most_at_once, len(live_now))
            elif what == "removed" and oid in created:
                removed[oid] = t
                live_now.discard(oid)
        elif kind == "position":
            last_position_t[line.get("id")] = t
        elif kind == "state":
            oid = line.get("id")
            if oid not in created or created[oid]["static"]:
                continue
            if "engines" in line:
                if line.get("on_ground") and not line["engines"] and line.get("gs_kt", 0.0) < PARKED_KT:
                    if t - parked_since.setdefault(oid, t) >= PARKED_HOLD_S:
                        parked.add(oid)
                        parked_at[t].add(oid)
                else:
                    parked_since.pop(oid, None)
                continue
            lat, lon = line.get("lat", 0.0), line.get("lon", 0.0)
            if not line.get("on_ground"):
                still_since.pop(oid, None)
                continue
            since = still_since.get(oid)
            if since and abs(since[1] - lat) < STILL_DEG and abs(since[2] - lon) < STILL_DEG:
                if t - since[0] >= PARKED_S:
                    parked.add(oid)
            else:
                still_since[oid] = (t, lat, lon)
        elif kind == "disconnect":
            disconnect_t[line.get("client")] = t

    live = [o for o, c in created.items() if not c["static"]]
    statics = [o for o, c in created.items() if c["static"]]
    removed_by_program = [o for o in removed if o in remove_asked]
    # Taken out by the simulator itself (not at a disconnect): not left over.
    at_disconnect = set(disconnect_t.values())
    left_over = [o for o in created if o not in remove_asked and (o not in removed or removed[o] in at_disconnect)]
    untracked = [o for o in left_over if not created[o]["static"] and
                 last_position_t.get(o, created[o]["added_t"]) < removed.get(o, last_t or 0) - UNTRACKED_S]
    return {
        "session_s": round((last_t or 0) - (first_t or 0), 1),
        "live_created": len(live),
        "static_created": len(statics),
        "most_at_once": most_at_once,
        "parked": len(parked),
        "most_parked_at_once": max((len(ids) for ids in parked_at.values()), default=0),
        "removed_by_program": len(removed_by_program),
        "left_over": len(left_over),
        "left_over_live": sum(1 for o in left_over if not created[o]["static"]),
        "untracked": len(untracked),
        "untracked_callsigns": sorted(created[o]["atc_id"] for o in untracked)[:20],
        "left_over_callsigns": sorted(created[o]["atc_id"] for o in left_over)[:20],
        "titles_used": len({c["title"] for c in created.values()}),
        "refused_titles": dict(sorted(refused.items())),
        "exceptions": dict(sorted(exceptions.items())),
    }


def read_trace(path):
    """The trace's lines, one at a time; a trace compressed with gzip (a name
    ending in .gz, as a finished replay keeps it) is read as it stands."""
    opener = gzip.open if str(path).endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8", errors="replace") as f:
        for text in f:
            text = text.strip()
            if not text:
                continue
            try:
                yield json.loads(text)
            except json.JSONDecodeError:
                continue  # a line cut by a killed stand-in


def print_summary(s, out=sys.stdout):
    print(f"In the simulator ({s['session_s']:.0f} s of session):", file=out)
    print(f"  live aircraft created   {s['live_created']} (at most {s['most_at_once']} at once)", file=out)
    print(f"  parked live             {s['parked']}" +
          (f" (at most {s['most_parked_at_once']} at once)" if s["most_parked_at_once"] else ""), file=out)
    print(f"  static parked aircraft  {s['static_created']}", file=out)
    print(f"  removed by the program  {s['removed_by_program']}", file=out)
    print(f"  liveries (titles) used  {s['titles_used']}", file=out)
    refused = s["refused_titles"]
    print(f"  refused titles          {sum(refused.values())}" +
          (": " + ", ".join(f"{t} x{n}" for t, n in refused.items()) if refused else ""), file=out)
    # What the program still held when it went away: the simulator takes a
    # leaving client's objects out. Only those it had stopped moving are a fault.
    left = s["left_over"]
    print(f"  there when it left      {left}" + (f" ({', '.join(s['left_over_callsigns'])})" if left else "") +
          (f", {left - s['left_over_live']} of them static" if left > s["left_over_live"] else ""), file=out)
    if left:
        print(f"    of them no longer moved by the program {s['untracked']}" +
              (f" ({', '.join(s['untracked_callsigns'])})" if s["untracked"] else ""), file=out)


def main(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    summary = summarise(read_trace(argv[1]))
    if "--json" in argv[2:]:
        print(json.dumps(summary))
    else:
        print_summary(summary)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
