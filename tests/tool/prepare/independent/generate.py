#!/usr/bin/env python3
"""An independent set of delimited files as spreadsheets and programs write them, each with the
records its author meant, for measure.py (one folder up): FOLDER/NAME and FOLDER/NAME.expected.json
({"file", "kind", "locale", "rows"[, "output_encoding"]}; "output_encoding" is the output's character set where
the locale's ANSI code page cannot hold the text, as for emoji).

Written from what the programs are known to do, not from the tool's code or its other generator:
each writer below is one program's way of quoting, its line ends, its character set and the look
of its numbers and dates in the locale.

usage: generate.py FOLDER [--per-kind N] [--seed S]
"""
import argparse
import json
import os
import random

# Per locale: words, the list separator Excel uses, its ANSI code page, the decimal separator and
# the short date as Windows writes it.
LOCALES = {
    "pl_PL.UTF-8": dict(words=["Jabłko", "Gruszka", "Żółw", "Łódź", "Kraków", "Gdańsk", "Wrocław", "Źdźbło",
                               "Ścieżka", "Zażółć gęślą jaźń", "Kowalski, Jan", "Nowak Anna", "Śląsk", "Ćma",
                               "ul. Długa 5", "Pan Tadeusz", "żółć", "Mąka pszenna", "Źródło"],
                        sep=";", cp="cp1250", dec=",", date="%d.%m.%Y", money=" zł"),
    "cs_CZ.UTF-8": dict(words=["Příliš žluťoučký kůň", "Brno", "Plzeň", "Ústí nad Labem", "České Budějovice",
                               "Řeka", "Šťastný", "Děkuji", "Novák, Petr", "Dvořák", "Čaj", "Ďábel", "Hůl"],
                        sep=";", cp="cp1250", dec=",", date="%d.%m.%Y", money=" Kč"),
    "ru_RU.UTF-8": dict(words=["Москва", "Санкт-Петербург", "Привет", "Яблоко", "Ёлка", "Иванов, Иван",
                               "Съешь же ещё этих мягких французских булок", "Щука", "Объём", "Жёлтый", "улица Ленина, 5",
                               "Эхо", "№ 15"],
                        sep=";", cp="cp1251", dec=",", date="%d.%m.%Y", money=" руб."),
    "de_DE.UTF-8": dict(words=["Müller", "Straße", "Äpfel", "Größe", "Köln", "München", "Übersicht", "Schmidt, Hans",
                               "Bäckerei", "Öl", "Preis: 5 €", "Grüße"],
                        sep=";", cp="cp1252", dec=",", date="%d.%m.%Y", money=" €"),
    "fr_FR.UTF-8": dict(words=["Café", "Crème brûlée", "Élève", "Noël", "Œuvre", "garçon", "À bientôt", "L'été",
                               "C'est la vie", "Dupont, Marie", "«Bonjour»", "Hôtel de ville", "aujourd'hui"],
                        sep=";", cp="cp1252", dec=",", date="%d/%m/%Y", money=" €"),
    "en_US.UTF-8": dict(words=["apple", "New York", "O'Brien", "Smith, John", "pear", "'s-Hertogenbosch",
                               "the quick brown fox", "Acme Inc.", "5\" screen", "C:\\Users\\jan\\file.txt"],
                        sep=",", cp="cp1252", dec=".", date="%m/%d/%Y", money=""),
    "ja_JP.UTF-8": dict(words=["東京", "大阪", "こんにちは", "ラーメン", "株式会社テスト", "表示", "ソフト", "能力",
                               "予定表", "ｶﾀｶﾅ", "山田, 太郎", "申し込み"],
                        sep=",", cp="cp932", dec=".", date="%Y/%m/%d", money="円"),
}

NOTES = ["", "", "", "pilne", "see \"notes\"", "a; b", "x, y", "line one\nline two", "tab\there", "ok", "100%",
         "\"quoted\" start", "ends with quote\"", "a|b", "12:30", "C:\\Temp\\", "l'été", "say \"hi\", twice"]


