#!/usr/bin/env python3
"""Every translatable text in the sources has a finished translation in each .ts,
with the same placeholders as its source.

usage: check_translations.py LUPDATE SOURCE_DIR TS_FILE...

The sources are read afresh by lupdate into a .ts of their own, so a text added
to the code and not to the committed translation fails here, as does one whose
translation drops or invents a %1.
"""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%L?(?:\d{1,2}|n)")


def messages(ts_file):
    """(context, source, comment) -> message element, for every message of ts_file."""
    found = {}
    for context in ET.parse(ts_file).getroot().iter("context"):
        name = context.findtext("name") or ""
        for message in context.iter("message"):
            key = (name, message.findtext("source") or "", message.findtext("comment") or "")
            found[key] = message
    return found


def placeholders(text):
    return sorted(set(PLACEHOLDER.findall(text or "")))


def describe(key):
    context, source, comment = key
    return f"[{context}] {source!r}" + (f" ({comment})" if comment else "")


def check(fresh, ts_file):
    committed = messages(ts_file)
    problems = []
    for key in fresh:
        message = committed.get(key)
        translation = message.find("translation") if message is not None else None
        if translation is None:
            problems.append(f"{ts_file}: no translation of {describe(key)}")
            continue
        kind = translation.get("type")
        if kind in ("unfinished", "vanished", "obsolete"):
            problems.append(f"{ts_file}: the translation of {describe(key)} is {kind}")
            continue
        forms = [f.text for f in translation.iter("numerusform")] if message.get("numerus") == "yes" else [translation.text]
        for form in forms:
            if not (form or "").strip():
                problems.append(f"{ts_file}: the translation of {describe(key)} is empty")
            elif placeholders(form) != placeholders(key[1]):
                problems.append(f"{ts_file}: the translation of {describe(key)} has the placeholders "
                                f"{placeholders(form)}, its source {placeholders(key[1])}: {form!r}")
    stale = [k for k, m in committed.items() if k not in fresh and m.find("translation").get("type") not in ("vanished", "obsolete")]
    for key in stale:
        print(f"{ts_file}: note: {describe(key)} is no longer in the sources (cmake --build build --target update_translations)")
    return problems


def main():
    lupdate, sources, ts_files = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory() as tmp:
        fresh_ts = os.path.join(tmp, "fresh.ts")
        run = subprocess.run([lupdate, "-silent", "-locations", "none", "-extensions", "cpp,h", sources, "-ts", fresh_ts],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(run.stdout + run.stderr, file=sys.stderr)
            return 2
        fresh = messages(fresh_ts)
    if not fresh:
        print(f"lupdate found no translatable text in {sources}", file=sys.stderr)
        return 2
    problems = [p for ts in ts_files for p in check(fresh, ts)]
    for p in problems:
        print(p, file=sys.stderr)
    print(f"{len(fresh)} texts in {sources}; {len(problems)} problems in {len(ts_files)} translation(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
