#!/usr/bin/env python3
"""How many of generate.py's files come out exact: `tabrik prepare FILE OUT` on the machine of
the file's locale, then the module's own reading (`tabrik import OUT`) compared with the records
that the author meant (the fields with text, by number; records without any are passed over by
the module and so by the comparison).

usage: measure.py TABRIK FOLDER [--utf8] [--runner WINE]
  --utf8   write UTF-8 (--encoding utf-8) instead of the ANSI code page of the locale
Prints one line per kind (exact/all) and the total; exits 1 below 99%.
"""
import argparse
import collections
import glob
import json
import os
import subprocess
import sys

ANSI = {"pl": "windows-1250", "cs": "windows-1250", "hu": "windows-1250", "ru": "windows-1251",
        "de": "windows-1252", "fr": "windows-1252", "en": "windows-1252", "ja": "cp932"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tabrik")
    parser.add_argument("folder")
    parser.add_argument("--utf8", action="store_true")
    parser.add_argument("--runner", default="")
    parser.add_argument("--verbose", action="store_true")
    options = parser.parse_args()
    runner = options.runner.split() if options.runner else []
    totals = collections.defaultdict(lambda: [0, 0])
    for expected_path in sorted(glob.glob(os.path.join(options.folder, "*.expected.json"))):
        with open(expected_path, encoding="utf-8") as source:
            expected = json.load(source)
        locale = expected["locale"]
        # A file whose text the locale's ANSI code page cannot hold names the output's set.
        encoding = "utf-8" if options.utf8 else expected.get("output_encoding", ANSI[locale[:2]])
        environment = dict(os.environ, LC_ALL=locale)
        path = os.path.join(options.folder, expected["file"])
        out = os.path.join(options.folder, "out", expected["file"] + ".prepared")
        os.makedirs(os.path.dirname(out), exist_ok=True)
        command = runner + [options.tabrik, "prepare", path, out] + (["--encoding", encoding] if encoding != ANSI[locale[:2]] else [])
        prepared = subprocess.run(command, env=environment, capture_output=True)
        exact = False
        why = prepared.stderr.decode("utf-8", "replace").strip()
        if prepared.returncode == 0:
            imported = subprocess.run(runner + [options.tabrik, "import", out, "--encoding", encoding], env=environment,
                                      capture_output=True)
            lines = imported.stdout.decode("utf-8").splitlines()[1:]
            got = [json.loads(line) for line in lines]
            want = [{str(i + 1): field for i, field in enumerate(row) if field} for row in expected["rows"]]
            want = [record for record in want if record]
            exact = imported.returncode == 0 and got == want
            if not exact:
                for index, (a, b) in enumerate(zip(got, want)):
                    if a != b:
                        why = f"record {index + 1}: got {a} want {b}"
                        break
                else:
                    why = f"{len(got)} records, want {len(want)}"
        totals[expected["kind"]][0] += exact
        totals[expected["kind"]][1] += 1
        if not exact and options.verbose:
            print(f"  {expected['file']}: {why}")
    good = sum(exact for exact, _ in totals.values())
    count = sum(all_ for _, all_ in totals.values())
    for kind, (exact, all_) in sorted(totals.items()):
        print(f"{kind:22} {exact}/{all_}")
    print(f"{'total':22} {good}/{count} ({100.0 * good / max(count, 1):.1f}%)")
    return 0 if good * 100 >= 99 * count else 1


if __name__ == "__main__":
    sys.exit(main())
