#include "uProjectClasses.h"

#include "platform/NativePath.h"

#include "platform/DataFolder.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <vector>

IExtensionLists* ExtensionLists = nullptr;

// ===========================================================================
// TTree

TTree::~TTree() {
    qDeleteAll(fNodes);
}

TNode* TTree::CreateNode(std::int32_t aNodeID, TNodeType aNodeType) {
    if (fNodes.contains(aNodeID))
        throw EListError(QStringLiteral("Duplicates not allowed"));
    auto* node = new TNode(aNodeID, aNodeType);
    fNodes.insert(aNodeID, node);
    return node;
}

void TTree::DeleteNode(std::int32_t aID) {
    auto it = fNodes.find(aID);
    if (it == fNodes.end())
        throw EListError(QStringLiteral("Item not found"));
    delete it.value();
    fNodes.erase(it);
}

std::int32_t TTree::GenerateUniqueNodeID() const {
    std::int32_t id = 0;
    while (fNodes.contains(id))
        ++id;
    return id;
}

namespace {
// Characters XML 1.0 cannot hold; a caption holding one would make the whole
// file unreadable, so they are left out.
QString XmlSafe(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
        } else if ((c >= 0x20 && c <= 0xD7FF && c != 0xFFFE && c != 0xFFFF &&
                    !QChar::isSurrogate(c)) ||
                   (c >= 0xE000 && c <= 0xFFFD) || c == 0x9 || c == 0xA || c == 0xD) {
            out += text.at(i);
        }
    }
    return out;
}

void WriteItemStart(const ITreeView& view, ITreeView::Handle node, QXmlStreamWriter& xml) {
    const TNode* record = view.NodeOf(node);
    xml.writeStartElement(QStringLiteral("item"));
    // The attributes in their fixed order: text, NodeID, NodeType.
    xml.writeAttribute(QStringLiteral("text"), XmlSafe(view.Caption(node)));
    xml.writeAttribute(QStringLiteral("NodeID"), QString::number(record ? record->ID() : 0));
    xml.writeAttribute(QStringLiteral("NodeType"),
                       QString::number(record ? int(record->NodeType()) : 0));
}

// An attribute as the reader found it: missing, a decimal integer, or some
// other text.
struct TIntegerAttribute {
    enum TState : std::uint8_t { Missing, Number, Text } State = Missing;
    int Value = 0;

    void Read(const QXmlStreamAttributes& attributes, QLatin1StringView name) {
        for (const QXmlStreamAttribute& a : attributes) {
            if (a.qualifiedName() == name) {
                bool ok = false;
                Value = a.value().trimmed().toInt(&ok);
                State = ok ? Number : Text;
                return;
            }
        }
    }

    // Converted the way a variant converts: a missing attribute or a text that
    // is no decimal integer is a variant conversion error.
    int Integer() const {
        if (State != Number)
            throw EVariantError(
                QStringLiteral("Could not convert variant of type (%1) into type (Integer)")
                    .arg(State == Missing ? QStringLiteral("Null") : QStringLiteral("String")));
        return Value;
    }
};

// An item as parsed, in document order (which is the order nodes are added).
struct TParsedItem {
    qint32 Parent; // index of the parent item, -1 for a top-level one
    TIntegerAttribute NodeType;
    TIntegerAttribute NodeID;
    bool HasText = false;
    QString Text;
};

// The parse error's message: the parser's reason, a line break, "Line: " and
// the line number, a line break, and the start of the offending line.
[[noreturn]] void RaiseParseError(const QByteArray& data, const QString& reason, qint64 line) {
    QString source;
    if (line >= 1) {
        qsizetype from = 0;
        for (qint64 l = 1; l < line && from >= 0; ++l) {
            from = data.indexOf('\n', from);
            if (from >= 0)
                ++from;
        }
        if (from >= 0) {
            qsizetype to = data.indexOf('\n', from);
            if (to < 0)
                to = data.size();
            QByteArray text = data.mid(from, to - from);
            if (from == 0 && text.startsWith("\xEF\xBB\xBF"))
                text.remove(0, 3);
            source = QString::fromUtf8(text);
            if (source.endsWith(u'\r'))
                source.chop(1);
        }
    }
    throw EParseError(reason + u'\n' + QStringLiteral("Line: ") + QString::number(line) + u'\n' +
                      source.left(40));
}

