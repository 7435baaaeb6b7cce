#pragma once
// Table files for the finding benchmarks: rows of music and video entries
// whose names are made of words, some of them twelve letters long, written
// as the table file format holds them (UTF-16 little-endian with its mark).

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace bench {

// Twelve-letter words the benchmarks type; each occurs in some names.
inline const QStringList& LongWords() {
    static const QStringList words = {
        QStringLiteral("Thunderstorm"), QStringLiteral("Kaleidoscope"),
        QStringLiteral("Philharmonic"), QStringLiteral("Mountainside"),
        QStringLiteral("Breakthrough")};
    return words;
}

// A word of 3 to 9 letters from syllables.
inline QString MadeWord(QRandomGenerator& rng) {
    static const char* syllables[] = {"ka",  "lo", "mi",  "ra",  "ven", "tor", "sil", "an",
                                      "dor", "be", "qui", "sha", "mon", "el",  "fa",  "ru"};
    QString word;
    const int parts = 2 + int(rng.bounded(3));
    for (int i = 0; i < parts; ++i)
        word += QLatin1String(syllables[rng.bounded(16)]);
    word[0] = word[0].toUpper();
    return word;
}

// The bytes of a table file of `rows` rows; `seed` makes each table different.
inline QByteArray MakeTableBytes(int rows, quint32 seed) {
    QRandomGenerator rng(seed);
    const char* exts[] = {"mp3", "mp4", "flac", "mkv", "pdf", "jpg"};
    const int types[] = {9, 10, 9, 10, 13, 16};
    QString text;
    text.reserve(qsizetype(rows) * 110);
    text += QChar(0xFEFF);
    for (int i = 0; i < rows; ++i) {
        QString name = QStringLiteral("%1 ").arg(rng.bounded(1, 30), 2, 10, QChar(u'0'));
        const int words = 2 + int(rng.bounded(3));
        for (int w = 0; w < words; ++w) {
            if (w > 0)
                name += u' ';
            name += rng.bounded(400) == 0 ? LongWords()[rng.bounded(LongWords().size())]
                                          : MadeWord(rng);
        }
        const int e = int(rng.bounded(6));
        const QString ext = QLatin1String(exts[e]);
        const QString path = QStringLiteral("/home/user/Media/%1/%2 (%3)/%4.%5")
                                 .arg(MadeWord(rng), MadeWord(rng))
                                 .arg(1960 + rng.bounded(60))
                                 .arg(name, ext);
        const int progress = rng.bounded(4) == 0 ? int(rng.bounded(101)) : 0;
        text += path + QStringLiteral(",%1,").arg(progress ? rng.bounded(3000) : 0) + name +
                QStringLiteral(",%1,%2,").arg(types[e]).arg(progress) + ext +
                QStringLiteral(",4/%1/2014,%2,%3.%4\r\n")
                    .arg(1 + rng.bounded(28))
                    .arg(types[e] == 10 ? QStringLiteral("1:%1:00").arg(rng.bounded(10, 59))
                                        : QString())
                    .arg(rng.bounded(900))
                    .arg(rng.bounded(10));
    }
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace bench
