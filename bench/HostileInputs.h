#pragma once
// Files of each reader in their worst shapes, and a valid file of the same
// size to compare with: the categories file, a table file, a window-state
// file and lastsession.json. The reader of each is run the way the program
// runs it when the window opens. Shared by the benchmark (100 MB) and the
// tests (a few MB).

#include "BenchTables.h"

#include "model/uProjectClasses.h"
#include "settings/uIniDocument.h"
#include "settings/uLastSession.h"
#include "ui/grid/uGridRows.h"
#include "ui/grid/uTableTextFile.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

namespace hostile {

// A tree view that keeps only a count: the reader's own work is measured.
class TCountingTreeView final : public ITreeView {
public:
    int Count = 0;
    void ClearNodes() override { Count = 0; }
    Handle AddNode(Handle, const QString&, TNode*) override {
        ++Count;
        return &Count;
    }
    int ChildCount(Handle) const override { return 0; }
    Handle Child(Handle, int) const override { return nullptr; }
    QString Caption(Handle) const override { return {}; }
    TNode* NodeOf(Handle) const override { return nullptr; }
    void BeginLoading() override {}
    void EndLoading() override {}
};

// `unit` repeated to `size` bytes between `head` and `tail`.
inline QByteArray Repeat(const QByteArray& head, const QByteArray& unit, const QByteArray& tail,
                         qsizetype size) {
    QByteArray data = head;
    data.reserve(size + tail.size() + unit.size());
    const qsizetype count = qMax<qsizetype>(1, (size - head.size() - tail.size()) / unit.size());
    for (qsizetype i = 0; i < count; ++i)
        data += unit;
    return data + tail;
}

// Numbered units ("a0=\"\" a1=\"\" ..."), `size` bytes in all.
inline QByteArray Numbered(const QByteArray& head, const QByteArray& before,
                           const QByteArray& after, const QByteArray& tail, qsizetype size) {
    QByteArray data = head;
    data.reserve(size + 64);
    for (qsizetype i = 0; data.size() < size - tail.size(); ++i)
        data += before + QByteArray::number(i) + after;
    return data + tail;
}

inline QByteArray Utf16(const QString& text) {
    const QString marked = QChar(0xFEFF) + text;
    return QByteArray(reinterpret_cast<const char*>(marked.utf16()), marked.size() * 2);
}

// One UTF-16 little-endian code unit.
inline QByteArray Utf16Unit(char16_t c) {
    const char bytes[2] = {char(c & 0xFF), char(c >> 8)};
    return QByteArray(bytes, 2);
}

struct TShape {
    const char* Reader;
    const char* Name;
    std::function<QByteArray(qsizetype)> Make;
};

// The valid file of each reader, to compare with.
inline QByteArray ValidFile(const QByteArray& reader, qsizetype size) {
    if (reader == "categories")
        return Numbered("<xml><item text=\"All\" NodeID=\"2000000000\" NodeType=\"0\">",
                        "<item text=\"A collection of things\" NodeID=\"", "\" NodeType=\"2\"/>",
                        "</item></xml>", size);
    if (reader == "table")
        return bench::MakeTableBytes(int(size / 230), 7);
    if (reader == "ini") // the options window's extension lists, long ones
        return Repeat("[frmOptions]\r\nedtVideo.Text=", "mp4, avi, mkv, ", "\r\n", size);
    // The session's file is not read beyond 4 MB.
    return Numbered("{\"version\":1,\"shown\":3,\"expanded\":[", "", ",", "0]}",
                    qMin<qsizetype>(size, 4 << 20));
}

inline const QList<TShape>& Shapes() {
    static const QList<TShape> shapes{
        {"categories", "attributes on one element",
         [](qsizetype n) {
             return Numbered("<xml><item text=\"x\" NodeID=\"0\" NodeType=\"0\" ", "a", "=\"\" ",
                             "/></xml>", n);
         }},
        {"categories", "namespace declarations on one element",
         [](qsizetype n) {
             return Numbered("<xml><item text=\"x\" NodeID=\"0\" NodeType=\"0\" ", "xmlns:n",
                             "=\"u\" ", "/></xml>", n);
         }},
        {"categories", "siblings",
         [](qsizetype n) {
             return Numbered("<xml><item text=\"c\" NodeID=\"2000000000\" NodeType=\"0\">",
                             "<item text=\"\" NodeID=\"", "\" NodeType=\"2\"/>", "</item></xml>",
                             n);
         }},
        {"categories", "depth 20,000 and long text",
         [](qsizetype n) {
             QByteArray open, close;
             for (int i = 0; i < 20000; ++i) {
                 open +=
                     "<item text=\"d\" NodeID=\"" + QByteArray::number(i) + "\" NodeType=\"1\">";
                 close += "</item>";
             }
             return Repeat("<xml>" + open + "<item text=\"", "x",
                           "\" NodeID=\"20000\" "
                           "NodeType=\"2\"/>" +
                               close + "</xml>",
                           n);
         }},
        {"categories", "character references",
         [](qsizetype n) {
             return Repeat("<xml><item text=\"", "&#x41;", "\" NodeID=\"0\" NodeType=\"0\"/></xml>",
                           n);
         }},
        {"categories", "comments between elements",
         [](qsizetype n) { return Repeat("<xml>", "<!--c-->", "</xml>", n); }},
        {"table", "one field",
         [](qsizetype n) { return Repeat(Utf16({}), Utf16Unit(u'a'), "", n); }},
        {"table", "separators only",
         [](qsizetype n) { return Repeat(Utf16({}), Utf16Unit(u','), "", n); }},
        {"table", "quotes only",
         [](qsizetype n) { return Repeat(Utf16({}), Utf16Unit(u'"'), "", n); }},
        {"table", "multi-line separators in a name",
         [](qsizetype n) {
             return Repeat(Utf16(QStringLiteral("/a,0,")), Utf16Unit(u'|'), "", n);
         }},
        {"table", "line feeds only",
         [](qsizetype n) { return Repeat(Utf16({}), Utf16Unit(u'\n'), "", n); }},
        {"table", "carriage returns only",
         [](qsizetype n) { return Repeat(Utf16({}), Utf16Unit(u'\r'), "", n); }},
        {"ini", "one line without a break",
         [](qsizetype n) { return Repeat("[frmMain]\r\n", "x", "", n); }},
        {"ini", "short lines in the window's section",
         [](qsizetype n) { return Repeat("[frmMain]\r\n", "a\r\n", "", n); }},
        {"ini", "sections",
         [](qsizetype n) { return Repeat("", "[s]\r\n", "[frmMain]\r\nLeft=1\r\n", n); }},
        {"ini", "the same key again and again",
         [](qsizetype n) { return Repeat("[frmMain]\r\n", "Left=1\r\n", "", n); }},
        {"ini", "carriage returns only",
         [](qsizetype n) { return Repeat("[frmMain]", "\r", "", n); }},
        {"lastsession", "one id repeated",
         [](qsizetype n) {
             return Repeat("{\"version\":1,\"expanded\":[", "1,", "1]}",
                           qMin<qsizetype>(n, 4 << 20));
         }},
        {"lastsession", "distinct ids",
         [](qsizetype n) {
             return Numbered("{\"version\":1,\"expanded\":[", "", ",", "0]}",
                             qMin<qsizetype>(n, 4 << 20));
         }},
        {"lastsession", "nested arrays",
         [](qsizetype n) {
             const qsizetype half = qMin<qsizetype>(n, 4 << 20) / 2;
             return QByteArray(half, '[') + QByteArray(half, ']');
         }},
        {"lastsession", "keys",
         [](qsizetype n) {
             return Numbered("{", "\"k", "\":0,", "\"version\":1}", qMin<qsizetype>(n, 4 << 20));
         }},
    };
    return shapes;
}

// Runs the reader of `reader` over `data` as the window's start runs it.
// What the reader raises is what a damaged file gives: the window shows it.
inline void Read(const QByteArray& reader, const QByteArray& data) {
    try {
        if (reader == "categories") {
            TTree tree;
            TCountingTreeView view;
            tree.LoadFromBytes(view, data);
        } else if (reader == "table") {
            TRowStore rows;
            ReadTableBytes(rows, data);
        } else if (reader == "ini") {
            TIniDocument document;
            document.LoadText(TIniDocument::Decode(data, nullptr));
            // The keys a window's storage looks up at its first showing.
            for (const char* section : {"frmMain", "frmOptions", "frmPlayer"})
                for (int key = 0; key < 40; ++key)
                    (void)document.ReadValue(QLatin1String(section),
                                             QStringLiteral("Key%1").arg(key));
        } else {
            (void)TLastSession::FromBytes(data);
        }
    } catch (const std::exception&) {
    }
}

} // namespace hostile