// An item uses three attributes. A start tag with far more is no categories
// file, and the stream reader would spend time growing with the square of
// their number on it (it compares each attribute's name with every one
// before it): 200,000 of them would hold the start for minutes.
constexpr int MostAttributes = 100;

// Where the first start tag with more than MostAttributes attributes begins,
// or -1. One pass over the bytes: comments, CDATA sections, processing
// instructions and declarations are stepped over, quoted values too.
qsizetype FloodedStartTag(const QByteArray& data) {
    const QByteArrayView text(data);
    const auto skipPast = [&](qsizetype from, QByteArrayView end) {
        const qsizetype at = text.indexOf(end, from);
        return at < 0 ? text.size() : at + end.size();
    };
    qsizetype i = 0;
    while ((i = text.indexOf('<', i)) >= 0) {
        const QByteArrayView tag = text.sliced(i);
        if (tag.startsWith("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (tag.startsWith("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (tag.startsWith("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (tag.startsWith("<!") || tag.startsWith("</")) {
            i += 2;
        } else {
            const qsizetype start = i;
            int count = 0;
            for (++i; i < text.size(); ++i) {
                const char c = text[i];
                if (c == '"' || c == '\'') {
                    const qsizetype close = text.indexOf(c, i + 1);
                    if (close < 0)
                        return -1;
                    i = close;
                } else if (c == '=') {
                    if (++count > MostAttributes)
                        return start;
                } else if (c == '>' || c == '<') {
                    break;
                }
            }
        }
    }
    return -1;
}

// The whole document is parsed before a node is added: a file that does not
// parse adds none.
std::vector<TParsedItem> ParseItems(const QByteArray& data) {
    std::vector<TParsedItem> items;
    // The reader sees the document up to a flooded start tag: an error
    // before it is reported as such, and reaching it is the error.
    const qsizetype flooded = FloodedStartTag(data);
    QXmlStreamReader xml(flooded < 0 ? data : data.left(flooded));
    xml.setNamespaceProcessing(false);
    // The open items, innermost last.
    std::vector<qint32> open;
    int depth = 0; // 1 inside the document element
    bool sawRoot = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (depth == 0) {
                sawRoot = true; // the document element: its name is not examined
            } else {
                TParsedItem item;
                item.Parent = open.empty() ? -1 : open.back();
                const QXmlStreamAttributes attributes = xml.attributes();
                item.NodeType.Read(attributes, QLatin1StringView("NodeType"));
                item.NodeID.Read(attributes, QLatin1StringView("NodeID"));
                for (const QXmlStreamAttribute& a : attributes) {
                    if (a.qualifiedName() == QLatin1StringView("text")) {
                        item.HasText = true;
                        item.Text = a.value().toString();
                        break;
                    }
                }
                open.push_back(qint32(items.size()));
                items.push_back(std::move(item));
            }
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth > 0)
                open.pop_back();
            break;
        default:
            break; // text, comments and processing instructions are not items
        }
    }
    if (flooded >= 0 &&
        (!xml.hasError() || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError))
        RaiseParseError(
            data, QStringLiteral("An element has more than %1 attributes.").arg(MostAttributes),
            data.first(flooded).count('\n') + 1);
    if (xml.hasError())
        RaiseParseError(data, xml.errorString(), xml.lineNumber());
    if (!sawRoot)
        RaiseParseError(data, QStringLiteral("Premature end of document."), xml.lineNumber());
    return items;
}
} // namespace

