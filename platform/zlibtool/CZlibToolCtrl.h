// The compression control as its clients see it: properties and methods reached by name
// through the meta-object system, with the same error protocol as the program's other
// controls: a member that fails records its number and description, and the client's
// late-binding layer collects them with TakeErrorInfo() and raises them.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "platform/com/MemberGuard.h"

class CZlibToolCtrl : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString InputFile READ InputFile WRITE SetInputFile)
    Q_PROPERTY(QString OutputFile READ OutputFile WRITE SetOutputFile)
    // "0" (stored) to "9" (smallest); empty text for the control's default, 6.
    Q_PROPERTY(QString Level READ Level WRITE SetLevel)

public:
    explicit CZlibToolCtrl(QObject* parent = nullptr);

    QString InputFile() const { return inputFile_; }
    void SetInputFile(const QString& path);
    QString OutputFile() const { return outputFile_; }
    void SetOutputFile(const QString& path);
    QString Level() const { return level_; }
    void SetLevel(const QString& level);

    // Write OutputFile from InputFile; return the number of bytes written.
    Q_INVOKABLE qlonglong Compress();
    Q_INVOKABLE qlonglong Decompress();

    // {"Number", "Description", "Source"} of the last failed member, or empty; clears it.
    Q_INVOKABLE QVariantMap TakeErrorInfo();

signals:
    // Host hook: emitted every few milliseconds while a file operation runs, so the host
    // can process its events. Members called meanwhile are refused.
    void PumpMessages();
    // Host hook: emitted with true right before the operation's calls on its output file (its
    // look, making, bytes, flush and placing) and with false right after, so a host that watches
    // for a call that never returns can tell a stalled write from a stalled read.
    void OutputCalls(bool at);

private:
    qlonglong run(bool compress);

    QString inputFile_;
    QString outputFile_;
    QString level_;
    // Compress and Decompress run the host's pump, so they run as its operations.
    klv::com::MemberGuard calls_;
};
