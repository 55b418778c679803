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


TOKENS = re.compile(
    r"//[^\n]*"                                            # line comment
    r"|/\*.*?\*/"                                           # block comment
    r'|(?<![\w])(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\((?P<raw>.*?)\)(?P=delim)"'  # raw string
    r'|(?<![\w])(?:u8|u|U|L)?"(?P<str>(?:[^"\\\n]|\\.)*)"'   # string
    r"|(?<![\w])'(?:[^'\\\n]|\\.)*'",                        # character
    re.S)


def literals(text):
    """(line, text) of each string literal, adjacent literals joined."""
    found, line, pos = [], 1, 0
    for m in TOKENS.finditer(text):
        line += text.count("\n", pos, m.start())
        pos = m.start()
        if m.group("raw") is not None:
            value = m.group("raw")
        elif m.group("str") is not None:
            value = c_unescape(m.group("str"))
        else:
            continue
        if found and not text[found[-1][2]:m.start()].strip():
            found[-1][1] += value
            found[-1][2] = m.end()
        else:
            found.append([line, value, m.end()])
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
