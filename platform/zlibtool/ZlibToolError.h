// Error numbers and texts of the compression control, and the error its engine throws.
#pragma once

#include <string>

#include "platform/error/NumberedError.h"

namespace zlibtool {

// The run-time library's numbers where one fits, so the program's error boxes show a file
// that is missing or a full disk as it shows them elsewhere; 380 for a bad property value;
// 620s for what only this control can say.
enum ZlibToolErrorNumber : int {
    kErrOutOfMemory = 7,
    kErrFileNotFound = 53,
    kErrIo = 57,
    kErrDiskFull = 61,
    kErrPermissionDenied = 70,
    kErrPathFileAccess = 75,
    kErrPropertyValue = 380,
    kErrDamaged = 621,
    kErrBusy = 622,
};

inline constexpr const char* kMsgOutOfMemory = "Out of memory";
inline constexpr const char* kMsgFileNotFound = "File not found";
inline constexpr const char* kMsgIo = "Device I/O error";
inline constexpr const char* kMsgDiskFull = "Disk full";
inline constexpr const char* kMsgPermissionDenied = "Permission denied";
inline constexpr const char* kMsgPathFileAccess = "Path/File access error";
inline constexpr const char* kMsgPropertyValue = "Invalid property value";
inline constexpr const char* kMsgDamaged = "The input file is not a compressed file or is damaged.";
inline constexpr const char* kMsgBusy = "The control is busy with a file operation.";

class ZlibToolError : public klv::NumberedError {
public:
    ZlibToolError(int number, const std::string& message)
        : NumberedError(number, QString::fromStdString(message), QStringLiteral("ZlibTool")) {}
};

}  // namespace zlibtool
