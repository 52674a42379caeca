#!/usr/bin/env python3
"""Builds the emoji set of the picker from the system's Unicode data.

    generate_emoji_data.py <emoji-test.txt> <annotations dir> <derived annotations dir> <output>

Input: Unicode's emoji-test.txt (groups, fully-qualified sequences, skin-tone variants) and the
CLDR annotations (names and search keywords) for English and Russian, the plain and the derived
files. Output: one UTF-8 text with a line per record, fields split by tabs:

    C <category key>                                  a category; the emoji below belong to it
    E <emoji> <en name> <ru name> <en keywords> <ru keywords>
    V <emoji> <en name> <ru name>                     a skin-tone variant of the last E line

Keywords are joined by "|". "Smileys & Emotion" and "People & Body" form the smileys category,
"Component" (the bare skin tones and hair styles) is dropped, the other groups map one to one.

The annotations lag behind emoji-test.txt (CLDR 41 stops at Emoji 14, the data carries 15.0),
so some sequences have no annotation in a language. Such an emoji takes the English name of
emoji-test.txt as its name and as its only keyword, in every language that lacks one: it stays
findable and announced instead of vanishing from the picker.
"""

import os
import re
import sys
import xml.etree.ElementTree as ElementTree

GROUPS = {
    "Smileys & Emotion": "smileys",
    "People & Body": "smileys",
    "Animals & Nature": "animals",
    "Food & Drink": "foods",
    "Activities": "activities",
    "Travel & Places": "travel",
    "Objects": "objects",
    "Symbols": "symbols",
    "Flags": "flags",
}
# The picker's order of categories (the recent one comes first at run time).
ORDER = ["smileys", "animals", "foods", "activities", "travel", "objects", "symbols", "flags"]
SKIN_TONES = {chr(c) for c in range(0x1F3FB, 0x1F400)}
VARIATION_SELECTOR = "\uFE0F"
LINE = re.compile(r"^([0-9A-F ]+?)\s*;\s*([a-z-]+)\s*#\s*\S+\s+E\d+\.\d+\s+(.*)$")


def lookup_key(sequence):
    """The annotations' spelling: without the emoji presentation selector."""
    return sequence.replace(VARIATION_SELECTOR, "")


def read_annotations(*paths):
    names, keywords = {}, {}
    for path in paths:
        root = ElementTree.parse(path).getroot()
        for node in root.iter("annotation"):
            key = lookup_key(node.get("cp", ""))
            text = (node.text or "").strip()
            if not key or not text or text == "↑↑↑":
                continue
            if node.get("type") == "tts":
                names[key] = text
            else:
                keywords[key] = [word.strip() for word in text.split("|") if word.strip()]
    return names, keywords


def clean(text):
    return text.replace("\t", " ").replace("\n", " ").replace("|", " ")


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    test_path, annotations_dir, derived_dir, output_path = argv[1:]
    languages = {}
    for language in ("en", "ru"):
        languages[language] = read_annotations(os.path.join(annotations_dir, language + ".xml"),
                                                os.path.join(derived_dir, language + ".xml"))

    categories = {key: [] for key in ORDER}
    bases = {}  # lookup key without skin tones -> the base record
    category = None
    last_base = None
    with open(test_path, encoding="utf-8") as source:
        for raw in source:
            line = raw.rstrip("\n")
            if line.startswith("# group:"):
                category = GROUPS.get(line.split(":", 1)[1].strip())
                continue
            match = LINE.match(line)
            if not match or match.group(2) != "fully-qualified" or category is None:
                continue
            sequence = "".join(chr(int(code, 16)) for code in match.group(1).split())
            test_name = match.group(3).strip()
            record = {"emoji": sequence, "test_name": test_name, "variants": []}
            toned = any(c in SKIN_TONES for c in sequence)
            base_key = lookup_key("".join(c for c in sequence if c not in SKIN_TONES))
            if toned:
                # Toned couples of two people ("kiss: person, person, light skin tone, ...") have no
                # untoned sequence of their own: they belong to the emoji they follow (the kiss).
                base = bases.get(base_key, last_base)
                if base is not None:
                    base["variants"].append(record)
                    continue
            bases[lookup_key(sequence)] = record
            categories[category].append(record)
            last_base = record

    def texts(record, language):
        names, keywords = languages[language]
        key = lookup_key(record["emoji"])
        name = names.get(key)
        if name is None:
            return record["test_name"], [record["test_name"]]
        return name, keywords.get(key, [name])

    lines = []
    for key in ORDER:
        lines.append("C\t" + key)
        for record in categories[key]:
            en_name, en_words = texts(record, "en")
            ru_name, ru_words = texts(record, "ru")
            lines.append("\t".join(["E", record["emoji"], clean(en_name), clean(ru_name),
                                    "|".join(map(clean, en_words)), "|".join(map(clean, ru_words))]))
            for variant in record["variants"]:
                en_name, _ = texts(variant, "en")
                ru_name, _ = texts(variant, "ru")
                lines.append("\t".join(["V", variant["emoji"], clean(en_name), clean(ru_name)]))
    os.makedirs(os.path.dirname(os.path.abspath(output_path)), exist_ok=True)
    with open(output_path, "w", encoding="utf-8", newline="\n") as target:
        target.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
