#!/usr/bin/env python3
"""Fails when a text of the window has no finished translation.

Runs lupdate over the sources into a copy of each .ts file (the repository's stay as they
are) and reports every message that is new, unfinished, without a translation, or no
longer in the sources.

usage: check_translations.py LUPDATE SOURCE_ROOT TS_FILE...
"""
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SOURCE_DIRS = ["app", "object_edit", "devices"]


def problems(ts_path):
    found = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source")
            translation = message.find("translation")
            where = f"{name}: {source!r}"
            kind = translation.get("type") if translation is not None else "missing"
            if kind:
                found.append(f"{where} is {kind}")
                continue
            if message.get("numerus") == "yes":
                forms = [f.text for f in translation.iter("numerusform")]
                if not forms or not all(forms):
                    found.append(f"{where} lacks a plural form")
            elif not translation.text:
                found.append(f"{where} has an empty translation")
    return found


def main():
    lupdate, root, ts_files = sys.argv[1], sys.argv[2], sys.argv[3:]
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        for ts in ts_files:
            copy = os.path.join(tmp, os.path.basename(ts))
            shutil.copyfile(ts, copy)
            run = subprocess.run([lupdate, "-I", root, "-locations", "none", *SOURCE_DIRS, "-ts", copy],
                                 cwd=root, capture_output=True, text=True)
            if run.returncode != 0:
                print(run.stdout, run.stderr, sep="\n")
                return 1
            found = problems(copy)
            if "Found 0 source text" in run.stdout or not ET.parse(copy).getroot().findall("context"):
                found.append("lupdate found no texts")
            for p in found:
                print(f"{os.path.basename(ts)}: {p}")
            failed = failed or bool(found)
            if not found:
                print(f"{os.path.basename(ts)}: every text translated")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
