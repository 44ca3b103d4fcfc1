/*
 * Packs a row's text columns into a byte block, each behind its length, and decodes them into
 * strings and dates only when record() is called. The stored form carries no column names, so the
 * select list, the positions in kTexts and the order of reads in record() must change together.
 * Rows can share one block because each keeps its own starting offset.
 */
#include "app/search/ListedColumns.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

#include "platform/dao/JetText.h"
#include "platform/dao/QueryDef.h"
#include "platform/dao/ValueCodec.h"

namespace klv {

namespace {

// The order is fixed by position: ReadListedColumns takes 0, 1 and 10 as numbers, and kTexts takes
// the rest.
const char* const kColumns[] = {"ObjectID", "MasterID",     "ObjectType",  "ObjectName", "ObjectContainer",
                                "Type",     "FilePath",     "Description", "Restored",   "Published",
                                "Status",   "RegisteredOn", "Modified"};

// The columns kept as text, by their place in the select list.
constexpr int kTexts[] = {2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
constexpr int kTextCount = int(std::size(kTexts));

// Each kept text is its length and one more (0 for Null), seven bits a byte, lowest first (most
// lengths take one byte), then its UTF-8 bytes.
constexpr int kMostLengthBytes = 5;

// A stored length of 300 (a text of 299 bytes) becomes 0xAC 0x02: the low seven bits with the high
// bit set, then 300 >> 7.
char* writeLength(char* out, quint32 value) {
    while (value >= 0x80) {
        *out++ = char((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = char(value);
    return out;
}

// Must agree with writeLength, which writes unchecked into room sized by this: 127 takes one byte,
// 128 two.
int lengthBytes(quint32 value) {
    int n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

// Reads the kept texts back in order; a block cut short reads as Nulls.
class TextReader {
public:
    // An offset past the end is clamped to it, so every text then reads as Null.
    TextReader(const QByteArray& block, qsizetype from)
        : at_(block.constData() + std::clamp<qsizetype>(from, 0, block.size())),
          end_(block.constData() + block.size()) {}
    // The next text's bytes; false when it is Null.
    bool next(QByteArrayView& bytes) {
        // Five bytes of seven bits hold 35 bits, more than a quint32 takes.
        quint64 value = 0;
        for (int i = 0;; ++i) {
            if (at_ == end_ || i == kMostLengthBytes) return false;
            const auto byte = static_cast<unsigned char>(*at_++);
            value |= quint64(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80)) break;
        }
        // A stored 1 is an empty text that is present, unlike 0.
        if (value == 0 || qint64(value - 1) > end_ - at_) return false;
        bytes = QByteArrayView(at_, qsizetype(value - 1));
        at_ += value - 1;
        return true;
    }
    QString text(bool* isNull = nullptr) {
        QByteArrayView b;
        const bool present = next(b);
        if (isNull) *isNull = !present;
        return present ? dao::jettext::textFromUtf8(b.data(), int(b.size())) : QString();
    }
    QDateTime date() {
        QByteArrayView b;
        return next(b) && !b.isEmpty() ? dao::codec::textToDate(b.data(), int(b.size())) : QDateTime();
    }

private:
    const char* at_;
    const char* end_;
};

}  // namespace

ObjectRecord ListedColumns::record() const {
    ObjectRecord r;
    r.ObjectID = ObjectID;
    r.masterID = masterID;
    r.Status = Status;
    r.StatusIsNull = StatusIsNull;
    // Each call moves the reader on by one text, so leaving one out would shift all that follow.
    TextReader t(texts, textsAt);
    r.ObjectType = t.text();
    r.ObjectName = t.text();
    r.ObjectContainer = t.text();
    r.Type = t.text(&r.TypeIsNull);
    r.FilePath = t.text(&r.FilePathIsNull);
    r.Description = t.text();
    r.Restored = t.text();
    r.Published = t.text();
    r.RegisteredOn = t.date();
    r.Modified = t.date();
    return r;
}

QString ListedColumnsOf(const QString& alias) {
    QStringList columns;
    for (const char* c : kColumns) columns << alias + u'.' + QLatin1String(c);
    return columns.join(QStringLiteral(", "));
}

ListedColumns ReadListedColumns(const dao::RowValues& v, QByteArray& block) {
    ListedColumns c;
    c.ObjectID = v.Int(0);
    c.masterID = v.Int(1);
    c.Status = v.Int(10);
    c.StatusIsNull = v.IsNull(10);
    c.read = true;
    // An offset, unlike a pointer, stays valid when later rows make the block grow.
    c.textsAt = block.size();
    QByteArrayView texts[kTextCount];
    quint32 lengths[kTextCount];
    qsizetype size = 0;
    for (int i = 0; i < kTextCount; ++i) {
        texts[i] = v.Utf8(kTexts[i]);
        // A view with a null data pointer counts as Null.
        lengths[i] = texts[i].data() ? quint32(texts[i].size()) + 1 : 0;
        size += lengthBytes(lengths[i]) + texts[i].size();
    }
    block.resize(c.textsAt + size);
    char* out = block.data() + c.textsAt;
    for (int i = 0; i < kTextCount; ++i) {
        out = writeLength(out, lengths[i]);
        // memcpy must not be given a null pointer, even for zero bytes.
        if (!texts[i].isEmpty()) std::memcpy(out, texts[i].data(), size_t(texts[i].size()));
        out += texts[i].size();
    }
    return c;
}

ListedColumns ReadListedColumns(const dao::RowValues& v) {
    QByteArray block;
    ListedColumns c = ReadListedColumns(v, block);
    c.texts = std::move(block);
    return c;
}

}  // namespace klv
