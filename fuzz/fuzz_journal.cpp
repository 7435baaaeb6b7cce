// Arbitrary bytes as the journal: the reader must give the records before the
// first damaged one and never crash, hang or grow without bound. The same
// bytes cut into payloads are read as changes (past the records' checks, which
// random bytes would never pass): a change read back writes the same bytes,
// and applying one to a small table either fits or is refused, never more.
#include "journal/uChanges.h"
#include "journal/uJournalFile.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_journal";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    bool whole = false;
    for (const TJournalRecord& record : ParseJournal(bytes, whole))
        if (record.Payload.size() > bytes.size())
            __builtin_trap();

    // Payloads of a 2-byte length each.
    std::vector<QByteArray> payloads;
    for (qsizetype at = 0; at + 2 <= bytes.size();) {
        const qsizetype length = (quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8));
        at += 2;
        payloads.push_back(bytes.mid(at, length));
        at += length;
    }
    TRowStore rows;
    rows.Append(3);
    QByteArray framed = JournalMark;
    for (const QByteArray& payload : payloads) {
        TChangePtr change;
        try {
            change = TChange::Decode(payload);
        } catch (const EChangeMismatch&) {
            continue;
        }
        if (change->Encode() != payload)
            __builtin_trap();
        const int before = rows.RowCount();
        try {
            change->Apply(rows);
        } catch (const EChangeMismatch&) {
            if (rows.RowCount() != before)
                __builtin_trap(); // a refused change leaves the rows as they were
        }
        framed += FrameRecord(TRecordKind::Change, payload);
    }
    // Framed properly, every change is read back, in order.
    if (ParseJournal(framed, whole).size() !=
            std::size_t(std::count_if(payloads.begin(), payloads.end(),
                                      [](const QByteArray& p) {
                                          try {
                                              TChange::Decode(p);
                                              return true;
                                          } catch (const EChangeMismatch&) {
                                              return false;
                                          }
                                      })) ||
        !whole)
        __builtin_trap();
    return 0;
}
