#include "controls/cipher/CVeDesCtrl.h"

#include <QFile>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>

#include <openssl/crypto.h>

#include "controls/cipher/CipherError.h"
#include "controls/cipher/EncryptedFile.h"
#include "controls/cipher/KeyText.h"
#include "controls/cipher/Windows1252.h"

namespace {

// Key texts, block texts and strings as Windows-1252 bytes, the code page of the systems
// the file format comes from, so a key typed there gives the same bytes here. A character
// without a byte is refused (380) unless a substitute is given. The bytes may be a key:
// they are wiped when done.
struct AnsiText {
    explicit AnsiText(const QString& text, char substitute = 0) {
        if (const qsizetype bad = vedes::ToWindows1252(text, bytes, substitute))
            throw vedes::CipherError(vedes::kErrKeyText, "Character " + std::to_string(bad) +
                                                             " of the text has no Windows-1252 byte.");
    }
    ~AnsiText() { OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size())); }
    std::string_view view() const { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }
    QByteArray bytes;
};

}  // namespace

CVeDesCtrl::CVeDesCtrl(QObject* parent)
    : QObject(parent),
      calls_(QString::fromLatin1(vedes::kSource),
             {.busy = vedes::kErrBusy, .busyMessage = vedes::kMsgBusy, .other = vedes::kErrIo}) {}

CVeDesCtrl::~CVeDesCtrl() { wipeKeyText(); }

void CVeDesCtrl::wipeKeyText() {
    // keyText_ is never shared (the getter hands out copies), so this wipes the only copy.
    if (!keyText_.isEmpty())
        OPENSSL_cleanse(keyText_.data(), static_cast<std::size_t>(keyText_.size()) * sizeof(QChar));
    keyText_.clear();
}

QVariantMap CVeDesCtrl::TakeErrorInfo() { return calls_.take(); }

QString CVeDesCtrl::DesKey() const { return QString(keyText_.constData(), keyText_.size()); }

void CVeDesCtrl::SetDesKey(const QString& key) {
    calls_.guarded(
        [&] {
            std::uint8_t bytes[8];
            const int form = vedes::ParseKeyText(AnsiText(key).view(), bytes);
            if (form < 0) throw vedes::CipherError(vedes::kErrKeyText, vedes::KeyTextMessage(form));
            engine_.setKey(bytes);
            OPENSSL_cleanse(bytes, sizeof bytes);
            wipeKeyText();
            keyText_ = QString(key.constData(), key.size());  // a copy of our own, see wipeKeyText
            return 0;
        },
        0);
}

void CVeDesCtrl::SetInFile(const QString& path) {
    if (calls_.enter()) inFile_ = path;
}

void CVeDesCtrl::SetOutFile(const QString& path) {
    if (calls_.enter()) outFile_ = path;
}

void CVeDesCtrl::SetLength(int length) {
    calls_.guarded(
        [&] {
            buffer_.resize(length);
            return 0;
        },
        0);
}

QString CVeDesCtrl::transformBlock(const QString& input, bool encrypt) {
    return calls_.guarded(
        [&]() -> QString {
            if (!engine_.hasKey()) throw vedes::CipherError(vedes::kErrNoKey, vedes::kMsgNoKey);
            std::uint8_t block[8];
            const int form = vedes::ParseKeyText(AnsiText(input).view(), block);
            if (form < 0) return QString();
            if (encrypt)
                engine_.encryptBlock(block, block);
            else
                engine_.decryptBlock(block, block);
            QString result;
            if (form == vedes::kFormHex) {
                result = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(block), 8).toHex());
            } else if (form == vedes::kFormDecimal) {
                QStringList parts;
                for (const std::uint8_t b : block) parts << QString::number(b);
                result = parts.join(QLatin1Char(','));
            } else {
                buffer_.assign(block, 8);
            }
            OPENSSL_cleanse(block, sizeof block);
            return result;
        },
        QString());
}

QString CVeDesCtrl::Encrypt8(const QString& input) { return transformBlock(input, true); }

QString CVeDesCtrl::Decrypt8(const QString& input) { return transformBlock(input, false); }

qlonglong CVeDesCtrl::transformFile(bool encrypt) {
    return calls_.operation(
        [&]() -> qlonglong {
            vedes::FileJob job;
            job.inPath = QFile::encodeName(inFile_).toStdString();
            job.outPath = QFile::encodeName(outFile_).toStdString();
            job.status = [this](int p) { emit Status(static_cast<short>(p)); };
            job.pump = [this] { emit PumpMessages(); };
            job.outputCalls = [this](bool at) { emit OutputCalls(at); };
            return encrypt ? vedes::EncryptFile(engine_, job) : vedes::DecryptFile(engine_, job);
        },
        0);
}

qlonglong CVeDesCtrl::EncryptFile() { return transformFile(true); }

qlonglong CVeDesCtrl::DecryptFile() { return transformFile(false); }

void CVeDesCtrl::EncryptString(const QString& input) {
    calls_.operation(
        [&] {
            if (!engine_.hasKey()) throw vedes::CipherError(vedes::kErrNoKey, vedes::kMsgNoKey);
            buffer_.encryptString(engine_, AnsiText(input).view(),
                                  [this](int p) { emit Status(static_cast<short>(p)); });
            return 0;
        },
        0);
}

bool CVeDesCtrl::DecryptBuf() {
    return calls_.operation(
        [&] {
            if (!engine_.hasKey()) throw vedes::CipherError(vedes::kErrNoKey, vedes::kMsgNoKey);
            return buffer_.decrypt(engine_, [this](int p) { emit Status(static_cast<short>(p)); });
        },
        false);
}

int CVeDesCtrl::EncryptBuf() {
    return calls_.operation(
        [&] {
            if (!engine_.hasKey()) throw vedes::CipherError(vedes::kErrNoKey, vedes::kMsgNoKey);
            return buffer_.encrypt(engine_, [this](int p) { emit Status(static_cast<short>(p)); }) ? 1 : 0;
        },
        0);
}

QString CVeDesCtrl::GetBufAsHexString() {
    return calls_.guarded([&] { return QString::fromLatin1(buffer_.toHex()); }, QString());
}

bool CVeDesCtrl::SetBufFromHexString(const QString& str) {
    return calls_.guarded([&] { return buffer_.setFromHex(AnsiText(str, '?').view()); }, false);
}

short CVeDesCtrl::Buf(int index) {
    return calls_.guarded([&] { return static_cast<short>(buffer_.at(index)); }, short{0});
}

void CVeDesCtrl::SetBuf(int index, short value) {
    calls_.guarded(
        [&] {
            buffer_.setAt(index, value);
            return 0;
        },
        0);
}

void CVeDesCtrl::AboutBox() {
    // The control has no about box; it must never block its host.
    calls_.enter();
}