def number(rng, dec, integral=False):
    if integral or rng.random() < 0.3:
        return str(rng.randint(-50, 5000))
    if rng.random() < 0.15:  # a number format with thousands: 1 234,56 (no-break space), 1.234,56, 1,234.56
        group = rng.choice(["\u00a0", "."]) if dec == "," else ","
        whole = f"{rng.randint(1000, 999999):,}".replace(",", group)
        return whole + dec + f"{rng.randint(0, 99):02}"
    text = f"{rng.uniform(-100, 10000):.{rng.choice([1, 2, 3])}f}"
    return text.replace(".", dec)


def date(rng, pattern):
    day, month, year = rng.randint(1, 28), rng.randint(1, 12), rng.choice([2026, 2027])
    return pattern.replace("%d", f"{day:02}").replace("%m", f"{month:02}").replace("%Y", str(year))


def table(rng, locale, columns=None, rows=None, header=True, notes=True):
    """Rows of a sheet: texts, numbers, dates and notes as the locale shows them."""
    info = LOCALES[locale]
    columns = columns or rng.randint(2, 7)
    rows = rows if rows is not None else rng.randint(2, 40)
    kinds = ["text"] + [rng.choice(["text", "number", "int", "date", "note", "money", "percent", "empty-ish"])
                        for _ in range(columns - 1)]
    if not notes:
        kinds = [k if k != "note" else "text" for k in kinds]
    names = {"pl_PL.UTF-8": ["Nazwa", "Cena", "Ilość", "Data", "Uwagi", "Kwota", "Miasto"],
             "cs_CZ.UTF-8": ["Název", "Cena", "Počet", "Datum", "Poznámka", "Částka", "Město"],
             "ru_RU.UTF-8": ["Название", "Цена", "Количество", "Дата", "Примечание", "Сумма", "Город"],
             "de_DE.UTF-8": ["Name", "Preis", "Menge", "Datum", "Bemerkung", "Betrag", "Stadt"],
             "fr_FR.UTF-8": ["Nom", "Prix", "Quantité", "Date", "Remarque", "Montant", "Ville"],
             "en_US.UTF-8": ["Name", "Price", "Qty", "Date", "Note", "Amount", "City"],
             "ja_JP.UTF-8": ["名前", "価格", "数量", "日付", "備考", "金額", "都市"]}[locale]
    out = [[names[i % len(names)] + ("" if i < len(names) else str(i)) for i in range(columns)]] if header else []
    for _ in range(rows):
        row = []
        for kind in kinds:
            if kind == "text":
                row.append(rng.choice(info["words"]))
            elif kind == "number":
                row.append(number(rng, info["dec"]))
            elif kind == "int":
                row.append(str(rng.randint(0, 999)))
            elif kind == "date":
                row.append(date(rng, info["date"]))
            elif kind == "note":
                row.append(rng.choice([n for n in NOTES if encodable([[n]], info["cp"])]))
            elif kind == "money":
                value = number(rng, info["dec"])
                row.append(value + info["money"] if info["money"] else "$" + value)
            elif kind == "percent":
                row.append(str(rng.randint(0, 100)) + "%")
            else:
                row.append(rng.choice(["", "", rng.choice(info["words"])]))
        out.append(row)
    return out


def quote_minimal(field, delimiter, always=False, quote_spaces=False):
    """The doubled-quote quoting of Excel, Google Sheets, LibreOffice and Python's csv module."""
    needs = always or any(c in field for c in (delimiter, '"', "\n", "\r"))
    if quote_spaces and field != field.strip():
        needs = True
    return '"' + field.replace('"', '""') + '"' if needs else field


def join(rows, delimiter, line_end, always=False, final=True):
    lines = [delimiter.join(quote_minimal(f, delimiter, always) for f in row) for row in rows]
    return line_end.join(lines) + (line_end if final else "")