QByteArray TTree::SaveToBytes(const ITreeView& aTreeView) const {
    // Written with the stream writer rather than the document model: the
    // document model does not keep the order of attributes, and the file
    // names them in a fixed order. Compact: no whitespace between elements.
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(false);
    xml.writeStartElement(QStringLiteral("xml"));
    // Depth first with a stack of its own: a deep tree cannot exhaust the
    // program's stack.
    struct TOpen {
        ITreeView::Handle Node;
        int Next;
        int Count;
    };
    std::vector<TOpen> open;
    const int topCount = aTreeView.ChildCount(nullptr);
    for (int top = 0; top < topCount; ++top) {
        ITreeView::Handle node = aTreeView.Child(nullptr, top);
        WriteItemStart(aTreeView, node, xml);
        open.push_back({node, 0, aTreeView.ChildCount(node)});
        while (!open.empty()) {
            TOpen& current = open.back();
            if (current.Next < current.Count) {
                ITreeView::Handle child = aTreeView.Child(current.Node, current.Next++);
                WriteItemStart(aTreeView, child, xml);
                open.push_back({child, 0, aTreeView.ChildCount(child)});
            } else {
                xml.writeEndElement();
                open.pop_back();
            }
        }
    }
    xml.writeEndElement();
    return bytes;
}

void TTree::Save(const ITreeView& aTreeView, const QString& aFilePath) const {
    WriteWholeFile(aFilePath, SaveToBytes(aTreeView));
}

void TTree::Load(ITreeView& aTreeView, const QString& aFilePath) {
    aTreeView.ClearNodes();
    LoadFromBytes(aTreeView, ReadRegularFile(aFilePath));
}

void TTree::LoadFromBytes(ITreeView& aTreeView, const QByteArray& aData) {
    aTreeView.ClearNodes();
    std::vector<TParsedItem> items = ParseItems(aData);
    fNodes.reserve(fNodes.size() + qsizetype(items.size()));

    // The nodes in document order: each item's parent was added before it.
    struct TLoading {
        ITreeView& View;
        explicit TLoading(ITreeView& view) : View(view) { View.BeginLoading(); }
        ~TLoading() { View.EndLoading(); }
    } loading(aTreeView);
    std::vector<ITreeView::Handle> handles(items.size(), nullptr);
    for (std::size_t i = 0; i < items.size(); ++i) {
        TParsedItem& item = items[i];
        const int nodeType = item.NodeType.Integer();
        const int nodeID = item.NodeID.Integer();
        TNode* record =
            CreateNode(nodeID, static_cast<TNodeType>(static_cast<std::uint8_t>(nodeType)));
        if (!item.HasText)
            throw EVariantError(
                QStringLiteral("Could not convert variant of type (Null) into type (String)"));
        handles[i] = aTreeView.AddNode(
            item.Parent < 0 ? nullptr : handles[std::size_t(item.Parent)], item.Text, record);
        item.Text = QString(); // the view holds the caption now
    }
}

// ===========================================================================
// TCurrentTable

TCurrentTable::TCurrentTable(ITableGrid& grid) : fGrid(grid) {}

TCurrentTable::~TCurrentTable() {
    if (fIsChanged)
        ReportErrors([this] { SaveTable(fID); });
}

QString TCurrentTable::TableFileName(std::int32_t aID) {
    return DataFolder + QStringLiteral("/table") + QString::number(aID) + QStringLiteral(".txt");
}

void TCurrentTable::SetID(std::int32_t Value) {
    if (Value == fID)
        return;
    if (fIsChanged)
        SaveTable(fID); // a failure abandons the switch: rows, ID and flag stay
    fGrid.ClearRows();
    const std::int32_t from = fID;
    LoadTable(Value);
    fID = Value;
    fIsChanged = false;
    if (fListener)
        fListener->TableShown(from, Value);
}

void TCurrentTable::SaveIfChanged() {
    if (!fIsChanged)
        return;
    SaveTable(fID);
    fIsChanged = false;
}

