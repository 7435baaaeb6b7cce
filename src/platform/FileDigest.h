#pragma once
// A 64-bit digest of bytes: tells versions of a data file apart and finds
// damaged journal records. Not cryptographic. Qt Core only.

#include <QByteArray>

#include <cstdint>

// The digest of bytes given in pieces; the same as of the bytes given at once.
class TDigest64 {
public:
    void Update(const char* data, qsizetype size);
    quint64 Final() const;
    qint64 Size() const { return fSize; }

private:
    void Block(const char* p);
    quint64 fA = 0x9E3779B97F4A7C15ULL;
    quint64 fB = 0x165667B19E3779F9ULL;
    qint64 fSize = 0;
    char fCarry[16] = {};
    int fCarried = 0;
};

quint64 Digest64(const char* data, qsizetype size);
inline quint64 Digest64(const QByteArray& bytes) {
    return Digest64(bytes.constData(), bytes.size());
}

// What a data file is: there or not, and its bytes' size and digest.
struct TFileDigest {
    bool Exists = false;
    qint64 Size = 0;
    quint64 Hash = 0;
    static TFileDigest Of(const QByteArray& bytes) { return {true, bytes.size(), Digest64(bytes)}; }
    static TFileDigest Of(const TDigest64& d) { return {true, d.Size(), d.Final()}; }
    static TFileDigest Absent() { return {}; }
    bool operator==(const TFileDigest&) const = default;
};
