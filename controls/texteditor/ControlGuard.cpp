#include "controls/texteditor/ControlGuard.h"

#include <QString>

#include <exception>
#include <new>

#include "platform/error/NumberedError.h"
#include "platform/prompt/ErrorBox.h"

namespace vetext {

namespace {
// The run-time library's numbers for what is not a numbered error of its own.
constexpr int kOutOfMemory = 7;
constexpr int kInternalError = 51;
}  // namespace

void ReportHandlerError(const char* handler) noexcept {
    try {
        const QString where = QString::fromLatin1(kSource) + QLatin1Char('.') + QString::fromLatin1(handler);
        try {
            throw;
        } catch (const klv::NumberedError& e) {
            klv::ShowStandardError(e.number(), QString(), e.description(),
                                   e.source().isEmpty() ? where : e.source());
        } catch (const std::bad_alloc&) {
            klv::ShowStandardError(kOutOfMemory, QString(), QStringLiteral("Out of memory"), where);
        } catch (const std::exception& e) {
            klv::ShowStandardError(kInternalError, QString(), QString::fromUtf8(e.what()), where);
        } catch (...) {
            klv::ShowStandardError(kInternalError, QString(), QStringLiteral("Internal error"), where);
        }
    } catch (...) {
        // Showing the box failed as well; there is nobody left to tell.
    }
}

}  // namespace vetext
