#!/usr/bin/env python3
"""Delimited text files as spreadsheets and programs save them, each beside the records that its
author meant, for measuring what `tabrik prepare` followed by the module's own reading gives.

usage: generate.py FOLDER [--per-kind N] [--seed S]

Writes FOLDER/NAME.EXT for each file and FOLDER/NAME.expected.json: {"kind", "encoding" (the
source's), "locale" (of the machine that made it), "rows": [[field, ...], ...]}. The kinds:
Excel in several locales (semicolons and decimal commas in the ANSI code page), Excel's CSV
UTF-8 with its byte order mark and Unicode Text (UTF-16 LE, tabs), Google Sheets, LibreOffice,
pandas, scripts' TSV, pipe-separated text, files in cp1250, cp1251, cp932, ISO-8859-2, KOI8-R,
files already in the module's form, Excel's sep= line, backslash escaping; with and without a
header, ragged rows, one- and two-column lists, quoted fields holding delimiters, quotation
marks and line ends, one-line files.
"""
import argparse
import json
import os
import random

WORDS = {
    "pl": "jabłko gruszka śliwka żółw źródło łódź kraków gdańsk wrocław zażółć gęślą jaźń chrząszcz trzcina "
          "książka ćma mąka rzeka świat dzień noc zima lato wiosna jesień miasto wieś dom szkoła".split(),
    "cz": "příliš žluťoučký kůň úpěl ďábelské ódy čeština řeka město škola dům léto zima jaro podzim "
          "chléb máslo sýr víno pivo káva čaj".split(),
    "ru": "яблоко груша слива город река зима лето весна осень дом школа книга мир день ночь "
          "москва санкт-петербург чай кофе хлеб молоко".split(),
    "de": "äpfel birne straße größe übung müller köln münchen düsseldorf schön grün weiß "
          "haus schule buch welt tag nacht winter sommer".split(),
    "fr": "pomme poire élève château forêt hôpital garçon noël été hiver printemps automne "
          "maison école livre monde jour nuit café thé".split(),
    "en": "apple pear plum city river winter summer spring autumn house school book world "
          "day night coffee tea bread milk cheese".split(),
    "ja": "りんご なし 東京 大阪 京都 学校 本 世界 日 夜 冬 夏 春 秋 コーヒー お茶 パン 牛乳".split(),
    "hu": "alma körte szilva város folyó tél nyár tavasz ősz ház iskola könyv világ nap éjszaka".split(),
}

