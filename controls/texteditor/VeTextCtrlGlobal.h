// Export marks of the editor control library: what a host linking it directly may use.
#pragma once

#include <QtCore/qglobal.h>

#if defined(VETEXTCTRL_BUILD)
#define VETEXTCTRL_EXPORT Q_DECL_EXPORT
#else
#define VETEXTCTRL_EXPORT Q_DECL_IMPORT
#endif
