#!/usr/bin/python3
"""Reads the calendar feed back with a real iCalendar library and checks, for
every day of 2027, that each event occurs exactly when the scheduler fired
its task (at the same local time), and that every fixed-point task that fired
has an event.

    calendar_check.py <fire_days tool> <tasks.json> <work folder> [zoned]

With "zoned" the calendar is the sync's events: DTSTART and EXDATE carry the
local zone's TZID (TZ) and are read as that zone's wall clock.
"""
import datetime
import json
import os
import subprocess
import sys
import zoneinfo

import icalendar
from dateutil import rrule

tool, tasks_file, work = sys.argv[1:4]
zoned = sys.argv[4:5] == ["zoned"]
os.makedirs(work, exist_ok=True)
feed_file = os.path.join(work, "feed.ics")
fires_file = os.path.join(work, "fires.json")
subprocess.run([tool, tasks_file, feed_file, fires_file] + (["--sync"] if zoned else []), check=True)

raw = open(feed_file, "rb").read()
problems = []

# Content lines: CRLF ends, at most 75 octets, folds never inside a character.
for n, line in enumerate(raw.split(b"\r\n")[:-1], 1):
    if b"\n" in line or b"\r" in line:
        problems.append(f"line {n}: bare CR or LF")
    if len(line) > 75:
        problems.append(f"line {n}: {len(line)} octets")
    try:
        line.decode("utf-8")
    except UnicodeDecodeError:
        problems.append(f"line {n}: folded inside a UTF-8 character")
if not raw.endswith(b"\r\n"):
    problems.append("the feed does not end with CRLF")

# A local time the zone skips reads as RFC 5545 says: with the offset before
# the jump (02:30 on a 02:00 -> 03:00 night is 03:30); a repeated one is its
# first showing.
zone = zoneinfo.ZoneInfo(os.environ.get("TZ", "UTC"))


def shown(t):
    if t.tzinfo is not None:
        t = t.astimezone(zone).replace(tzinfo=None)
    moment = t.replace(tzinfo=zone, fold=0)
    return moment.astimezone(datetime.timezone.utc).astimezone(zone).replace(tzinfo=None)


calendar = icalendar.Calendar.from_ical(raw)
first = datetime.datetime(2027, 1, 1)
last = datetime.datetime(2027, 12, 31, 23, 59, 59)
occurrences = {}
for event in calendar.walk("VEVENT"):
    uid = str(event["UID"])
    start = event.decoded("DTSTART")
    if zoned:
        if event["DTSTART"].params.get("TZID") != os.environ.get("TZ"):
            problems.append(f"{uid}: DTSTART is not in the local zone")
        start = start.replace(tzinfo=None)
    elif start.tzinfo is not None:
        problems.append(f"{uid}: DTSTART is not floating local time")
    alarms = [a for a in event.walk("VALARM") if str(a.get("ACTION")) == "DISPLAY"]
    if len(alarms) != 1:
        problems.append(f"{uid}: {len(alarms)} display alarms")
    if "RRULE" in event:
        rules = rrule.rruleset()
        rules.rrule(rrule.rrulestr(event["RRULE"].to_ical().decode(), dtstart=start))
        exdates = event.get("EXDATE", [])
        for group in exdates if isinstance(exdates, list) else [exdates]:
            for d in group.dts:
                rules.exdate(d.dt.replace(tzinfo=None) if zoned else d.dt)
        times = rules.between(first, last, inc=True)
    else:
        times = [start] if first <= start <= last else []
    occurrences[uid] = [shown(t).strftime("%Y-%m-%d %H:%M:%S") for t in times]

tasks = json.load(open(fires_file))
checked = 0
for task in tasks:
    name = f"row {task['row']} ({task['time']})"
    if not task["fixedPoint"]:
        if task["uid"]:
            problems.append(f"{name}: a timer got an event")
        continue
    if not task["uid"]:
        if task["fires"]:
            problems.append(f"{name}: fired {len(task['fires'])} times but has no event")
        continue
    got = occurrences.pop(task["uid"], None)
    if got is None:
        problems.append(f"{name}: event {task['uid']} missing from the feed")
        continue
    want = task["fires"]
    if got != want:
        only_feed = sorted(set(got) - set(want))[:5]
        only_tick = sorted(set(want) - set(got))[:5]
        problems.append(f"{name}: feed {len(got)} times, scheduler {len(want)}; "
                        f"only in feed {only_feed}, only fired {only_tick}")
    checked += 1
for uid in occurrences:
    problems.append(f"event {uid} belongs to no task")

for p in problems:
    print("FAIL:", p)
print(f"{checked} events compared with the scheduler over 2027 (TZ={os.environ.get('TZ', '')})")
sys.exit(1 if problems or checked == 0 else 0)
