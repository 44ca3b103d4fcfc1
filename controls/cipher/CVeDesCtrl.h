#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "controls/cipher/CipherBuffer.h"
#include "controls/cipher/DesEngine.h"
#include "platform/com/MemberGuard.h"

// The VeDes cipher control as its clients see it: properties and methods are reached by
// name through the meta-object system. A member that fails records its error number and
// description; the client's late-binding layer collects it with TakeErrorInfo() after
// each call and raises it there.
class CVeDesCtrl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DesKey READ DesKey WRITE SetDesKey)
    Q_PROPERTY(QString InFile READ InFile WRITE SetInFile)
    Q_PROPERTY(QString OutFile READ OutFile WRITE SetOutFile)
    Q_PROPERTY(int Length READ Length WRITE SetLength)

public:
    explicit CVeDesCtrl(QObject* parent = nullptr);
    ~CVeDesCtrl() override;

    QString DesKey() const;
    void SetDesKey(const QString& key);
    QString InFile() const { return inFile_; }
    void SetInFile(const QString& path);
    QString OutFile() const { return outFile_; }
    void SetOutFile(const QString& path);
    int Length() const { return buffer_.length(); }
    void SetLength(int length);

    Q_INVOKABLE QString Encrypt8(const QString& input);
    Q_INVOKABLE QString Decrypt8(const QString& input);
    Q_INVOKABLE qlonglong EncryptFile();
    Q_INVOKABLE qlonglong DecryptFile();
    Q_INVOKABLE void EncryptString(const QString& input);
    Q_INVOKABLE bool DecryptBuf();
    Q_INVOKABLE int EncryptBuf();
    Q_INVOKABLE QString GetBufAsHexString();
    Q_INVOKABLE bool SetBufFromHexString(const QString& str);
    // The indexed property Buf(index): read and write (late-bound clients assign it by the
    // name Buf, see platform/com's indexed property put).
    Q_INVOKABLE short Buf(int index);
    Q_INVOKABLE void SetBuf(int index, short value);
    Q_INVOKABLE void AboutBox();

    // {"Number", "Description", "Source"} of the last failed member, or empty; clears it.
    Q_INVOKABLE QVariantMap TakeErrorInfo();

signals:
    void Status(short Progress);
    // Host hook: emitted every few milliseconds while a file operation runs, so the host
    // can process its events. Members called meanwhile, or from a Status handler, are refused.
    void PumpMessages();
    // Host hook: emitted with true right before a file operation's calls on its output file (its
    // look, making, bytes, flush and placing) and with false right after, so a host that watches
    // for a call that never returns can tell a stalled write from a stalled read.
    void OutputCalls(bool at);

private:
    QString transformBlock(const QString& input, bool encrypt);
    qlonglong transformFile(bool encrypt);
    void wipeKeyText();

    vedes::DesEngine engine_;
    vedes::CipherBuffer buffer_;
    QString keyText_;
    QString inFile_;
    QString outFile_;
    // Members that fire events (Status, the pump) run as its operations.
    klv::com::MemberGuard calls_;
};
