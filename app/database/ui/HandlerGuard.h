#pragma once

// Runs a window's handler so that no exception crosses the event loop: an unexpected error
// is shown in the standard error box instead.

#include <QString>
#include <exception>

#include "platform/dao/DaoError.h"
#include "platform/dao/JetErrors.h"
#include "platform/prompt/ErrorBox.h"

namespace klv {

template <typename Fn>
void RunGuarded(const QString& source, Fn&& handler) {
    try {
        handler();
    } catch (const dao::DaoError& e) {
        try {
            ShowStandardError(e.number(), QString(), e.description(), e.source());
        } catch (...) {
        }
    } catch (const std::exception& e) {
        try {
            ShowStandardError(dao::jet::ReservedError, QString(), QString::fromUtf8(e.what()), source);
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace klv
