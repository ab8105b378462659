#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <stdexcept>
#include <utility>

inline constexpr int guitarStrings = 6;
// Standard tuning, low E to high e: E2 A2 D3 G3 B3 E4 as MIDI notes.
inline constexpr std::array<int, guitarStrings> standardTuning{40, 45, 50, 55, 59, 64};

// One way to finger a chord on a six-string guitar. Strings are counted from low E (0) to high e (5).
struct ChordVoicing {
    // -1 muted, 0 open, otherwise the fret counted from baseFret, 1 being baseFret itself.
    std::array<int, guitarStrings> frets{};
    // The finger on each string, 1 (index) to 4 (little finger); 0 where none presses.
    std::array<int, guitarStrings> fingers{};
    int baseFret = 1;
    // Frets, counted like frets, that one finger holds down across several strings.
    QList<int> barres;
    // The barre is drawn across the whole neck, like a capo.
    bool capo = false;

    // The fret pressed on a string counted from the nut: -1 muted, 0 open.
    int neckFret(int string) const;
    // The MIDI notes of the sounding strings, low to high, in standard tuning.
    QList<int> midiNotes() const;
    // Tab notation with frets counted from the nut, low E first: "x32010"; dashes between the frets
    // when one of them has two digits ("8-10-10-9-8-8").
    QString tabText() const;
    // The first and last string a barre lies across; a capo covers every string that sounds.
    std::pair<int, int> barreStrings(int barre) const;
    // The highest fret, counted like frets, that any string presses (at least 1).
    int highestFret() const;
};

// Why the chord file cannot be used; the text names the file and is meant for the user.
class ChordDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The guitar chords of the program folder's chord file (converted from the chord database
// @tombatossals/chords-db by scripts/convert-chords-db.py): per key, per chord type, the voicings.
class ChordData {
public:
    // Where the file lies in the program folder.
    static constexpr const char *fileName = "chords/guitar.json";

    // Reads the file; throws ChordDataError when it is missing or damaged.
    static ChordData load(const QString &path);

    // The database the chords come from, with its version.
    const QString &source() const { return source_; }
    // The keys as the data names them: "C", "C#", "D", "Eb", ... "B".
    const QStringList &keys() const { return keys_; }
    // Every chord type in the data's order: "major", "minor", "dim", ...
    const QStringList &suffixes() const { return suffixes_; }
    // The chord types a key has voicings for, in the data's order.
    QStringList suffixes(const QString &key) const;
    // Empty when the data has no such chord.
    QList<ChordVoicing> voicings(const QString &key, const QString &suffix) const;

    // The chord's usual name: "C", "Cm", "C7", "Cmaj7", "C/E", "Cm/B".
    static QString chordName(const QString &key, const QString &suffix);

private:
    QString source_;
    QStringList keys_, suffixes_;
    QHash<QString, QHash<QString, QList<ChordVoicing>>> chords_;
};
