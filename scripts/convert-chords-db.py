#!/usr/bin/env python3
"""Converts the guitar chords of the npm package @tombatossals/chords-db into data/chords/guitar.json.

Run once by a developer when the package changes, not by the build:

    cd /tmp && npm pack @tombatossals/chords-db
    scripts/convert-chords-db.py /tmp/tombatossals-chords-db-<version>.tgz

It writes the chord file and the package's licence (data/chords/LICENSE.chords-db) beside it.

Output: one JSON object
    source    the package name and version
    tuning    the open strings as MIDI notes, low E to high e
    keys      the keys as the package names them ("C", "C#", ..., "Bb", "B")
    suffixes  the chord types in the package's order
    chords    key -> suffix -> voicings; each voicing has
              frets     six characters, low E to high e: "x" muted, "0" open, "1".."9" the fret
                        counted from baseFret (1 is baseFret itself)
              fingers   six digits, 0 where no finger presses
              baseFret  the fret that "1" stands for
              barres    frets (counted like frets) held by one finger across strings; left out when none
              capo      true when the package wants the barre drawn as a capo; left out when not
"""
import json
import pathlib
import sys
import tarfile

STRINGS = 6


def fret_text(frets):
    if any(f > 9 for f in frets):
        raise ValueError(f"fret above 9 in {frets}")
    return "".join("x" if f < 0 else str(f) for f in frets)


def sounding_notes(tuning, voicing):
    # The package's own rule: a pressed fret f sounds at baseFret + f - 1 above the open string.
    base = voicing["baseFret"]
    return [open_note + (f + base - 1 if f > 0 else 0)
            for open_note, f in zip(tuning, voicing["frets"]) if f >= 0]


def note_number(name):
    steps = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
    letter, rest = name[0], name[1:]
    accidental = 0
    while rest and rest[0] in "#b":
        accidental += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + steps[letter] + accidental


def convert(package_files):
    manifest = json.loads(package_files["package/package.json"])
    guitar = json.loads(package_files["package/lib/guitar.json"])
    if guitar["main"]["strings"] != STRINGS:
        raise ValueError("not a six-string guitar")
    tuning = [note_number(n) for n in guitar["tunings"]["standard"]]
    keys = guitar["keys"]
    suffixes = guitar["suffixes"]

    chords = {}
    count = 0
    for entries in guitar["chords"].values():
        for chord in entries:
            key, suffix = chord["key"], chord["suffix"]
            if key not in keys or suffix not in suffixes:
                raise ValueError(f"unknown chord {key} {suffix}")
            voicings = chords.setdefault(key, {}).setdefault(suffix, [])
            for position in chord["positions"]:
                if len(position["frets"]) != STRINGS or len(position["fingers"]) != STRINGS:
                    raise ValueError(f"{key} {suffix}: not six strings")
                if "midi" in position and sounding_notes(tuning, position) != position["midi"]:
                    raise ValueError(f"{key} {suffix}: base fret rule does not give the package's notes")
                barres = position.get("barres", [])
                if isinstance(barres, int):
                    barres = [barres]
                voicing = {
                    "frets": fret_text(position["frets"]),
                    "fingers": "".join(str(f) for f in position["fingers"]),
                    "baseFret": position["baseFret"],
                }
                if barres:
                    voicing["barres"] = barres
                if position.get("capo"):
                    voicing["capo"] = True
                voicings.append(voicing)
                count += 1

    # Keys and chord types in the package's order, whatever order its chord lists have.
    ordered = {key: {s: chords[key][s] for s in suffixes if s in chords.get(key, {})} for key in keys}
    source = f"{manifest['name']} {manifest['version']}"
    return source, {"source": source, "tuning": tuning, "keys": keys, "suffixes": suffixes,
                    "chords": ordered}, count


def write_json(data, path):
    # One voicing per line: small, and a later conversion shows as a readable diff.
    dump = lambda value: json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    lines = ["{"]
    for name in ("source", "tuning", "keys", "suffixes"):
        lines.append(f"{dump(name)}:{dump(data[name])},")
    lines.append('"chords":{')
    key_parts = []
    for key, types in data["chords"].items():
        type_parts = []
        for suffix, voicings in types.items():
            body = ",\n".join(dump(v) for v in voicings)
            type_parts.append(f"{dump(suffix)}:[\n{body}]")
        key_parts.append(f"{dump(key)}:{{\n" + ",\n".join(type_parts) + "}")
    lines.append(",\n".join(key_parts))
    lines.append("}}")
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    json.loads(path.read_text(encoding="utf-8"))  # what was written reads back


def main():
    if len(sys.argv) != 2:
        sys.exit(f"usage: {sys.argv[0]} tombatossals-chords-db-<version>.tgz")
    with tarfile.open(sys.argv[1]) as archive:
        wanted = ("package/package.json", "package/lib/guitar.json", "package/LICENSE")
        files = {name: archive.extractfile(name).read().decode("utf-8") for name in wanted}
    source, data, count = convert(files)
    out = pathlib.Path(__file__).resolve().parent.parent / "data" / "chords"
    out.mkdir(parents=True, exist_ok=True)
    write_json(data, out / "guitar.json")
    (out / "LICENSE.chords-db").write_text(
        f"guitar.json in this folder is converted from the guitar chords of the npm package\n"
        f"{source} (https://github.com/tombatossals/chords-db)\n"
        f"by scripts/convert-chords-db.py. The package's licence:\n\n" + files["package/LICENSE"],
        encoding="utf-8")
    print(f"{source}: {len(data['keys'])} keys, {len(data['suffixes'])} chord types, {count} voicings")


if __name__ == "__main__":
    main()
