#!/usr/bin/env python3
"""Crash safety: plays the headless game on one data directory and kills it (SIGKILL) at random
moments, again and again, checking after every kill that the save is intact and holds every
action the game had committed.

The game's trace says what it stored ("store" lines) and when those writes reached the disk
together ("save" lines, one per transaction). After a kill the file must hold exactly the state
after the last traced save, or after the writes that followed it if the kill came between the
commit and its trace line; anything else is a lost or torn save. The next run starting on the same
directory must find it healthy (nothing moved aside, nothing set aside).

    scripts/kill_test.py --binary build/release/app/cellstorm --kills 100
"""
import argparse
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time


def read_store(path):
    """The rows of the store as {key: value}, after checking the file is sound."""
    if not os.path.exists(path):
        return {}
    db = sqlite3.connect(path)
    try:
        problems = [r[0] for r in db.execute("PRAGMA integrity_check")]
        if problems != ["ok"]:
            raise AssertionError("integrity check: %s" % "; ".join(problems))
        tables = sorted(r[0] for r in db.execute("SELECT name FROM sqlite_schema WHERE type = 'table'"))
        if tables not in ([], ["prefs"]):
            raise AssertionError("unexpected tables %s (set-aside rows mean a value was unreadable)" % tables)
        values = {}
        if tables:
            for key, kind, number, text in db.execute("SELECT key, kind, int_value, text_value FROM prefs"):
                if kind == 0 and isinstance(number, int) and -2**31 <= number < 2**31:
                    values[key] = number
                elif kind == 1 and isinstance(text, str):
                    values[key] = text
                else:
                    raise AssertionError("row %r does not hold its kind" % key)
        return values
    finally:
        db.close()


def check_values(values):
    for key in ("Level", "StartCells"):
        if key in values and not (isinstance(values[key], int) and values[key] >= 1):
            raise AssertionError("%s = %r" % (key, values[key]))
    for key in ("Point", "Count"):
        if key in values and not (isinstance(values[key], int) and values[key] >= 0):
            raise AssertionError("%s = %r" % (key, values[key]))
    for key, value in values.items():
        if key.endswith("Record") or key == "UnlockedBodyParts":
            json.loads(value)  # a torn text would not parse


def replay(before, trace_path):
    """(state after the last save, state with the writes after it, number of saves, problems)."""
    committed = dict(before)
    pending = {}
    saves = 0
    problems = []
    data = b""
    if os.path.exists(trace_path):  # a kill during start-up may come before the trace exists
        with open(trace_path, "rb") as f:
            data = f.read()
    lines = data.split(b"\n")
    if lines and lines[-1] != b"":
        lines = lines[:-1]  # cut short by the kill
    for raw in lines:
        if not raw:
            continue
        line = json.loads(raw.decode("utf-8"))
        kind = line.get("kind")
        if kind == "store":
            pending[line["key"]] = line["value"]
        elif kind == "save":
            # One player action per save: a level advance carries its reward, a run start its count.
            if "Level" in pending and "Point" not in pending:
                problems.append("a save holds the next level without its reward: %s" % pending)
            if "Count" in pending and "StartCells" not in pending:
                problems.append("a save holds a run start without its start cells: %s" % pending)
            committed.update(pending)
            pending = {}
            saves += 1
        elif kind == "log" and line.get("level") in ("error", "warning"):
            problems.append(line.get("text", ""))
    ahead = dict(committed)
    ahead.update(pending)
    return committed, ahead, saves, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--kills", type=int, default=100)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--max-delay", type=float, default=1.0, help="longest run before a kill, seconds")
    parser.add_argument("--keep", action="store_true", help="keep the data directory")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    work = tempfile.mkdtemp(prefix="cellstorm-kill-")
    data_dir = os.path.join(work, "data")
    store_path = os.path.join(data_dir, "prefs.sqlite")
    state = {}
    saves_total = 0
    ahead_kills = 0
    exits = 0
    failures = []
    started = time.time()
    for i in range(args.kills):
        trace = os.path.join(work, "trace-%d.jsonl" % i)
        ads = ("normal", "fail", "none")[i % 3]
        cmd = [args.binary, "--headless", "--bot", "--levels", "100000", "--seed", str(args.seed * 1000 + i),
               "--ads", ads, "--data-dir", data_dir, "--trace", trace]
        proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        time.sleep(rng.uniform(0.02, args.max_delay))
        proc.send_signal(signal.SIGKILL)
        _, err = proc.communicate()
        where = "kill %d (seed %d, ads %s)" % (i, args.seed * 1000 + i, ads)
        if proc.returncode != -signal.SIGKILL:
            exits += 1
            failures.append("%s: the game ended by itself with %s: %s" % (where, proc.returncode, err.decode()[-400:]))
            continue
        try:
            if any(name.startswith("prefs.sqlite.damaged") for name in os.listdir(data_dir)):
                raise AssertionError("a store was moved aside as damaged")
            after = read_store(store_path)
            check_values(after)
            committed, ahead, saves, problems = replay(state, trace)
            for p in problems:
                if p.startswith("a save holds") or "Preference store" in p or "progress" in p:
                    raise AssertionError(p)
            if after == ahead and ahead != committed:
                ahead_kills += 1
            elif after != committed:
                lost = {k: (committed.get(k), after.get(k)) for k in set(committed) | set(after)
                        if committed.get(k) != after.get(k)}
                raise AssertionError("the file does not hold the committed saves (traced, on disk): %s" % lost)
            saves_total += saves
            state = after
        except (AssertionError, ValueError, sqlite3.Error) as e:
            failures.append("%s: %s" % (where, e))
            break
        if os.path.exists(trace):
            os.remove(trace)
    took = time.time() - started
    print("kill test: %d kills in %.0f s, %d saves checked, %d kills between a commit and its trace line, "
          "%d failures; final progress: %s" % (args.kills, took, saves_total, ahead_kills, len(failures),
                                               {k: state[k] for k in ("Level", "Point", "Count", "StartCells") if k in state}))
    for f in failures:
        print("FAIL " + f)
    if args.keep or failures:
        print("data kept in " + work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