def encodable(rows, codec):
    try:
        for row in rows:
            for field in row:
                field.encode(codec)
        return True
    except UnicodeEncodeError:
        return False


def excel_rows(rows):
    """Excel writes every row as wide as the used range: trailing empty cells as ;;."""
    width = max(len(r) for r in rows)
    return [r + [""] * (width - len(r)) for r in rows]


# Each writer: (rng) -> (bytes, rows meant, locale, output encoding or None)

def excel_ansi(locale):
    def write(rng):
        info = LOCALES[locale]
        while True:
            rows = excel_rows(table(rng, locale, header=rng.random() < 0.8))
            if rng.random() < 0.2:  # an empty row in the middle of the sheet
                rows.insert(rng.randint(1, len(rows)), [""] * len(rows[0]))
            if encodable(rows, info["cp"]):
                break
        # Excel keeps an LF that Alt+Enter put in a cell; the record ends CR LF.
        return join(rows, info["sep"], "\r\n").encode(info["cp"]), rows, locale, None
    return write


def excel_tab_text(locale):
    """Excel's "Text (Tab delimited)": ANSI, tabs, decimal commas, quotes where needed."""
    def write(rng):
        info = LOCALES[locale]
        while True:
            rows = excel_rows(table(rng, locale))
            if encodable(rows, info["cp"]):
                break
        return join(rows, "\t", "\r\n").encode(info["cp"]), rows, locale, None
    return write


def excel_utf8(locale):
    def write(rng):
        info = LOCALES[locale]
        rows = excel_rows(table(rng, locale))
        encoding = None if encodable(rows, info["cp"]) else "utf-8"
        return b"\xEF\xBB\xBF" + join(rows, info["sep"], "\r\n").encode("utf-8"), rows, locale, encoding
    return write


def excel_unicode_text(locale):
    def write(rng):
        info = LOCALES[locale]
        rows = excel_rows(table(rng, locale))
        encoding = None if encodable(rows, info["cp"]) else "utf-8"
        return join(rows, "\t", "\r\n").encode("utf-16"), rows, locale, encoding  # utf-16: LE with its BOM here
    return write


def google_sheets(rng):
    locale = rng.choice(["en_US.UTF-8", "pl_PL.UTF-8", "de_DE.UTF-8"])
    rows = table(rng, locale)  # a decimal comma is quoted in a comma file, as Sheets does
    encoding = None if encodable(rows, LOCALES[locale]["cp"]) else "utf-8"
    return join(rows, ",", "\r\n").encode("utf-8"), rows, locale, encoding


def libreoffice(rng):
    locale = rng.choice(["pl_PL.UTF-8", "de_DE.UTF-8", "ru_RU.UTF-8", "en_US.UTF-8"])
    delimiter = rng.choice([",", ";", "\t", ";"])
    rows = table(rng, locale)
    line_end = rng.choice(["\n", "\r\n"])
    if rng.random() < 0.4:  # "Quote all text cells": texts quoted, numbers bare
        def cell(field):
            plain = (field.replace(",", "").replace(".", "").replace("-", "").isdigit() and delimiter not in field) or field == ""
            return field if plain else '"' + field.replace('"', '""') + '"'
        text = line_end.join(delimiter.join(cell(f) for f in row) for row in rows) + line_end
    else:
        text = join(rows, delimiter, line_end)
    encoding = None if encodable(rows, LOCALES[locale]["cp"]) else "utf-8"
    return text.encode("utf-8"), rows, locale, encoding


