// Components that stand in for the real ones where a test needs one that misbehaves: it
// reports success but leaves a wrong output, as a faulty or outdated component would.
#pragma once

#include <QFile>
#include <QObject>
#include <QVariantMap>

#include <functional>

#include "platform/com/ComObject.h"

// Takes the layer components' properties by name and writes whatever `produce` makes of the
// input, returning the number `reported`.
class FakeLayerComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString InputFile MEMBER in_)
    Q_PROPERTY(QString OutputFile MEMBER out_)
    Q_PROPERTY(QString Level MEMBER level_)
    Q_PROPERTY(QString InFile MEMBER in_)
    Q_PROPERTY(QString OutFile MEMBER out_)
    Q_PROPERTY(QString DesKey MEMBER key_)

public:
    // Output bytes from the input bytes, and the count the method reports (-1: the size written).
    using Produce = std::function<QByteArray(const QByteArray&)>;
    FakeLayerComponent(Produce produce, qlonglong reported = -1)
        : produce_(std::move(produce)), reported_(reported) {}

    Q_INVOKABLE qlonglong Compress() { return run(); }
    Q_INVOKABLE qlonglong Decompress() { return run(); }
    Q_INVOKABLE qlonglong EncryptFile() { return run(); }
    Q_INVOKABLE qlonglong DecryptFile() { return run(); }
    Q_INVOKABLE QVariantMap TakeErrorInfo() { return {}; }

    static inline int runs = 0;

private:
    qlonglong run() {
        ++runs;
        QFile in(in_);
        in.open(QIODevice::ReadOnly);
        const QByteArray out = produce_(in.readAll());
        if (!out.isNull()) {
            QFile::remove(out_);
            QFile f(out_);
            f.open(QIODevice::WriteOnly);
            f.write(out);
        }
        return reported_ >= 0 ? reported_ : out.size();
    }

    Produce produce_;
    qlonglong reported_;
    QString in_, out_, level_, key_;
};

// The real cipher control, with a hook that runs after each file operation.
class HookedCipher : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString InFile READ inFile WRITE setInFile)
    Q_PROPERTY(QString OutFile READ outFile WRITE setOutFile)
    Q_PROPERTY(QString DesKey READ desKey WRITE setDesKey)

public:
    HookedCipher(klv::com::ComObject real, std::function<void(const QString& in)> after)
        : real_(std::move(real)), after_(std::move(after)) {}

    QString inFile() const { return real_.Get("InFile").toString(); }
    void setInFile(const QString& v) { real_.Set("InFile", v); }
    QString outFile() const { return real_.Get("OutFile").toString(); }
    void setOutFile(const QString& v) { real_.Set("OutFile", v); }
    QString desKey() const { return real_.Get("DesKey").toString(); }
    void setDesKey(const QString& v) { real_.Set("DesKey", v); }

    Q_INVOKABLE qlonglong EncryptFile() { return hooked("EncryptFile"); }
    Q_INVOKABLE qlonglong DecryptFile() { return hooked("DecryptFile"); }

private:
    qlonglong hooked(const char* method) {
        const qlonglong result = real_.Call(method).toLongLong();
        after_(inFile());
        return result;
    }

    klv::com::ComObject real_;
    std::function<void(const QString&)> after_;
};
