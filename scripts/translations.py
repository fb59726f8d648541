#!/usr/bin/env python3
"""Leafrun's translations: i18n/translations/leafrun_<code>.ts.

  scripts/translations.py update
      Brings every .ts up to date with the texts of the sources (lupdate):
      new texts come in unfinished, texts no longer used go.
  scripts/translations.py fill FILE...
      Writes the translations of FILE into every .ts at once. FILE holds one
      block per text, blocks apart by a blank line:

          [TfrmMain] &Undo
          de: &Rückgängig
          fr: &Annuler
          es: &Deshacer
          it: &Annulla
          pt_BR: &Desfazer
          de-check: why a native speaker should look at the German

      The first line is the context in brackets (the class of tr(), the
      context of QCoreApplication::translate, or TextTable for the string
      table) and the English text, with \\n for a line break. Optional lines:
      "key:" the disambiguation (TextTable: the id and name, "40 Adjust"),
      "check:" a note for the reviewers of every language, "<code>-check:"
      one for one language. Every language must be given. A text that the
      .ts does not hold yet is added.
  scripts/translations.py missing
      Lists the texts without a finished translation, per language; exits 1
      when there are any.
"""

import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TS_DIR = os.path.join(ROOT, "i18n", "translations")
LANGUAGES = ["de", "fr", "es", "it", "pt_BR"]
SOURCES = ["app", "widgets", "viewer", "scan", "support", "i18n"]


def tool(name):
    found = shutil.which(name) or os.path.join("/usr/lib/qt6/bin", name)
    if not os.path.exists(found):
        sys.exit(f"{name} not found: install qt6-l10n-tools (scripts/install-deps.sh)")
    return found


def ts_path(code):
    return os.path.join(TS_DIR, f"leafrun_{code}.ts")


def update():
    subprocess.run([tool("lupdate"), "-silent", "-I", ROOT, "-locations", "none",
                    "-no-obsolete", "-no-ui-lines", *SOURCES, "-ts",
                    *[ts_path(c) for c in LANGUAGES]], cwd=ROOT, check=True)


def parse_blocks(text, where):
    blocks = []
    for number, chunk in enumerate(re.split(r"\n\s*\n", text), 1):
        lines = [l for l in chunk.split("\n") if l.strip() and not l.startswith("#")]
        if not lines:
            continue
        head = re.match(r"^\[([^\]]+)\] (.*)$", lines[0])
        if not head:
            sys.exit(f"{where}, block {number}: the first line must be '[context] English text'")
        block = {"context": head.group(1), "source": head.group(2).replace("\\n", "\n"),
                 "key": None, "check": None, "texts": {}, "checks": {}}
        for line in lines[1:]:
            field, sep, value = line.partition(": ")
            if not sep:
                field, value = line.rstrip(":"), ""
            value = value.replace("\\n", "\n")
            if field == "key":
                block["key"] = value
            elif field == "check":
                block["check"] = value
            elif field in LANGUAGES:
                block["texts"][field] = value
            elif field.endswith("-check") and field[:-6] in LANGUAGES:
                block["checks"][field[:-6]] = value
            else:
                sys.exit(f"{where}, block {number}: unknown line '{line}'")
        absent = [c for c in LANGUAGES if not block["texts"].get(c)]
        if absent:
            sys.exit(f"{where}, block {number} ({block['source']!r}): no text for "
                     + ", ".join(absent))
        blocks.append(block)
    return blocks


def find_message(root, context, source, key):
    for ctx in root.findall("context"):
        if ctx.findtext("name") != context:
            continue
        for message in ctx.findall("message"):
            if message.findtext("source") == source and (message.findtext("comment") or None) == key:
                return message
        return ET.SubElement(ctx, "message")
    ctx = ET.SubElement(root, "context")
    ET.SubElement(ctx, "name").text = context
    return ET.SubElement(ctx, "message")


def fill(files):
    blocks = []
    for name in files:
        with open(name, encoding="utf-8") as f:
            blocks += parse_blocks(f.read(), name)
    for code in LANGUAGES:
        path = ts_path(code)
        tree = ET.parse(path)
        root = tree.getroot()
        for block in blocks:
            message = find_message(root, block["context"], block["source"], block["key"])
            if message.find("source") is None:
                ET.SubElement(message, "source").text = block["source"]
                if block["key"]:
                    ET.SubElement(message, "comment").text = block["key"]
            note = " ".join(n for n in (block["check"], block["checks"].get(code)) if n)
            old_note = message.find("translatorcomment")
            if old_note is not None:
                message.remove(old_note)
            translation = message.find("translation")
            if translation is None:
                translation = ET.SubElement(message, "translation")
            if note:
                # Qt's order: the translator's comment comes before the translation.
                comment = ET.Element("translatorcomment")
                comment.text = note
                message.insert(list(message).index(translation), comment)
            translation.attrib.pop("type", None)
            translation.text = block["texts"][code]
        tree.write(path, encoding="utf-8", xml_declaration=True)
        # lconvert writes the file back in Qt's own layout.
        subprocess.run([tool("lconvert"), "-i", path, "-o", path], check=True)
    print(f"{len(blocks)} text(s) written into {len(LANGUAGES)} languages")


def missing():
    count = 0
    for code in LANGUAGES:
        for ctx in ET.parse(ts_path(code)).getroot().findall("context"):
            for message in ctx.findall("message"):
                translation = message.find("translation")
                if translation.get("type") in ("unfinished",) or not (translation.text or ""):
                    count += 1
                    print(f"{code}\t[{ctx.findtext('name')}] {message.findtext('source')!r}")
    return 1 if count else 0


def main(argv):
    if len(argv) >= 2 and argv[1] == "update":
        update()
    elif len(argv) >= 3 and argv[1] == "fill":
        fill(argv[2:])
    elif len(argv) == 2 and argv[1] == "missing":
        return missing()
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