def pandas(rng):
    """DataFrame.to_csv(): LF, index column with an empty name, NaN empty, floats with a dot."""
    locale = rng.choice(["en_US.UTF-8", "de_DE.UTF-8", "pl_PL.UTF-8"])
    columns = rng.randint(1, 5)
    names = [rng.choice(["id", "name", "value", "score", "label", "text", "count"]) + str(i) for i in range(columns)]
    rows = [([""] if rng.random() < 0.7 else []) + names]
    index = rows[0] and rows[0][0] == ""
    for number_ in range(rng.randint(1, 30)):
        row = [str(number_)] if index else []
        for name in names:
            if name.startswith(("value", "score")):
                row.append(rng.choice(["", repr(rng.uniform(-5, 5)), "1e-05", "0.1", "3.0", "nan" if False else ""]))
            elif name.startswith("count"):
                row.append(str(rng.randint(0, 100)))
            else:
                row.append(rng.choice(LOCALES[locale]["words"] + NOTES))
        rows.append(row)
    encoding = None if encodable(rows, LOCALES[locale]["cp"]) else "utf-8"
    lines = []
    for row in rows:
        # Python's csv module quotes a row's only field when it is empty.
        if len(row) == 1 and row[0] == "":
            lines.append('""')
        else:
            lines.append(",".join(quote_minimal(f, ",") for f in row))
    return ("\n".join(lines) + "\n").encode("utf-8"), rows, locale, encoding


def script_tsv(rng):
    """"\\t".join(fields): LF, no quoting at all; quotation marks are text."""
    locale = rng.choice(["en_US.UTF-8", "pl_PL.UTF-8", "ru_RU.UTF-8"])
    notes = [n for n in NOTES if "\t" not in n and "\n" not in n]
    rows = []
    for row in table(rng, locale, header=rng.random() < 0.6, notes=False):
        rows.append([f if rng.random() < 0.85 else rng.choice(notes) for f in row])
    rows = [[f.replace("\t", " ").replace("\n", " ") for f in row] for row in rows]
    encoding = None if encodable(rows, LOCALES[locale]["cp"]) else "utf-8"
    final = rng.random() < 0.8
    return ("\n".join("\t".join(r) for r in rows) + ("\n" if final else "")).encode("utf-8"), rows, locale, encoding


def separated_by(delimiter):
    def write(rng):
        locale = rng.choice(["en_US.UTF-8", "pl_PL.UTF-8", "de_DE.UTF-8"])
        rows = table(rng, locale, notes=False)
        rows = [[f.replace(delimiter, " ") for f in row] for row in rows]
        if delimiter == ":":  # a colon file holds no times: passwd-like records
            rows = [[rng.choice(["root", "jan", "daemon", "www-data"]), "x", str(rng.randint(0, 2000)),
                     str(rng.randint(0, 2000)), rng.choice(["", "Jan Kowalski,,,", "System"]),
                     rng.choice(["/root", "/home/jan", "/var/www"]), rng.choice(["/bin/bash", "/usr/sbin/nologin"])]
                    for _ in range(rng.randint(2, 30))]
        encoding = None if encodable(rows, LOCALES[locale]["cp"]) else "utf-8"
        return join(rows, delimiter, rng.choice(["\n", "\r\n"])).encode("utf-8"), rows, locale, encoding
    return write


def code_page(codec, locale, delimiter_choices):
    def write(rng):
        while True:
            rows = table(rng, locale)
            if encodable(rows, codec):
                break
        delimiter = rng.choice(delimiter_choices)
        return join(rows, delimiter, rng.choice(["\n", "\r\n"])).encode(codec), rows, locale, None
    return write


def module_form(rng):
    """What the module itself writes: every field quoted, commas, CR LF, the ANSI code page."""
    locale = rng.choice(["pl_PL.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"])
    info = LOCALES[locale]
    while True:
        rows = table(rng, locale)
        if encodable(rows, info["cp"]):
            break
    return join(rows, ",", "\r\n", always=True).encode(info["cp"]), rows, locale, None


