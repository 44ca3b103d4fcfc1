// The folders this process's ledger of temporaries names: where a start-up after a crash would
// look for what it left.
#pragma once

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "app/common/Temporaries.h"

namespace klvtest {

inline QStringList OwnLedgerFolders() {
    QStringList folders;
    const QDir ledgers(klv::TemporariesLedgerFolder());
    for (const QString& name :
         ledgers.entryList({QString::number(::getpid()) + QStringLiteral("-*.ledger")})) {
        QFile f(ledgers.filePath(name));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        f.readLine();  // the process
        while (!f.atEnd()) folders << QString::fromUtf8(f.readLine().trimmed());
    }
    return folders;
}

}  // namespace klvtest
