// Arbitrary bytes as lastsession.json: the reader must give a session or an
// empty one, never crash, hang or grow without bound; what it gives writes
// back and reads again the same. (Applying a session only looks node IDs up
// in the tree, see tests/e2e/tst_lastsession.)
#include "settings/uLastSession.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_lastsession";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const TLastSession session =
        TLastSession::FromBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (session.Shown < -1)
        __builtin_trap(); // no shown collection is -1, never another negative ID
    const TLastSession again = TLastSession::FromBytes(session.ToBytes());
    if (again.Expanded != session.Expanded || again.Shown != session.Shown)
        __builtin_trap();
    return 0;
}