def shapes(rng):
    """The small and odd shapes: a header alone, one record, one or two columns, 2-3 rows."""
    locale = rng.choice(["pl_PL.UTF-8", "cs_CZ.UTF-8", "ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8"])
    info = LOCALES[locale]
    shape = rng.choice(["header", "one-record", "one-column", "two-column", "short", "numbers", "one-column-commas"])
    if shape == "header":
        rows = table(rng, locale, rows=0)
    elif shape == "one-record":
        rows = table(rng, locale, rows=1, header=False)
    elif shape == "one-column":
        rows = [r[:1] for r in table(rng, locale, rows=rng.randint(1, 10))]
    elif shape == "one-column-commas":  # a column of decimal numbers
        rows = [["Cena" if locale[:2] == "pl" else "Wert"]] + [[number(rng, info["dec"])] for _ in range(rng.randint(2, 8))]
    elif shape == "two-column":
        rows = [["Termin", "Tłumaczenie"] if locale[:2] == "pl" else ["Term", "Note"]] + \
               [[rng.choice(info["words"]), rng.choice(info["words"] + [number(rng, info["dec"])])]
                for _ in range(rng.randint(1, 8))]
    elif shape == "numbers":
        rows = [[number(rng, info["dec"]) for _ in range(rng.randint(2, 5))]]
        rows += [[number(rng, info["dec"]) for _ in rows[0]] for _ in range(rng.randint(1, 6))]
    else:
        rows = table(rng, locale, rows=rng.randint(1, 2))
    rows = excel_rows(rows)
    if not encodable(rows, info["cp"]):
        return shapes(rng)
    style = rng.choice(["excel", "excel-utf8", "sheets"])
    if style == "excel":
        data = join(rows, info["sep"], "\r\n").encode(info["cp"])
    elif style == "excel-utf8":
        data = b"\xEF\xBB\xBF" + join(rows, info["sep"], "\r\n").encode("utf-8")
    else:
        data = join(rows, ",", "\r\n").encode("utf-8")
    return data, rows, locale, None


def sep_line(rng):
    locale = rng.choice(["pl_PL.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"])
    info = LOCALES[locale]
    delimiter = rng.choice([";", ",", "\t", "|"])
    while True:
        rows = excel_rows(table(rng, locale))
        if encodable(rows, info["cp"]):
            break
    line_end = rng.choice(["\r\n", "\n"])
    text = "sep=" + delimiter + line_end + join(rows, delimiter, line_end)
    if rng.random() < 0.3:
        return b"\xEF\xBB\xBF" + text.encode("utf-8"), rows, locale, None
    return text.encode(info["cp"]), rows, locale, None


def backslash_escapes(rng):
    """PHP's and MySQL's way: a quote inside quotes as \\", a backslash as \\\\."""
    locale = rng.choice(["en_US.UTF-8", "pl_PL.UTF-8"])
    delimiter = rng.choice([",", ";", ","])
    rows = table(rng, locale)
    def cell(field):
        if any(c in field for c in (delimiter, '"', "\n", "\\")) or rng.random() < 0.3:
            return '"' + field.replace("\\", "\\\\").replace('"', '\\"') + '"'
        return field
    text = "\n".join(delimiter.join(cell(f) for f in row) for row in rows) + "\n"
    encoding = None if encodable(rows, LOCALES[locale]["cp"]) else "utf-8"
    return text.encode("utf-8"), rows, locale, encoding


def long_cells(rng):
    locale = rng.choice(["pl_PL.UTF-8", "en_US.UTF-8", "ru_RU.UTF-8"])
    info = LOCALES[locale]
    rows = table(rng, locale, columns=3, rows=rng.randint(2, 12))
    for row in rows[1:]:
        words = [rng.choice(info["words"]) for _ in range(rng.randint(50, 1500))]
        row[rng.randint(1, 2)] = " ".join(words) + ("\n\nP.S. " + rng.choice(info["words"]) if rng.random() < 0.5 else "")
    data = join(rows, info["sep"], "\r\n")
    if rng.random() < 0.5:
        return data.encode(info["cp"]), rows, locale, None
    return b"\xEF\xBB\xBF" + data.encode("utf-8"), rows, locale, None