void TCurrentTable::DeleteTable(std::int32_t aID) {
    SetID(-1);
    const QString fileName = TableFileName(aID);
    if (fListener)
        fListener->TableRemoving(aID);
    if (QFileInfo::exists(fileName))
        QFile::remove(fileName);
    if (fBackupPending && fPendingBackupID == aID)
        fBackupPending = false;
}

void TCurrentTable::LoadTable(std::int32_t aID) {
    fLastLoadIncomplete = false;
    fLastBackupPath.clear();
    fLastReadError.clear();
    const QString fileName = TableFileName(aID);
    // What an earlier load or save knew of the file no longer counts: the
    // grid's reader remembers what it reads now.
    ForgetFile(fileName);
    if (!QFileInfo::exists(fileName)) {
        RememberAbsent(fileName); // one that appears later came from outside
        if (fListener)
            fListener->TableRead(aID, TFileDigest::Absent());
        return;
    }
    // What the rows were read from, also when the read stops early: the same
    // bytes give the same rows again.
    struct TTell {
        TCurrentTable& Table;
        std::int32_t ID;
        ~TTell() {
            try {
                if (Table.fListener)
                    Table.fListener->TableRead(ID, Table.fGrid.LastReadDigest());
            } catch (...) {
                // only told; the table is read either way
            }
        }
    } tell{*this, aID};
    try {
        fGrid.LoadFromTextFile(fileName, u',', u'|', 0);
    } catch (const ELoadStopped&) {
        // The session ends: nothing was read and nothing is copied now; the
        // copy stays owed before anything could be written over the file.
        fLastLoadIncomplete = true;
        fBackupPending = true;
        fPendingBackupID = aID;
    } catch (const std::exception& e) {
        // The rows read so far stay. The original is kept before the shorter
        // table can ever replace it.
        fLastLoadIncomplete = true;
        if (const auto* unread = dynamic_cast<const EOSError*>(&e))
            fLastReadError = unread->Message();
        if (!NotRegularFileReason(fileName).isEmpty()) {
            // A folder or pipe of that name: nothing to copy, and the copy
            // owed keeps the table from being written over it.
            fBackupPending = true;
            fPendingBackupID = aID;
            return;
        }
        try {
            fLastBackupPath = KeepBackupCopy(fileName);
        } catch (const std::exception&) {
            fBackupPending = true;
            fPendingBackupID = aID;
        }
    }
}

void TCurrentTable::SaveTable(std::int32_t aID) {
    const QString fileName = TableFileName(aID);
    if (fBackupPending && fPendingBackupID == aID) {
        // Gone meanwhile: nothing left to keep. Otherwise a copy first; when it
        // cannot be made this raises, and nothing is written over the file.
        // A link is never written through (its content goes to a recovery
        // file instead), so there is nothing to keep a copy of.
        if (QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink())
            fLastBackupPath = KeepBackupCopy(fileName);
        fBackupPending = false;
    }
    // A file another program put there since it was read stays; the rows go
    // beside it under a conflict name, and the user is told.
    WriteUnlessChangedOutside(fileName, [this](const QString& target) {
        fGrid.SaveToTextFile(target, u',', u'|', ekUnicode);
    });
    if (fListener)
        fListener->TableWritten(aID);
}

void TCurrentTable::ReadAgain() {
    if (fIsChanged)
        return;
    fGrid.ClearRows();
    LoadTable(fID);
}

bool TCurrentTable::FileChangedOutside() const {
    return fID != -1 && ChangedOutside(TableFileName(fID));
}

// ===========================================================================
// TItem

