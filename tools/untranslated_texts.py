#!/usr/bin/env python3
"""Lists the Cyrillic string literals of C++ sources that have no Ukrainian
entry in the translation table.

usage: untranslated_texts.py TABLE FOLDER_OR_FILE...

Adjacent literals count as one text (as the compiler joins them); escapes are
read as the compiler reads them. A text is found when the table holds it as
it stands or without its trailing blanks (the form translator looks texts up
so). Prints "file:line<TAB>text" for each text without an entry and exits 1
when there is one.
"""
import os
import re
import sys

UKRAINIAN = 2

# Literals that are no interface text: proper names written in Ukrainian in
# both languages (the regions of Ukraine a certificate names), a sample of
# letters for measuring a line's height, and words read from settings and
# values (yes and no in either language).
NOT_INTERFACE_TEXTS = {
    "Чернігівська", "Чернівецька", "Черкаська", "Хмельницька", "Херсонська", "Харківська", "Тернопільська",
    "Сумська", "Рівненська", "Полтавська", "Одеська", "Миколаївська", "Львівська", "Луганська", "Кіровоградська",
    "Київська", "Івано-Франківська", "Запорізька", "Закарпатська", "Житомирська", "Донецька", "Дніпропетровська",
    "Волинська", "Вінницька", "Автономна Республіка Крим",
    "Йу",
    "да", "так", "нет", "ні",
}

TABLE_ESCAPES = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}
C_ESCAPES = {"n": b"\n", "t": b"\t", "r": b"\r", "\\": b"\\", '"': b'"', "'": b"'", "0": b"\0", "a": b"\a",
             "b": b"\b", "?": b"?"}
CYRILLIC = re.compile("[\u0400-\u04ff]")


def table_unescape(s):
    return re.sub(r"\\(.)", lambda m: TABLE_ESCAPES.get(m.group(1), m.group(0)), s)


def load_sources(path, language=UKRAINIAN):
    """The source texts of the language's section."""
    sources, section = set(), None
    with open(path, encoding="utf-8-sig") as f:
        for line in f:
            line = line.rstrip("\n").rstrip("\r")
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                m = re.match(r"\[(-?\d+)", line)
                section = int(m.group(1)) if m else None
            elif section == language and "\t" in line:
                sources.add(table_unescape(line.split("\t", 1)[0]))
    return sources


def c_unescape(body):
    raw, out, i = body.encode("utf-8"), bytearray(), 0
    while i < len(raw):
        if raw[i] == 0x5C and i + 1 < len(raw):
            c = chr(raw[i + 1])
            i += 2
            if c in C_ESCAPES:
                out += C_ESCAPES[c]
            elif c == "x":
                m = re.match(rb"[0-9a-fA-F]+", raw[i:])
                out.append(int(m.group(0), 16) & 0xFF)
                i += len(m.group(0))
            else:
                out += b"\\" + c.encode()
            continue
        out.append(raw[i])
        i += 1
    return out.decode("utf-8", errors="replace")


def literals(text):
    """(line, text) of each string literal, adjacent literals joined."""
    found, i, line, n = [], 0, 1, len(text)
    while i < n:
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif text[i] == "\n":
            line += 1
            i += 1
        elif text[i] == "'" and not (i > 0 and (text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        else:
            m = re.match(r'(u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
            if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
                end = text.find(")" + m.group(2) + '"', i + len(m.group(0)))
                found.append([line, text[i + len(m.group(0)):end], i, end + len(m.group(2)) + 2])
                line += text.count("\n", i, end)
                i = end + len(m.group(2)) + 2
                continue
            m = re.match(r'(u8|u|U|L)?"', text[i:i + 3])
            if m and (m.group(1) is None or i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
                j = i + len(m.group(0))
                while j < n and text[j] != '"':
                    j += 2 if text[j] == "\\" else 1
                lit = [line, c_unescape(text[i + len(m.group(0)):j]), i, j + 1]
                if found and not text[found[-1][3]:i].strip():
                    found[-1][1] += lit[1]
                    found[-1][3] = lit[3]
                else:
                    found.append(lit)
                i = j + 1
                continue
            i += 1
    return [(f[0], f[1]) for f in found]


def source_files(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for folder, _, names in sorted(os.walk(path)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(folder, name)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    table = load_sources(argv[1])
    missing = total = 0
    for path in source_files(argv[2:]):
        with open(path, encoding="utf-8") as f:
            for line, text in literals(f.read()):
                if not CYRILLIC.search(text) or text in NOT_INTERFACE_TEXTS:
                    continue
                total += 1
                if text in table or text.rstrip() in table:
                    continue
                missing += 1
                print(f"{path}:{line}\t{text!r}")
    print(f"{missing} of {total} texts without a Ukrainian entry", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