def mixed_scripts(rng):
    """UTF-8 text in several scripts, with emoji: only UTF-8 holds it."""
    words = ["Kraków", "Москва", "東京", "Ελλάδα", "שלום", "مرحبا", "😀", "👍🏽 ok", "naïve café", "Zürich 🇨🇭", "한국어",
             "emoji 🎉, party", "ok"]
    rows = [["id", "text", "more"]] + [[str(i), rng.choice(words), rng.choice(words + ["", "x;y"])]
                                       for i in range(rng.randint(1, 15))]
    delimiter = rng.choice([",", ";", "\t"])
    data = join(rows, delimiter, rng.choice(["\n", "\r\n"])).encode("utf-8")
    if rng.random() < 0.3:
        data = b"\xEF\xBB\xBF" + data
    return data, rows, rng.choice(["en_US.UTF-8", "pl_PL.UTF-8"]), "utf-8"


def ragged(rng):
    locale = rng.choice(["en_US.UTF-8", "pl_PL.UTF-8", "de_DE.UTF-8"])
    rows = table(rng, locale, notes=False)
    rows = [row[:rng.randint(1, len(row))] if index else row for index, row in enumerate(rows)]
    delimiter = rng.choice([",", ";", "\t", "|"])
    encoding = None if encodable(rows, LOCALES[locale]["cp"]) else "utf-8"
    return join(rows, delimiter, rng.choice(["\n", "\r\n"]), final=rng.random() < 0.7).encode("utf-8"), rows, locale, encoding


def mac_cr(rng):
    """Old Mac Excel's CSV: CR line ends."""
    locale = rng.choice(["en_US.UTF-8", "de_DE.UTF-8"])
    info = LOCALES[locale]
    while True:
        rows = excel_rows(table(rng, locale))
        if encodable(rows, info["cp"]):
            break
    return join(rows, info["sep"], "\r").encode(info["cp"]), rows, locale, None


def module_tsv(rng):
    """TSV as the module writes it: tabs, CR LF, fields holding tabs or line ends quoted."""
    locale = rng.choice(["pl_PL.UTF-8", "ru_RU.UTF-8", "ja_JP.UTF-8"])
    info = LOCALES[locale]
    while True:
        rows = table(rng, locale)
        if encodable(rows, info["cp"]):
            break
    return join(rows, "\t", "\r\n").encode(info["cp"]), rows, locale, None


def comma_text(locale):
    """Excel in a semicolon locale where the texts are names and addresses with prose commas."""
    names = {"pl_PL.UTF-8": ["Kowalski, Jan", "Nowak, Anna", "ul. Długa 5, Kraków", "Wiśniewska, Ewa", "Łódź, Polska"],
             "cs_CZ.UTF-8": ["Novák, Petr", "Dvořák, Jana", "Náměstí 3, Brno", "Černý, Karel"],
             "de_DE.UTF-8": ["Müller, Hans", "Schmidt, Eva", "Hauptstraße 5, Köln", "Weiß, Jörg"],
             "fr_FR.UTF-8": ["Dupont, Marie", "Lefèvre, Jean", "12, rue de la Paix", "Bérangère, Zoé"]}[locale]
    def write(rng):
        info = LOCALES[locale]
        rows = [["A", "B", "C"][:rng.randint(2, 3)]]
        for _ in range(rng.randint(1, 25)):
            row = [rng.choice(names), rng.choice(names + [number(rng, info["dec"])]), date(rng, info["date"])]
            rows.append(row[:len(rows[0])])
        if rng.random() < 0.5:
            rows = rows[1:]
        return join(rows, info["sep"], "\r\n").encode(info["cp"]), rows, locale, None
    return write