namespace {
// The formats a Linux desktop is full of, each list beginning with the
// original few.
class TBuiltInLists final : public IExtensionLists {
public:
    QString ArchiveText() const override {
        return QStringLiteral("zip, rar, gz, 7z, xz, zst, tar, bz2, tgz, txz, lz, lzma, cab, iso");
    }
    QString AudioText() const override {
        return QStringLiteral("mp3, wav, ogg, midi, mid, flac, opus, m4a, aac, oga, wma, aiff, "
                              "aif, ape, wv, mka, ac3, dts, amr");
    }
    QString DocumentText() const override {
        return QStringLiteral("pdf, txt, doc, djvu, docx, odt, ods, odp, rtf, epub, md, xls, "
                              "xlsx, ppt, pptx, csv, mobi, tex");
    }
    QString ExecutableText() const override {
        return QStringLiteral("exe, msi, appimage, sh, run, deb, rpm, flatpak, snap");
    }
    QString PictureText() const override {
        return QStringLiteral("jpg, gif, png, bmp, ico, jpeg, webp, avif, heic, heif, svg, tif, "
                              "tiff, jxl");
    }
    QString VideoText() const override {
        return QStringLiteral("mp4, avi, wmv, m4v, mkv, webm, mov, ogv, mpg, mpeg, m2ts, mts, "
                              "flv, 3gp, vob");
    }
};
} // namespace

const IExtensionLists& BuiltInExtensionLists() {
    static const TBuiltInLists builtIn;
    return builtIn;
}

TItem::TItem(const QString& aPath) {
    if (aPath.isEmpty())
        return;
    // One look at the file answers both whether it is there and its size.
    struct stat st {};
    const QByteArray native = NativePath(aPath);
    if (::stat(native.constData(), &st) != 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR)
            return; // not an existing file
        // There, perhaps, but it cannot be examined (a loop of links, no
        // permission on a folder of its path, a failing disk).
        throw EOSError(code, QStringLiteral("System Error.  Code: %1.\n%2")
                                 .arg(code)
                                 .arg(QString::fromLocal8Bit(std::strerror(code))));
    }
    if (!S_ISREG(st.st_mode))
        return;
    fPath = aPath;
    const QString component = aPath.mid(aPath.lastIndexOf(u'/') + 1);
    const qsizetype dot = component.lastIndexOf(u'.');
    const QString ext = dot >= 0 ? component.mid(dot) : QString();
    if (ext.isEmpty()) {
        fName = component;
    } else {
        QString name;
        qsizetype from = 0;
        for (qsizetype at = component.indexOf(ext, 0, Qt::CaseSensitive); at >= 0;
             at = component.indexOf(ext, from, Qt::CaseSensitive)) {
            name += QStringView(component).mid(from, at - from);
            from = at + ext.size();
        }
        name += QStringView(component).mid(from);
        fName = name;
    }
    fExtension = ExtensionOf(aPath);
    fSize = static_cast<std::int64_t>(st.st_size);
    fIconIndex = ClassifyExtension(fExtension);
}

QString TItem::ExtensionOf(const QString& aPath) {
    // The text after the last "." of the last component: the extension with
    // every "." removed, since that text holds no other.
    const qsizetype slash = aPath.lastIndexOf(u'/');
    const qsizetype dot = aPath.lastIndexOf(u'.');
    return dot > slash ? aPath.mid(dot + 1) : QString();
}

TImageIndex TItem::ClassifyExtension(const QString& aExtension) {
    const IExtensionLists& lists = ExtensionLists ? *ExtensionLists : BuiltInExtensionLists();
    if (aExtension.isEmpty())
        return iiUnknown; // an empty text is in no list
    // An item of a list is the text between its commas, without the blanks
    // around it; the extension is in the list when it equals one, whatever
    // the case ("MP3" is audio; "m", "p3" or "o" are in no list).
    const QStringView extension = QStringView(aExtension).trimmed();
    const auto in = [&](const QString& list) {
        for (const QStringView item : QStringView(list).split(u','))
            if (item.trimmed().compare(extension, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (in(lists.ArchiveText()))
        return iiArchive;
    if (in(lists.AudioText()))
        return iiAudio;
    if (in(lists.DocumentText()))
        return iiDocument;
    if (in(lists.ExecutableText()))
        return iiExecutable;
    if (in(lists.PictureText()))
        return iiImage;
    if (in(lists.VideoText()))
        return iiVideo;
    return iiUnknown;
}