# Kind: (file extension, source encoding, BOM, delimiter, quoting, line end, words, decimal
# separator, machine locale, sep= line)
KINDS = {
    "excel-pl": (".csv", "cp1250", False, ";", "excel", "\r\n", "pl", ",", "pl_PL.UTF-8", False),
    "excel-cz": (".csv", "cp1250", False, ";", "excel", "\r\n", "cz", ",", "cs_CZ.UTF-8", False),
    "excel-ru": (".csv", "cp1251", False, ";", "excel", "\r\n", "ru", ",", "ru_RU.UTF-8", False),
    "excel-de": (".csv", "cp1252", False, ";", "excel", "\r\n", "de", ",", "de_DE.UTF-8", False),
    "excel-fr": (".csv", "cp1252", False, ";", "excel", "\r\n", "fr", ",", "fr_FR.UTF-8", False),
    "excel-us": (".csv", "cp1252", False, ",", "excel", "\r\n", "en", ".", "en_US.UTF-8", False),
    "excel-jp": (".csv", "cp932", False, ",", "excel", "\r\n", "ja", ".", "ja_JP.UTF-8", False),
    "excel-tab-pl": (".txt", "cp1250", False, "\t", "excel", "\r\n", "pl", ",", "pl_PL.UTF-8", False),
    "excel-utf8-bom-pl": (".csv", "utf-8", True, ";", "excel", "\r\n", "pl", ",", "pl_PL.UTF-8", False),
    "excel-utf8-bom-us": (".csv", "utf-8", True, ",", "excel", "\r\n", "en", ".", "en_US.UTF-8", False),
    "excel-unicode-text": (".txt", "utf-16-le", True, "\t", "excel", "\r\n", "pl", ",", "pl_PL.UTF-8", False),
    "excel-sep-line": (".csv", "cp1252", False, ";", "excel", "\r\n", "de", ",", "en_US.UTF-8", True),
    "google-sheets": (".csv", "utf-8", False, ",", "minimal", "\r\n", "pl", ".", "pl_PL.UTF-8", False),
    "libreoffice": (".csv", "utf-8", False, ",", "minimal", "\n", "de", ".", "de_DE.UTF-8", False),
    "pandas": (".csv", "utf-8", False, ",", "minimal", "\n", "fr", ".", "fr_FR.UTF-8", False),
    "script-tsv": (".tsv", "utf-8", False, "\t", "none", "\n", "ru", ".", "ru_RU.UTF-8", False),
    "pipe": (".txt", "utf-8", False, "|", "minimal", "\n", "cz", ".", "cs_CZ.UTF-8", False),
    "cp1250-lf": (".csv", "cp1250", False, ",", "minimal", "\n", "pl", ".", "pl_PL.UTF-8", False),
    "cp1251-semicolon": (".csv", "cp1251", False, ";", "minimal", "\n", "ru", ",", "ru_RU.UTF-8", False),
    "cp932-tab": (".tsv", "cp932", False, "\t", "minimal", "\r\n", "ja", ".", "ja_JP.UTF-8", False),
    "iso-8859-2": (".csv", "iso-8859-2", False, ",", "minimal", "\n", "hu", ".", "hu_HU.UTF-8", False),
    "koi8-r": (".csv", "koi8-r", False, ";", "minimal", "\n", "ru", ",", "ru_RU.UTF-8", False),
    "module-form": (".csv", "cp1250", False, ",", "all", "\r\n", "pl", ".", "pl_PL.UTF-8", False),
    "backslash": (".csv", "utf-8", False, ",", "backslash", "\n", "en", ".", "en_US.UTF-8", False),
    "mac-cr": (".csv", "cp1252", False, ",", "minimal", "\r", "en", ".", "en_US.UTF-8", False),
}


def number(rng, decimal):
    value = f"{rng.randint(0, 9999)}{decimal}{rng.randint(0, 99):02d}"
    return value if rng.random() < 0.8 else str(rng.randint(-500, 50000))


def cell(rng, words, decimal, delimiter, quoting, column):
    kind = column % 5
    if quoting == "none":
        # Scripts' TSV holds no tabs, line ends or leading quotation marks in its fields.
        choices = [lambda: rng.choice(words), lambda: number(rng, decimal), lambda: " ".join(rng.sample(words, 3)),
                   lambda: f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}", lambda: rng.choice(words) + ", " + rng.choice(words)]
        return choices[kind]()
    if kind == 0:
        return rng.choice(words).capitalize()
    if kind == 1:
        return number(rng, decimal)
    if kind == 2:
        return f"{rng.randint(1, 28):02d}.{rng.randint(1, 12):02d}.2024" if rng.random() < 0.5 else f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d} {rng.randint(0, 23):02d}:{rng.randint(0, 59):02d}"
    if kind == 3:
        # Free text, now and then with the delimiter, quotation marks or a line end inside.
        text = " ".join(rng.sample(words, rng.randint(1, 5)))
        roll = rng.random()
        if roll < 0.15:
            text += delimiter + " " + rng.choice(words)
        elif roll < 0.25:
            text = f'{rng.choice(words)} "{rng.choice(words)}" {rng.choice(words)}'
        elif roll < 0.32:
            text += "\n" + rng.choice(words)
        elif roll < 0.36:
            text += ", " + rng.choice(words) + "; " + rng.choice(words)
        elif roll < 0.40:
            text = ""
        return text
    return rng.choice(["", rng.choice(words), str(rng.randint(1, 99)) + "%", "x@example.com", "https://example.com/" + str(rng.randint(1, 99))])