def term_lists(rng):
    """A list of terms in one column, a few with prose punctuation, as Excel or a script saves it."""
    locale = rng.choice(["pl_PL.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8", "en_US.UTF-8"])
    info = LOCALES[locale]
    odd = ["Uwaga: pilne", "Note: see below", "a, b", "tab\there", "x;y", "1:2", "Smith, John", "a|b"]
    rows = [[rng.choice(["Termin", "Term", "Begriff", "Terme", "Термин"])]] if rng.random() < 0.7 else []
    for _ in range(rng.randint(3, 30)):
        rows.append([rng.choice(odd) if rng.random() < 0.15 else rng.choice(info["words"])])
    rows = [r for r in rows if encodable([r], info["cp"])]
    style = rng.choice(["excel", "lines"])
    if style == "excel":
        data = join(rows, info["sep"], "\r\n").encode(info["cp"])
    else:
        rows = [[r[0].replace("\n", " ")] for r in rows]
        data = ("\n".join(r[0] for r in rows) + "\n").encode("utf-8")
    return data, rows, locale, None


def apostrophes(rng):
    """Texts that begin with an apostrophe ('s-Hertogenbosch, 'Allo 'Allo), Sheets or LibreOffice."""
    locale = rng.choice(["fr_FR.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"])
    words = ["'s-Hertogenbosch", "'Allo 'Allo", "'90s", "L'Oréal", "aujourd'hui", "rock 'n' roll", "'quoted'",
             "O'Neil", "it's", "d'Artagnan"]
    rows = [["Name", "Note", "N"]] + [[rng.choice(words), rng.choice(words + [""]), str(rng.randint(1, 99))]
                                      for _ in range(rng.randint(2, 20))]
    delimiter = rng.choice([",", ";", "\t"])
    return join(rows, delimiter, rng.choice(["\r\n", "\n"])).encode("utf-8"), rows, locale, None


def blanks(rng):
    """Cells with blanks before or after their text, which Excel writes as they stand."""
    locale = rng.choice(["pl_PL.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"])
    info = LOCALES[locale]
    while True:
        rows = excel_rows(table(rng, locale, notes=False))
        rows = [[(" " * rng.randint(0, 2)) + f + (" " * rng.randint(0, 2)) if f and rng.random() < 0.3 else f
                 for f in row] for row in rows]
        if encodable(rows, info["cp"]):
            break
    return join(rows, info["sep"], "\r\n").encode(info["cp"]), rows, locale, None


def mixed_line_ends(rng):
    """Two files put together, one with LF, one with CR LF."""
    locale = rng.choice(["en_US.UTF-8", "pl_PL.UTF-8"])
    rows = table(rng, locale, notes=False)
    half = len(rows) // 2
    delimiter = rng.choice([",", ";", "\t"])
    data = join(rows[:half], delimiter, "\n") + join(rows[half:], delimiter, "\r\n")
    encoding = None if encodable(rows, LOCALES[locale]["cp"]) else "utf-8"
    return data.encode("utf-8"), rows, locale, encoding


def large(rng):
    """Past the sample that finds the dialect: a note with the delimiter, a line end in a cell or
    a wider row comes only late in the file."""
    locale = rng.choice(["pl_PL.UTF-8", "de_DE.UTF-8", "en_US.UTF-8"])
    info = LOCALES[locale]
    plain = [n for n in NOTES if not any(c in n for c in ';,\t\n"|:') and encodable([[n]], info["cp"])]
    rows = [["Nazwa", "Cena", "Data", "Uwagi"]]
    for index in range(rng.randint(9000, 14000)):
        rows.append([rng.choice(info["words"]).replace(",", ""), number(rng, info["dec"]).replace(",", "" if info["sep"] == "," else ","),
                     date(rng, info["date"]), rng.choice(plain)])
    late = len(rows) - rng.randint(1, 200)
    rows[late][3] = rng.choice(["a; b, c", "line one\nline two", "say \"hi\"", "x\ty"])
    rows[late - 1].append("one more")
    width = max(len(r) for r in rows)
    delimiter = rng.choice([info["sep"], "\t"])
    data = join(rows, delimiter, rng.choice(["\r\n", "\n"]))
    return data.encode(info["cp"]), rows, locale, None


