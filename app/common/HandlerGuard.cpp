/*
 * Turns the exception in flight into a message box. It is rethrown here to be sorted by type, and
 * each box is shown through Quietly, since a throw leaving this noexcept function would end the
 * program.
 */
#include "app/common/HandlerGuard.h"

#include <exception>

#include "platform/dao/JetErrors.h"
#include "platform/error/NumberedError.h"
#include "platform/fso/Fso.h"
#include "platform/prompt/ErrorBox.h"
#include "platform/prompt/Prompt.h"

namespace klv {

void ReportCurrentException(const QString& source, DaoErrorBox daoBox, UnknownThrow unknown) noexcept {
    try {
        // A bare throw needs an exception being handled; with none it calls std::terminate.
        throw;
    } catch (const DiskDidNotAnswer& e) {
        // Nothing went wrong in the program: the message says all there is.
        Quietly([&] { MsgBox(e.description(), MsgButtons::OK, MsgIcon::Critical); });
    } catch (const NumberedError& e) {
        if (daoBox == DaoErrorBox::Numbered) {
            Quietly([&] { ShowNumberedError(e.number(), e.description()); });
        } else {
            // The error's own source wins; the caller's is used only when that is empty.
            Quietly([&] {
                ShowStandardError(e.number(), QString(), e.description(),
                                  e.source().isEmpty() ? source : e.source());
            });
        }
    } catch (const std::exception& e) {
        Quietly([&] {
            ShowStandardError(dao::jet::ReservedError, QString(), QString::fromUtf8(e.what()), source);
        });
    } catch (...) {
        // Under the default, Ignore, the exception ends here without a box.
        if (unknown == UnknownThrow::Show) {
            Quietly([&] {
                ShowStandardError(dao::jet::ReservedError, QString(), QStringLiteral("Unexpected error."),
                                  source);
            });
        }
    }
}

}  // namespace klv