def rows_for(rng, kind, words, decimal, delimiter, quoting):
    shape = rng.choice(["table", "table", "table", "noheader", "ragged", "one-column", "two-column", "one-line"])
    width = {"one-column": 1, "two-column": 2}.get(shape, rng.randint(3, 7))
    count = 1 if shape == "one-line" else rng.randint(3, 60)
    rows = []
    if shape in ("table", "ragged", "one-column", "two-column", "one-line") and rng.random() < 0.8:
        rows.append([rng.choice(words).capitalize() for _ in range(width)])
        if shape == "one-line":
            count = 0 if rng.random() < 0.5 else 1
    for _ in range(count):
        columns = width if shape != "ragged" else rng.randint(2, width)
        if width == 1:
            row = [number(rng, decimal) if rng.random() < 0.5 else rng.choice(words)]
        elif width == 2:
            row = [rng.choice(words), rng.choice([rng.choice(words), number(rng, decimal)])]
        else:
            row = [cell(rng, words, decimal, delimiter, quoting, column) for column in range(columns)]
        if not any(row):
            row[0] = rng.choice(words)
        rows.append(row)
    if not rows:
        rows.append([rng.choice(words)])
    return shape, rows


def needs_quotes(field, delimiter, quoting):
    if quoting == "all":
        return True
    return any(c in field for c in (delimiter, '"', "\r", "\n"))


def written(rows, delimiter, quoting, line_end, pad_to=None):
    lines = []
    for row in rows:
        cells = list(row)
        if pad_to and quoting == "excel":
            # Excel pads every row to the width of the widest.
            cells += [""] * (pad_to - len(cells))
        out = []
        for field in cells:
            if quoting == "backslash":
                if any(c in field for c in (delimiter, '"', "\n", "\\")):
                    field = '"' + field.replace("\\", "\\\\").replace('"', '\\"') + '"'
            elif quoting != "none" and needs_quotes(field, delimiter, quoting):
                field = '"' + field.replace('"', '""') + '"'
            out.append(field)
        lines.append(delimiter.join(out))
    # Excel, LibreOffice and pandas end the last line too; now and then a file does not.
    return line_end.join(lines) + line_end


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--per-kind", type=int, default=8)
    parser.add_argument("--seed", type=int, default=2027)
    options = parser.parse_args()
    rng = random.Random(options.seed)
    os.makedirs(options.folder, exist_ok=True)
    for kind, (extension, encoding, bom, delimiter, quoting, line_end, language, decimal, locale, sep) in KINDS.items():
        words = WORDS[language]
        for index in range(options.per_kind):
            shape, rows = rows_for(rng, kind, words, decimal, delimiter, quoting)
            if line_end == "\r":
                # Line ends inside quoted fields as the classic Mac wrote them.
                rows = [[field.replace("\n", "\r") for field in row] for row in rows]
            widest = max(len(row) for row in rows)
            text = written(rows, delimiter, quoting, line_end, widest)
            if quoting == "excel":
                rows = [row + [""] * (widest - len(row)) for row in rows]
            if sep:
                text = "sep=" + delimiter + line_end + text
            if rng.random() < 0.1 and shape != "one-line":
                text = text[: -len(line_end)]
            data = text.encode(encoding)
            if bom:
                data = ("\ufeff").encode(encoding) + data
            name = f"{kind}-{index:02d}-{shape}"
            with open(os.path.join(options.folder, name + extension), "wb") as out:
                out.write(data)
            with open(os.path.join(options.folder, name + ".expected.json"), "w", encoding="utf-8") as out:
                json.dump({"kind": kind, "encoding": encoding, "locale": locale, "file": name + extension, "rows": rows},
                          out, ensure_ascii=False)


if __name__ == "__main__":
    main()