KINDS = {
    "excel-pl": excel_ansi("pl_PL.UTF-8"),
    "excel-cs": excel_ansi("cs_CZ.UTF-8"),
    "excel-ru": excel_ansi("ru_RU.UTF-8"),
    "excel-de": excel_ansi("de_DE.UTF-8"),
    "excel-fr": excel_ansi("fr_FR.UTF-8"),
    "excel-en": excel_ansi("en_US.UTF-8"),
    "excel-ja": excel_ansi("ja_JP.UTF-8"),
    "excel-tab-pl": excel_tab_text("pl_PL.UTF-8"),
    "excel-tab-de": excel_tab_text("de_DE.UTF-8"),
    "excel-utf8-pl": excel_utf8("pl_PL.UTF-8"),
    "excel-utf8-en": excel_utf8("en_US.UTF-8"),
    "excel-utf8-ru": excel_utf8("ru_RU.UTF-8"),
    "excel-unicode-pl": excel_unicode_text("pl_PL.UTF-8"),
    "excel-unicode-ja": excel_unicode_text("ja_JP.UTF-8"),
    "excel-mac-cr": mac_cr,
    "google-sheets": google_sheets,
    "libreoffice": libreoffice,
    "pandas": pandas,
    "script-tsv": script_tsv,
    "pipes": separated_by("|"),
    "colons": separated_by(":"),
    "cp1250": code_page("cp1250", "cs_CZ.UTF-8", [";", ",", "\t"]),
    "cp1251": code_page("cp1251", "ru_RU.UTF-8", [";", ",", "\t"]),
    "cp932": code_page("cp932", "ja_JP.UTF-8", [",", "\t"]),
    "iso-8859-2": code_page("iso-8859-2", "pl_PL.UTF-8", [";", "\t", ","]),
    "koi8-r": code_page("koi8-r", "ru_RU.UTF-8", [";", "\t", ","]),
    "module-csv": module_form,
    "module-tsv": module_tsv,
    "shapes": shapes,
    "sep-line": sep_line,
    "backslash": backslash_escapes,
    "long-cells": long_cells,
    "mixed-scripts": mixed_scripts,
    "ragged": ragged,
    "comma-text-pl": comma_text("pl_PL.UTF-8"),
    "comma-text-cs": comma_text("cs_CZ.UTF-8"),
    "comma-text-de": comma_text("de_DE.UTF-8"),
    "comma-text-fr": comma_text("fr_FR.UTF-8"),
    "term-lists": term_lists,
    "apostrophes": apostrophes,
    "blanks": blanks,
    "mixed-line-ends": mixed_line_ends,
    "large": large,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--per-kind", type=int, default=30)
    parser.add_argument("--seed", type=int, default=2027)
    options = parser.parse_args()
    os.makedirs(options.folder, exist_ok=True)
    for kind, write in KINDS.items():
        rng = random.Random(f"{options.seed}-{kind}")
        for number_ in range(options.per_kind if kind != "large" else max(1, options.per_kind // 6)):
            data, rows, locale, encoding = write(rng)
            name = f"{kind}-{number_:03}.txt"
            with open(os.path.join(options.folder, name), "wb") as out:
                out.write(data)
            expected = {"file": name, "kind": kind, "locale": locale, "rows": rows}
            if encoding:
                expected["output_encoding"] = encoding
            with open(os.path.join(options.folder, name + ".expected.json"), "w", encoding="utf-8") as out:
                json.dump(expected, out, ensure_ascii=False)


if __name__ == "__main__":
    main()
