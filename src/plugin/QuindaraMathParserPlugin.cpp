/*
 * Hands each action request from the host to the action factory. Also exports a C function that
 * returns a fixed build-description text, put together at compile time from the Qt version and
 * from whether QT_NO_DEBUG is defined.
 */
#include "plugin/QuindaraMathParserPlugin.h"

#include <QtGlobal>

#include "plugin/ActionFactory.h"

// The flags are not used; the result depends on the index alone.
ActionItem* QuindaraMathParserPlugin::createAction(int index, int /*flags*/) {
    return actionfactory::create(index);
}

// The build description a host may check before using the library.
extern "C" Q_DECL_EXPORT const char* qt_plugin_query_verification_data() {
#ifdef QT_NO_DEBUG
// These two macros are pasted into the text below, so release and debug builds describe themselves
// differently.
#define QUINDARA_BUILD_MODE "release"
#define QUINDARA_DEBUG_FLAG "false"
#else
#define QUINDARA_BUILD_MODE "debug"
#define QUINDARA_DEBUG_FLAG "true"
#endif
    static const char kVerificationData[] =
        "pattern=QT_PLUGIN_VERIFICATION_DATA\nversion=" QT_VERSION_STR
        "\ndebug=" QUINDARA_DEBUG_FLAG "\nbuildkey=Linux gcc " QUINDARA_BUILD_MODE " full-config";
    return kVerificationData;
}
